// The field handling of AVI clips, chosen by compressor code from the settings file: section
// "AVI Field Info" of "qnwin.ini", keys "ENTRY0" to "ENTRY19", each value a four-character
// compressor code followed by the field mode in parentheses, as "DPSC(1)".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win/win_types.h"

struct TimelineEvent;

constexpr const char* kAviFieldInfoSection = "AVI Field Info";
constexpr int kFieldHandlingEntryCount = 20;
// Field modes a settings entry may give (0 no fields .. 4).
constexpr int kMaxFieldHandlingMode = 4;

// "ENTRY<k>".
std::string FieldHandlingEntryKey(int k);

// The field mode of one settings value when it names the code: the value must be exactly the
// four code characters (compared as they are, case and all), "(", a mode digit 0 to 4 and ")".
// Nothing for a value of any other form or of another code.
std::optional<DWORD> FieldHandlingEntryMode(std::string_view value, std::string_view code);

// The four characters of a compressor code, its bytes in memory order.
std::string CompressorCodeText(DWORD code);

// For an AVI clip (media type 101 with its 428-byte header): sets the header's field-handling
// option from the first settings entry that names the clip's compressor code, or to 0 when none
// does. Other clips are left alone.
void LookupFieldHandling(TimelineEvent* clip);
