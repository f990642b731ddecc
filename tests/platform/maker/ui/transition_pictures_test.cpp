/*
 * Loads the transition library as a module and reads each transition's icon, name and description
 * out of it through the ordinary resource calls, comparing the names with the transition table. It
 * also checks that a failed load leaves the program's own resources in use. The current resource
 * handle and the library's presence are global state shared by the tests, so the fixture restores
 * both after each one.
 */
#include "platform/maker/ui/transition_pictures.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi_objects.h"
#include "platform/maker/fx/transitions.h"
#include "platform/win/string_table.h"

namespace {

class TransitionPicturesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    AfxSetResourceHandle(AfxGetInstanceHandle());
    SetTransitionLibraryPresent(true);
  }
};

TEST_F(TransitionPicturesTest, TheLibraryServesEachTransitionsIconNameAndDescription) {
  const HINSTANCE module = LoadLibrary("WIPEBITS.DLL");
  ASSERT_TRUE(IsModuleHandle(module));
  EXPECT_EQ(LoadedLibraryCount(), 1);
  AfxSetResourceHandle(module);
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  ASSERT_EQ(count, 85);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].id);
    char name[128] = {};
    // LoadString returns the number of characters it copied, so a missing string and an empty one
    // both fail here.
    EXPECT_GT(LoadString(static_cast<UINT>(rows[i].nameString), name, sizeof name), 0);
    EXPECT_STREQ(name, TransitionString(rows[i].nameString));
    char description[128] = {};
    EXPECT_GT(LoadString(static_cast<UINT>(rows[i].descriptionString), description, sizeof description), 0);
    CBitmap icon;
    ASSERT_TRUE(icon.LoadBitmap(static_cast<UINT>(rows[i].icon)));
    EXPECT_EQ(icon.GetSize().cx, kTransitionIconWidth);
    EXPECT_EQ(icon.GetSize().cy, kTransitionIconHeight);
  }
  // The effect transition's own icon and strings.
  char text[128] = {};
  EXPECT_GT(LoadString(174, text, sizeof text), 0);
  CBitmap effectIcon;
  EXPECT_TRUE(effectIcon.LoadBitmap(340));

  AfxSetResourceHandle(AfxGetInstanceHandle());
  // The resource handle goes back to the program first, so that no lookup runs through a module
  // that has been freed.
  FreeLibrary(module);
  EXPECT_EQ(LoadedLibraryCount(), 0);
  // The program's own strings again (the program may have a text of the same id).
  const UINT id = static_cast<UINT>(rows[0].nameString);
  // Stays empty when the program has no string with this id; LoadStringText must then return an
  // empty text too.
  std::string own;
  for (std::size_t i = 0; i < kStringTableSize; ++i) {
    if (kStringTable[i].id == id) own = kStringTable[i].text;
  }
  EXPECT_EQ(LoadStringText(id), own);
  EXPECT_NE(LoadStringText(id), TransitionString(rows[0].nameString));
}

TEST_F(TransitionPicturesTest, AnAbsentLibraryOrAnotherNameIsNotFound) {
  SetTransitionLibraryPresent(false);
  EXPECT_EQ(LoadLibrary(kTransitionLibrary), kLibraryNotFound);
  EXPECT_FALSE(IsModuleHandle(LoadLibrary(kTransitionLibrary)));
  SetTransitionLibraryPresent(true);
  EXPECT_EQ(LoadLibrary("other.dll"), kLibraryNotFound);
  // A failed load's value never becomes the resource source.
  AfxSetResourceHandle(kLibraryNotFound);
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  FreeLibrary(kLibraryNotFound);
  EXPECT_EQ(LoadedLibraryCount(), 0);
}

}  // namespace
