// The gallery's slide show.
#include "gallery/gallery_view.h"

void CGalleryView::MapSlideShowCommand() {}
