// The cursors of the program's resources load by number without being registered first.
#include <gtest/gtest.h>

#include "platform/framework/cursors.h"

namespace {

TEST(ResourceCursors, LoadByNumberFromTheProgramsImages) {
  HCURSOR move = LoadCursorResource(114);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(CursorId(move), 114u);
  EXPECT_EQ(LoadCursorResource(114), move);
  EXPECT_EQ(LoadCursor(1, 170) != nullptr, true);
  EXPECT_EQ(LoadCursorResource(4242), nullptr);
}

}  // namespace
