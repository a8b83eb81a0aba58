#include "base/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace torvadex {
namespace {

// Handles are small numbers; -1 is empty, so 0 is a handle like any other. Every close is kept.
std::vector<int> closed;

struct CountedHandle {
  using Handle = int;
  static constexpr Handle Empty() { return -1; }
  static void Close(Handle handle) { closed.push_back(handle); }
};
using Owner = UniqueHandle<CountedHandle>;

class UniqueHandleTest : public testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, TheEmptyValueIsThePolicysAndIsNeverClosed) {
  {
    const Owner empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), -1);
    const Owner zero(0);
    EXPECT_TRUE(zero);
  }
  EXPECT_EQ(closed, std::vector<int>{0});
}

TEST_F(UniqueHandleTest, EachHandleIsClosedOnceWhicheverWayItLeaves) {
  {
    Owner first(1);
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    Owner third(3);
    third = std::move(second);  // 3 goes now, 1 with `third`
    EXPECT_EQ(closed, std::vector<int>{3});
    Owner& same = third;
    third = std::move(same);  // onto itself: still owned
    EXPECT_EQ(third.get(), 1);
    Owner fourth(4);
    fourth.reset(5);
    fourth.reset(5);  // the handle it already owns: kept, not closed
    EXPECT_EQ(closed, (std::vector<int>{3, 4}));
  }
  EXPECT_EQ(closed, (std::vector<int>{3, 4, 5, 1}));
}

TEST_F(UniqueHandleTest, ReleaseHandsOverAndPutClosesBeforeExposingTheSlot) {
  Owner owner(7);
  EXPECT_EQ(owner.release(), 7);
  EXPECT_FALSE(owner);
  owner.reset(8);
  int* slot = owner.put();
  EXPECT_EQ(closed, std::vector<int>{8});
  EXPECT_EQ(*slot, -1);
  *slot = 9;
  EXPECT_EQ(owner.get(), 9);
  owner.reset();
  EXPECT_EQ(closed, (std::vector<int>{8, 9}));
}

}  // namespace
}  // namespace torvadex
