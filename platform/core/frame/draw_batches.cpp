#include "draw_batches.h"

namespace platform {
namespace {

constexpr std::uint32_t kNoDraw = ~0u;
// A draw compares its rectangle with at most this many others to find its group, so that adding stays cheap
// in a pass of thousands of draws; past it, the draw starts a group of its own.
constexpr std::size_t kMostChecks = 64;

}  // namespace

DrawBatches::DrawBatches(std::size_t capacity) {
    batches_.reserve(capacity);
    rects_.reserve(capacity);
    apart_.reserve(capacity);
    nextInBatch_.reserve(capacity);
    order_.reserve(capacity);
}

bool DrawBatches::clearOfBatch(const Batch& batch, const ScreenRect& rect, std::uint32_t apart,
                               std::size_t* checks) const {
    if (!overlaps(rect, batch.bounds)) return ++*checks <= kMostChecks;
    for (std::uint32_t draw = batch.first; draw != kNoDraw; draw = nextInBatch_[draw]) {
        if (++*checks > kMostChecks) return false;
        if (overlaps(rect, rects_[draw]) && !(apart != 0 && apart_[draw] == apart)) return false;
    }
    return true;
}

void DrawBatches::add(std::uint64_t state, const ScreenRect& rect, std::uint32_t apart) {
    const auto draw = static_cast<std::uint32_t>(rects_.size());
    rects_.push_back(rect);
    apart_.push_back(apart);
    nextInBatch_.push_back(kNoDraw);
    // Joining batch b puts the draw ahead of every draw in the batches after b.
    std::size_t checks = 0;
    for (std::size_t b = batches_.size(); b-- > 0;) {
        Batch& batch = batches_[b];
        if (batch.state == state) {
            nextInBatch_[batch.last] = draw;
            batch.last = draw;
            batch.bounds = unite(batch.bounds, rect);
            return;
        }
        if (!clearOfBatch(batch, rect, apart, &checks)) break;
    }
    batches_.push_back(Batch{state, rect, draw, draw});
}

const std::vector<std::uint32_t>& DrawBatches::order() {
    order_.clear();
    for (const Batch& batch : batches_)
        for (std::uint32_t draw = batch.first; draw != kNoDraw; draw = nextInBatch_[draw]) order_.push_back(draw);
    return order_;
}

void DrawBatches::clear() {
    batches_.clear();
    rects_.clear();
    apart_.clear();
    nextInBatch_.clear();
    order_.clear();
}

}  // namespace platform
