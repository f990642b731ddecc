// The view's drag words by name and the other view of a document.
#include "model/test_doc.h"
#include "timeline/draw/tle_view.h"

// Returns a reference, so a drag word can be set as well as read through its name.
std::int16_t& TimelineDrags::Word(DragWord word) {
  switch (word) {
    case DragWord::ScaleThumb: return ScaleThumbDrag;
    case DragWord::Snapshot: return SnapshotDrag;
    case DragWord::IntermediateStart: return IntermediateStartDrag;
    case DragWord::IntermediateEnd: return IntermediateEndDrag;
    case DragWord::IntermediateMove: return IntermediateMoveDrag;
    case DragWord::IndexMark: return IndexMarkDrag;
    case DragWord::MovieStart: return MovieStartDrag;
    case DragWord::MovieEnd: return MovieEndDrag;
    case DragWord::MovieMove: return MovieMoveDrag;
    case DragWord::TimeMarker: return TimeMarkerDrag;
    case DragWord::RangeSelect: return RangeSelectDrag;
    case DragWord::Gap: return GapDrag;
    case DragWord::EnvelopePointLeft: return EnvelopePointDrag[0];
    case DragWord::EnvelopePointRight: return EnvelopePointDrag[1];
    case DragWord::IntermediateClip: return IntermediateClipDrag;
    case DragWord::SpeedIn: return SpeedInDrag;
    case DragWord::SpeedOut: return SpeedOutDrag;
    case DragWord::RazorCut: return RazorCutDrag;
    case DragWord::ClipIndexPlace: return ClipIndexPlaceDrag;
    case DragWord::TrimIn: return TrimInDrag;
    case DragWord::TrimOut: return TrimOutDrag;
    case DragWord::PastePlace: return PastePlaceDrag;
    case DragWord::ClipMove: return ClipMoveDrag;
    case DragWord::GalleryDrop: return GalleryDrop;
  }
  // Reached only by a value outside the enumeration; the function still has to return a reference,
  // and a write through it would change GalleryDrop.
  return GalleryDrop;
}

bool TimelineDrags::Any() const {
  // Word is not const, but the loop only reads through it. The loop needs consecutive enumerators
  // with ScaleThumb first and GalleryDrop last; one added outside that span would go unnoticed
  // here.
  auto* self = const_cast<TimelineDrags*>(this);
  for (int w = static_cast<int>(DragWord::ScaleThumb); w <= static_cast<int>(DragWord::GalleryDrop); ++w) {
    if (self->Word(static_cast<DragWord>(w)) != 0) return true;
  }
  return false;
}

CTLEView* OtherViewOf(const CTestDoc* doc, const CTLEView* view) {
  if (doc == nullptr) return nullptr;
  const auto& views = doc->GetViews();
  // Looks at no more than two views and decides on the first that differs from the given one,
  // giving null if that is not a timeline view. With a null view this yields the document's first
  // view.
  for (std::size_t i = 0; i < views.size() && i < 2; ++i) {
    if (views[i] != view) return dynamic_cast<CTLEView*>(views[i]);
  }
  return nullptr;
}

// The view must not be null, since its document is read from it.
CTLEView* OtherView(const CTLEView* view) { return OtherViewOf(view->GetDocument(), view); }
