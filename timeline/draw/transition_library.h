// What the timeline reads of the transition picture library: icons by bitmap id, names and
// descriptions by string id. Each lookup loads the library, makes it the resource source, reads,
// restores the program's own resources and frees the library; what was found is kept, so a
// picture or text is read from the library once.
#pragma once

#include <QImage>
#include <string>

struct TransitionLibraryReader {
  // The picture of a bitmap id; a null image when the library has none.
  QImage (*icon)(int bitmapId) = nullptr;
  // The text of a string id, at most 127 characters; false when the library has none.
  bool (*text)(int stringId, std::string* out) = nullptr;
};

// The reader in use; tests put their own functions in (nullptr: the library).
TransitionLibraryReader& TransitionLibrary();

QImage TransitionLibraryIcon(int bitmapId);
bool TransitionLibraryText(int stringId, std::string* out);
