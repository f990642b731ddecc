// The texts that describe a gallery clip: its path, size, dates, kind, picture or sound format,
// sequence handling, title, description and sound length. The gallery window's detail texts,
// the clip pop-up and the information dialog show them.
#pragma once

#include <string>

struct GalleryEntry;

struct ClipDescriptionTexts {
  std::string path;          // upper-cased; "(Not Accessible)" appended for a missing file
  std::string size;          // "<n>bytes"
  std::string date;          // at most 10 characters
  std::string typeName;
  std::string firstLabel;    // "Video:", "Animation:", "Audio:" or "Image:"
  std::string firstLine;     // picture or sound format
  std::string secondLabel;   // "Audio:" (a video with sound), "Sequence:" or empty
  std::string secondLine;
  std::string title;         // at most 40 characters
  std::string description;   // at most 80 characters
  std::string checkInDate;
  std::string fileDate;      // at most 10 characters
  std::string soundLength;   // WAV clips only
  std::string spare;         // always empty
};

// Fills the texts of a clip; 1.
int BuildClipDescription(const GalleryEntry* clip, ClipDescriptionTexts* texts);

// "%.1f" of a value whatever the process locale.
std::string FormatOneDecimal(double value);
