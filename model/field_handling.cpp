/*
 * Turns the compressor code of an AVI clip into four characters and tries the numbered settings
 * entries in order until one names that code. The mode digit found there, or 0, goes into the
 * clip's header; other clips, and clips without a header, are left unchanged.
 */
#include "model/field_handling.h"

#include "model/timeline_event.h"
#include "platform/maker/media_headers.h"
#include "platform/win/settings.h"

std::string FieldHandlingEntryKey(int k) { return "ENTRY" + std::to_string(k); }

std::optional<DWORD> FieldHandlingEntryMode(std::string_view value, std::string_view code) {
  if (code.size() != 4 || value.size() != 7) return std::nullopt;
  if (value.substr(0, 4) != code || value[4] != '(' || value[6] != ')') return std::nullopt;
  const char mode = value[5];
  if (mode < '0' || mode > '0' + kMaxFieldHandlingMode) return std::nullopt;
  return static_cast<DWORD>(mode - '0');
}

std::string CompressorCodeText(DWORD code) {
  std::string text(4, '\0');
  // The low byte comes first: 0x43535044 gives 0x44, 0x50, 0x53, 0x43, which reads "DPSC".
  for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (8 * i)) & 0xFF);
  return text;
}

void LookupFieldHandling(TimelineEvent* clip) {
  if (clip == nullptr || clip->mediaType != kMediaAvi) return;
  VideoFileHeader* header = MediaHeaderOf<VideoFileHeader>(clip);
  if (header == nullptr) return;
  const std::string code = CompressorCodeText(header->video.handler);
  DWORD option = 0;
  for (int k = 0; k < kFieldHandlingEntryCount; ++k) {
    const std::string value = GetProfileText(kAviFieldInfoSection, FieldHandlingEntryKey(k));
    // Gaps in the numbering are allowed, so an empty entry does not end the search.
    if (value.empty()) continue;
    if (const std::optional<DWORD> mode = FieldHandlingEntryMode(value, code)) {
      option = *mode;
      break;
    }
  }
  header->main.fieldOption = option;
}
