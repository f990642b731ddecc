/*
 * Writes, reads and judges effect macros. Saving builds the header and the list in memory and
 * hands the finished bytes to one atomic file write. Loading reads the whole file, skips the
 * header when it recognises one and otherwise parses from the first byte, which is how bare lists
 * still load. EffectMacroRefusal is not called by the loader; a caller runs it on the loaded list
 * before joining it to a clip's effects.
 */
#include "render/effect_macro.h"

#include <cstring>

#include "model/effect_records.h"
#include "model/tle_effects.h"
#include "platform/win/files.h"
#include "render/effect_list_edit.h"

namespace {

constexpr UINT kIncorrectMacro = 61415;
constexpr UINT kOneChromaKey = 61416;
constexpr UINT kNotForThisTrack = 61417;
constexpr UINT kKeyingNotWith = 61418;

// Least significant byte first: the bytes 110, 0, 0, 0 give 110. The caller checks that four bytes
// are there.
std::uint32_t U32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

bool HasHeader(const std::string& bytes) {
  return bytes.size() >= kEffectMacroHeaderBytes && bytes[0] == 'N' && bytes[1] == 'F' &&
         U32(bytes, 6) == kEffectMacroHeaderBytes;
}

}  // namespace

std::string CutAtCharacter(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[n] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves back:
  // with a two-byte character at 78 and 79 and a limit of 79, 78 bytes stay.
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::string EffectMacroHeader(const std::string& title) {
  std::string h(kEffectMacroHeaderBytes, '\0');
  h[0] = 'N';
  h[1] = 'F';
  // The other three length bytes keep the zeros of the fill, as 110 fits in one byte.
  h[6] = static_cast<char>(kEffectMacroHeaderBytes);
  // One byte less than the field, so a zero still ends the longest title.
  const std::string cut = CutAtCharacter(title, kEffectMacroTitleBytes - 1);
  std::memcpy(h.data() + 10, cut.data(), cut.size());
  return h;
}

int WriteEffectMacro(TleWriter& w, const std::string& title, const FilterNode* list) {
  const std::string header = EffectMacroHeader(title);
  if (WriteBytes(w, header.data(), header.size()) == 0) return 0;
  if (SaveFilterList(w, list) == 0) return 0;
  return w.Flush() ? 1 : 0;
}

bool SaveEffectMacroFile(const std::string& path, const std::string& title, const FilterNode* list) {
  TleStringWriter w;
  if (WriteEffectMacro(w, title, list) == 0) return false;
  return WriteFileAtomically(path, w.bytes.data(), w.bytes.size());
}

MacroLoad ParseEffectMacro(const std::string& bytes, FilterNode** out) {
  *out = nullptr;
  const std::size_t start = HasHeader(bytes) ? kEffectMacroHeaderBytes : 0;
  TleCursor in(bytes.data() + start, bytes.size() - start);
  FilterNode* list = nullptr;
  if (LoadFilterList(in, &list) == 0) {
    // A failed load may leave the nodes read so far in list; they are freed here and *out stays
    // null.
    FreeFilterList(list);
    return MacroLoad::kDamaged;
  }
  *out = list;
  return MacroLoad::kLoaded;
}

MacroLoad LoadEffectMacroFile(const std::string& path, FilterNode** out) {
  *out = nullptr;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return MacroLoad::kCannotOpen;
  return ParseEffectMacro(bytes, out);
}

std::string EffectMacroTitle(const std::string& bytes) {
  if (!HasHeader(bytes)) return {};
  const char* title = bytes.data() + 10;
  return std::string(title, strnlen(title, kEffectMacroTitleBytes));
}

UINT EffectMacroRefusal(const FilterNode* loaded, const FilterNode* shownWorking, int track, int opener) {
  if (HoldsEffect(loaded, kEffectTrailing)) return kIncorrectMacro;
  const bool loadedKey = HoldsEffect(loaded, 1550);
  const bool loadedShape = HoldsEffect(loaded, 1510) || HoldsEffect(loaded, 1500);
  const bool loadedTrackBound = loadedShape || HoldsEffect(loaded, 4001) || HoldsEffect(loaded, 4020);
  const bool workingKey = HoldsEffect(shownWorking, 1550);
  const bool workingShape = HoldsEffect(shownWorking, 1510) || HoldsEffect(shownWorking, 1500);
  if (loadedKey && workingKey) return kOneChromaKey;
  // Track 2 takes these effects only from the transition wizard.
  const bool trackRefuses = track == 1 || track == 3 || (track == 2 && opener != kOpenerTransitionWizard);
  if (loadedTrackBound && trackRefuses) return kNotForThisTrack;
  if ((loadedShape && workingKey) || (workingShape && loadedKey)) return kKeyingNotWith;
  return 0;
}
