// Taking clips out of a gallery: the records left behind are moved into the holes of the removed
// ones so that the file again holds exactly its clips' records and then its index; and Split
// Gallery, which moves the selected clips into a new gallery file opened in a window of its own.
#pragma once

#include <cstdint>
#include <vector>

class CFile;
class CGalleryView;
class CTestDoc;
struct GalleryEntry;

// Moves the records that lie beyond the first clipCount slots into the freed slots below them
// (lowest free slot with highest occupied one) and gives the moved clips their new slot offsets.
// freed holds the slot-1 offsets of the removed clips; the gallery's clip count must already be
// that of the remaining clips. 1; 0 when a read or write failed (the clips that did not move keep
// their offsets: the caller plays the file back).
int CompactGalleryFile(GalleryEntry* gallery, CFile* file, std::uint32_t* freed, int freedCount);

// Removes the clips (nodes of the gallery under root) from the list and the file: their nodes are
// freed, the file compacted and the index written, all as one change of the file. 1; 0 when the
// journal could not be made (nothing changed, the nodes kept); -1 when a read or write failed and
// the file was played back to before the removal: the nodes are gone while the file still holds
// the clips, so the caller keeps the gallery read-only until it is closed.
int RemoveGalleryClips(GalleryEntry* root, CFile* file, const std::vector<GalleryEntry*>& clips);

// The Delete command and the Delete key: asks for each selected clip in list order, then removes
// the clips answered Yes (or Yes to All); with no anchor shows "No Clip Selected.".
void DeleteSelectedClips(CGalleryView* view);

// The Split Gallery command: the selected clips into a new gallery file chosen by the user, opened
// in its own window, then removed from this gallery.
void SplitGallery(CGalleryView* view);

// Whether the application has as many gallery windows open as it allows (ten).
bool TooManyGalleryWindows();
