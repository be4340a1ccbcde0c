/*
 * Exercises handles as names for pooled values: a handle finds its value until it is removed or
 * the pool is cleared, and from then on finds nothing. Storage slots are reused, so a handle must
 * tell apart the successive values of one slot. A slot has a limited number of such generations,
 * and the long run below drives a pool past that limit. Pools of different kinds must also refuse
 * each other's handles.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/handle_pool.h"

namespace {

using platform::HandleKind;
using platform::HandlePool;

TEST(HandlePool, HandlesArePositiveAndNameTheirValueUntilRemoved) {
    HandlePool<int, HandleKind::Model> pool;
    const Handle a = pool.add(1);
    const Handle b = pool.add(2);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(*pool.get(a), 1);
    EXPECT_EQ(*pool.get(b), 2);
    EXPECT_TRUE(pool.remove(a));
    EXPECT_EQ(pool.get(a), nullptr);
    EXPECT_EQ(*pool.get(b), 2);
}

TEST(HandlePool, AStaleHandleNamesNothingAfterItsSlotIsReused) {
    HandlePool<int, HandleKind::Model> pool;
    const Handle old = pool.add(1);
    pool.remove(old);
    const Handle reused = pool.add(2);
    EXPECT_NE(reused, old);
    EXPECT_EQ(pool.get(old), nullptr);
    EXPECT_FALSE(pool.remove(old));  // double delete
    EXPECT_EQ(*pool.get(reused), 2);
}

TEST(HandlePool, HandlesOfAnotherKindOrMadeUpNameNothing) {
    HandlePool<int, HandleKind::Model> models;
    HandlePool<int, HandleKind::Light> lights;
    const Handle model = models.add(1);
    const Handle light = lights.add(1);
    EXPECT_EQ(lights.get(model), nullptr);
    EXPECT_EQ(models.get(light), nullptr);
    // The last two values are near misses built from a live handle: one is the next number up, the
    // other has bits 16 to 27 all set.
    for (Handle bogus : {kInvalidHandle, 0, -2, model + 1, model | 0x0FFF0000})
        EXPECT_EQ(models.get(bogus), nullptr) << bogus;
}

TEST(HandlePool, AFullPoolRefusesAndRecoversWhenASlotIsFreed) {
    HandlePool<int, HandleKind::Shader> pool(3);
    const Handle first = pool.add(1);
    pool.add(2);
    pool.add(3);
    EXPECT_EQ(pool.add(4), kInvalidHandle);
    pool.remove(first);
    EXPECT_NE(pool.add(5), kInvalidHandle);
    EXPECT_EQ(pool.liveCount(), 3u);
}

TEST(HandlePool, NoHandleIsEverHandedOutTwiceNotEvenAfterItsSlotsGenerationsAreUsedUp) {
    using Pool = HandlePool<int, HandleKind::Light>;
    Pool pool(1);
    std::set<Handle> seen;
    std::vector<Handle> stale;
    // Each slot is good for kMaxGeneration handles, so the first 3 * kMaxGeneration cycles use up
    // slots 0, 1 and 2. The last 10 cycles, and the live handle after them, land in slot 3.
    const int cycles = 3 * static_cast<int>(Pool::kMaxGeneration) + 10;  // through three slots
    for (int i = 0; i < cycles; ++i) {
        const Handle h = pool.add(i);
        ASSERT_GT(h, 0);
        ASSERT_TRUE(seen.insert(h).second) << "handle " << h << " came back after " << i << " cycles";
        ASSERT_TRUE(pool.remove(h));
        if (i % 1000 == 0) stale.push_back(h);
    }
    const Handle live = pool.add(-1);
    for (Handle h : stale) EXPECT_EQ(pool.get(h), nullptr) << h;
    EXPECT_EQ(*pool.get(live), -1);
    EXPECT_EQ(pool.slotOf(live), 3u) << "a slot with its generations used up stays retired";
}

TEST(HandlePool, ClearRetiresEveryHandleSoANewRunNamesOthers) {
    HandlePool<int, HandleKind::Model> pool;
    const Handle first[] = {pool.add(1), pool.add(2)};
    pool.clear();
    EXPECT_EQ(pool.liveCount(), 0u);
    // Braced initialisers run left to right, so second[1] is the handle of value 4.
    const Handle second[] = {pool.add(3), pool.add(4)};
    for (Handle old : first) {
        EXPECT_EQ(pool.get(old), nullptr);
        for (Handle now : second) EXPECT_NE(old, now);
    }
    EXPECT_EQ(*pool.get(second[1]), 4);
}

}  // namespace
