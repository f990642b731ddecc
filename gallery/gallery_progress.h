// The loading window of galleries: the program's progress window captioned "Loading <path>",
// the clip being read as its message.
#pragma once

// Fills the gallery reader's progress hook (the application calls it at start-up).
void InstallGalleryLoadProgressWindow();
