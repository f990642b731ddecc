// The built-in effects the Apply Effects dialog offers: code, options dialog kind and the
// string ids of name and description.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Options dialog kinds.
constexpr std::int16_t kOptionsWide = 0;        // the wide options dialog
constexpr std::int16_t kOptionsWideSimple = 1;  // the same dialog
constexpr std::int16_t kOptionsScreenAnimation = 2;
constexpr std::int16_t kOptionsCelAnimation = 3;

struct EffectDesc {
  std::int16_t code;
  std::int16_t optionsKind;
  std::uint16_t nameId;
  std::uint16_t descriptionId;
};

// The 57 rows, in the order the dialog walks them.
std::span<const EffectDesc> EffectDescTable();
// The first row of a code, or null.
const EffectDesc* FindEffectByCode(int code);
// The first row whose name text equals name exactly, or null.
const EffectDesc* FindEffectByName(const std::string& name);
std::string EffectName(const EffectDesc& row);
std::string EffectDescription(const EffectDesc& row);

// The codes of the built-in category, in table order.
bool IsListedBuiltInEffect(int code);
