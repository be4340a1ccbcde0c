#include <gtest/gtest.h>

#include <set>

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

TEST(HandlePool, GenerationsWrapWithoutEverRepeatingALiveHandleOrMakingZero) {
    HandlePool<int, HandleKind::Light> pool(1);
    std::set<Handle> seen;
    for (int i = 0; i < 5000; ++i) {
        const Handle h = pool.add(i);
        ASSERT_GT(h, 0);
        seen.insert(h);
        ASSERT_TRUE(pool.remove(h));
        ASSERT_EQ(pool.get(h), nullptr);
    }
    EXPECT_EQ(seen.size(), (HandlePool<int, HandleKind::Light>::kMaxGeneration));
}

}  // namespace
