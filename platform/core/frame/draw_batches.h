// The order a device issues the draws of one pass in: draws of the same device state (a pipeline) grouped,
// so that the device changes state less often, with the same picture. A draw joins an earlier group of its
// state only when its rectangle overlaps none of the draws it then goes ahead of; draws that share no pixel
// give the same picture in either order (screen_rect.h). Within a group, draws keep the order they came in.
//
// Storage is reserved once, for `capacity` draws between clears; no allocation after that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../geometry/screen_rect.h"

namespace platform {

class DrawBatches {
public:
    explicit DrawBatches(std::size_t capacity);

    // The next draw, with a key equal for draws of the same state. Draws of one non-zero `apart` never put a
    // pixel in the same place, whatever their rectangles. At most `capacity` draws between clears.
    void add(std::uint64_t state, const ScreenRect& rect, std::uint32_t apart = 0);
    // The draws added since clear(), as their indices in the order added, in the order to issue them.
    const std::vector<std::uint32_t>& order();
    void clear();

private:
    struct Batch {
        std::uint64_t state;
        ScreenRect bounds;    // holds its draws' rectangles
        std::uint32_t first;  // its draws, linked through nextInBatch_
        std::uint32_t last;
    };

    bool clearOfBatch(const Batch& batch, const ScreenRect& rect, std::uint32_t apart, std::size_t* checks) const;

    std::vector<Batch> batches_;
    std::vector<ScreenRect> rects_;           // per draw
    std::vector<std::uint32_t> apart_;        // per draw
    std::vector<std::uint32_t> nextInBatch_;  // per draw
    std::vector<std::uint32_t> order_;
};

}  // namespace platform
