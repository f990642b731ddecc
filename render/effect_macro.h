// Effect macro files (.flt): a 110-byte header ("N", "F", four zero bytes, the header length
// 110, the title in 80 bytes, 20 zero bytes), then an effect list in the timeline file's text
// form. Older macros are the bare list.
#pragma once

#include <string>

#include "model/tle_encoding.h"
#include "platform/maker/effect_records.h"

constexpr std::size_t kEffectMacroHeaderBytes = 110;
constexpr std::size_t kEffectMacroTitleBytes = 80;

// The text cut to at most maxBytes without splitting a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t maxBytes);

// The header of a macro with the title (cut to 79 bytes at a character boundary).
std::string EffectMacroHeader(const std::string& title);
// The header, then the list: 1, or 0 at the first failed write.
int WriteEffectMacro(TleWriter& w, const std::string& title, const FilterNode* list);
// Writes a macro file through a temporary file in its folder; false (the old file unchanged, no
// temporary file left) when any step fails.
bool SaveEffectMacroFile(const std::string& path, const std::string& title, const FilterNode* list);

enum class MacroLoad { kLoaded, kCannotOpen, kDamaged };
// Reads a macro file's list into *out (null for an empty list); on failure *out is null.
MacroLoad LoadEffectMacroFile(const std::string& path, FilterNode** out);
// The same from the bytes of a file.
MacroLoad ParseEffectMacro(const std::string& bytes, FilterNode** out);
// The title of a macro file's header; empty for a bare list.
std::string EffectMacroTitle(const std::string& bytes);

// Whether a loaded macro may join the working list (as shown) of a clip on `track`: 0, or the
// string id of the refusal.
UINT EffectMacroRefusal(const FilterNode* loaded, const FilterNode* shownWorking, int track, int opener);
