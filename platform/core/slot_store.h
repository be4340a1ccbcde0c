// How a device keeps its objects at the core's slots: an array indexed by slot, grown when a slot past its
// end is first filled (at load time only, never in a frame).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
void storeAtSlot(std::vector<T>* objects, std::uint32_t slot, T object) {
    if (slot >= objects->size()) objects->resize(slot + 1);
    (*objects)[slot] = std::move(object);
}

}  // namespace platform
