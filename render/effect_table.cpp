/*
 * Keeps the fixed table of built-in effects and answers lookups in it by code or by displayed
 * name. A row holds string ids instead of text, so names and descriptions are loaded from the
 * string table when asked for, and a search by name compares loaded text. A separate short list
 * decides which codes the built-in category shows.
 */
#include "render/effect_table.h"

#include <algorithm>

#include "platform/win/string_table.h"

namespace {

// Codes 1900 to 1903 share one pair of string ids, so a search by their name stops at 1900 and the
// other three can be found only by code.
constexpr EffectDesc kRows[] = {
    {1600, 0, 61305, 61306},
    {1960, 0, 61307, 61308},
    {1520, 3, 61309, 61310},
    {1309, 1, 61311, 61312},
    {3176, 0, 61313, 61314},
    {3175, 0, 61315, 61316},
    {3173, 0, 61317, 61318},
    {1940, 0, 61319, 61320},
    {3150, 0, 61321, 61322},
    {3151, 0, 61323, 61324},
    {1900, 0, 61325, 61326},
    {1901, 0, 61325, 61326},
    {1902, 0, 61325, 61326},
    {1903, 0, 61325, 61326},
    {1305, 0, 61327, 61328},
    {1970, 0, 61329, 61330},
    {1930, 0, 61331, 61332},
    {1530, 0, 61333, 61334},
    {1500, 0, 61335, 61336},
    {3160, 0, 61337, 61338},
    {3161, 0, 61339, 61340},
    {3174, 0, 61341, 61342},
    {3172, 0, 61343, 61344},
    {3171, 0, 61345, 61346},
    {3180, 0, 61347, 61348},
    {1209, 1, 61349, 61350},
    {1210, 1, 61351, 61352},
    {1214, 1, 61353, 61354},
    {1301, 1, 61355, 61356},
    {1304, 1, 61357, 61358},
    {1307, 1, 61359, 61360},
    {1217, 1, 61361, 61362},
    {1302, 1, 61363, 61364},
    {3107, 1, 61365, 61366},
    {3103, 1, 61367, 61368},
    {3109, 1, 61369, 61370},
    {3108, 1, 61371, 61372},
    {3102, 1, 61373, 61374},
    {3104, 1, 61375, 61376},
    {3100, 1, 61377, 61378},
    {3105, 1, 61379, 61380},
    {1101, 1, 61381, 61382},
    {1207, 1, 61383, 61384},
    {1111, 1, 61385, 61386},
    {1112, 1, 61387, 61388},
    {1201, 1, 61389, 61390},
    {1550, 1, 61391, 61392},
    {1510, 2, 61393, 61394},
    {3181, 1, 61395, 61396},
    {3182, 1, 61397, 61398},
    {3170, 0, 61399, 61400},
    {4000, 0, 61401, 61402},
    {3183, 1, 61403, 61404},
    {3190, 1, 61405, 61406},
    {4001, 1, 61407, 61408},
    {4020, 1, 61409, 61410},
    {1552, 1, 61411, 61412},
};

// The effects the built-in category lists; the other rows are reached through buttons or files.
constexpr std::int16_t kListedCodes[] = {1600, 3180, 1307, 3100, 3105, 1101, 1111, 4000, 3183, 3190};

}  // namespace

std::span<const EffectDesc> EffectDescTable() { return kRows; }

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const EffectDesc* FindEffectByCode(int code) {
  for (const EffectDesc& row : kRows)
    if (row.code == code) return &row;
  return nullptr;
}

const EffectDesc* FindEffectByName(const std::string& name) {
  // Loads one string per row until a match, so a failed search loads the name of every row.
  for (const EffectDesc& row : kRows)
    if (EffectName(row) == name) return &row;
  return nullptr;
}

std::string EffectName(const EffectDesc& row) { return LoadStringText(row.nameId); }
std::string EffectDescription(const EffectDesc& row) { return LoadStringText(row.descriptionId); }

// Being in the table is not enough: 1600 gives true, while 1960 has a row but gives false.
bool IsListedBuiltInEffect(int code) {
  return std::find(std::begin(kListedCodes), std::end(kListedCodes), code) != std::end(kListedCodes);
}
