// Objects named by handles: slot plus generation packed in a positive 32-bit int, with a type tag.
//
// Layout: bit 31 clear (handles are positive), bits 28-30 the kind, bits 16-27 the generation (1..4095),
// bits 0-15 the slot. Deleting bumps the slot's generation, so an old handle to a reused slot names nothing,
// and the kind bits keep a light handle from ever naming a model. A slot whose generation is used up is
// retired for good instead of wrapping, so no handle is ever handed out twice by one pool: at most `capacity`
// objects live at once, while up to 65,536 slots share the deletes (over 268 million before the pool runs dry).
// clear() retires every live handle the same way, so handles of an earlier run name nothing in the next.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <point_lights/platform.h>

namespace platform {

enum class HandleKind : std::uint32_t { Shader = 1, Model = 2, Light = 3 };

template <typename T, HandleKind Kind>
class HandlePool {
public:
    static constexpr std::uint32_t kMaxSlots = 1u << 16;
    static constexpr std::uint32_t kMaxGeneration = (1u << 12) - 1;

    explicit HandlePool(std::uint32_t capacity = 4096) : capacity_(capacity < kMaxSlots ? capacity : kMaxSlots) {}

    // kInvalidHandle when `capacity` objects live, or every slot is retired.
    Handle add(T value) {
        if (liveCount_ >= capacity_) return kInvalidHandle;
        std::uint32_t slot;
        if (!freeSlots_.empty()) {
            slot = freeSlots_.back();
            freeSlots_.pop_back();
        } else if (slots_.size() < kMaxSlots) {
            slot = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back(Slot{});
        } else {
            return kInvalidHandle;
        }
        Slot& s = slots_[slot];
        s.value = std::move(value);
        s.live = true;
        ++liveCount_;
        return encode(slot, s.generation);
    }

    T* get(Handle handle) {
        Slot* s = find(handle);
        return s ? &s->value : nullptr;
    }
    const T* get(Handle handle) const { return const_cast<HandlePool*>(this)->get(handle); }

    // The slot a live handle names (0 <= slot < kMaxSlots): the index devices keep their objects at.
    static std::uint32_t slotOf(Handle handle) { return static_cast<std::uint32_t>(handle) & 0xFFFF; }

    // false when the handle names nothing; the slot's next handle gets a new generation.
    bool remove(Handle handle) {
        Slot* s = find(handle);
        if (!s) return false;
        release(static_cast<std::uint32_t>(s - slots_.data()));
        return true;
    }

    template <typename F>
    void forEach(F&& visit) {
        for (std::uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].live) visit(encode(i, slots_[i].generation), slots_[i].value);
    }

    std::size_t liveCount() const { return liveCount_; }

    // Every live handle named nothing from now on; slots keep their generations.
    void clear() {
        for (std::uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].live) release(i);
    }

private:
    struct Slot {
        T value{};
        std::uint32_t generation = 1;
        bool live = false;
    };

    void release(std::uint32_t slot) {
        Slot& s = slots_[slot];
        s.live = false;
        s.value = T{};
        --liveCount_;
        if (s.generation == kMaxGeneration) return;  // retired: its handles are all used
        ++s.generation;
        freeSlots_.push_back(slot);
    }

    static Handle encode(std::uint32_t slot, std::uint32_t generation) {
        return static_cast<Handle>((static_cast<std::uint32_t>(Kind) << 28) | (generation << 16) | slot);
    }

    Slot* find(Handle handle) {
        if (handle <= 0) return nullptr;
        const auto bits = static_cast<std::uint32_t>(handle);
        if ((bits >> 28) != static_cast<std::uint32_t>(Kind)) return nullptr;
        const std::uint32_t slot = bits & 0xFFFF;
        const std::uint32_t generation = (bits >> 16) & kMaxGeneration;
        if (slot >= slots_.size()) return nullptr;
        Slot& s = slots_[slot];
        return s.live && s.generation == generation ? &s : nullptr;
    }

    std::uint32_t capacity_;
    std::uint32_t liveCount_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
};

}  // namespace platform
