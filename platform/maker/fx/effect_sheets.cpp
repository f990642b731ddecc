// The parameter sheet of every built-in effect: slot, range, default and whether the value goes
// from the first record to the second over the clip.
#include <iterator>

#include "platform/maker/fx/effects.h"

namespace {

constexpr long long kPos = 400;  // positions in percent may lie beyond the frame

// Builds a numeric slot in the short values. The items pointer keeps its null default, which is
// how a reader of the sheet tells a plain number from a choice.
constexpr EffectSlot S(int slot, long long low, long long high, long long fallback, bool interpolated, const char* label) {
  return EffectSlot{SlotKind::kShort, slot, low, high, fallback, interpolated, label};
}
// Builds a choice slot. Its values start at 0, so high must be the number of names in items less
// one: eight direction names go with high 7. It is never interpolated, since a value halfway
// between two choices has no meaning.
constexpr EffectSlot M(int slot, long long high, long long fallback, const char* label, const char* items) {
  return EffectSlot{SlotKind::kShort, slot, 0, high, fallback, false, label, items};
}

// The names of the choices.
constexpr const char* kChannels =
    "Red, green and blue|Blue|Green|Green and blue|Red|Red and blue|Red and green|Red, green and blue";
// The names run clockwise from up in steps of 45 degrees, so value 2 is 90 degrees, right.
constexpr const char* kDirections8 = "Up|Up and right|Right|Down and right|Down|Down and left|Left|Up and left";
constexpr const char* kPolar = "Rectangular to polar|Polar to rectangular";
// Values 1 and 2 carry the same name, so the list still needs three entries to match a high of 2.
constexpr const char* kQuality = "Draft|Smooth|Smooth";
constexpr const char* kOffOn = "Off|On";
// The order is the contract with ChannelMap, whose switch takes 0 to 4 in this order and gives
// white for 5.
constexpr const char* kChannelSources = "Red|Green|Blue|Grey|Black|White";
// Builds a colour slot in the long values, open to all 32 bits. It is not interpolated, because
// the channels are packed into one number and a blend of the whole would carry from one channel
// into the next. Long slots are numbered apart from short ones.
constexpr EffectSlot C(int slot, long long fallback, const char* label) {
  return EffectSlot{SlotKind::kLong, slot, 0, 0xFFFFFFFFLL, fallback, false, label};
}
// The centre sits at short slots 10 and 11 in every sheet that has one, so slots 2 to 9 stay free
// for the effect's own numbers. The default differs by effect: 50 and 50 is the middle.
constexpr EffectSlot X(long long fallback) { return S(10, -kPos, kPos, fallback, true, "centre x %"); }
constexpr EffectSlot Y(long long fallback) { return S(11, -kPos, kPos, fallback, true, "centre y %"); }

// The sheet for effects without settings of their own. It holds one slot because C++ has no empty
// arrays and SHEET takes the count from the array, so such an effect reports one slot, not none.
constexpr EffectSlot kNone[] = {S(0, -32768, 32767, 1, false, "on")};
constexpr EffectSlot k1111[] = {M(1, 2, 0, "direction", "Upside down|Left to right|Both")};
constexpr EffectSlot k1112[] = {M(1, 3, 0, "direction", "Left half onto the right|Right half onto the left|Top half onto the bottom|Bottom half onto the top")};
// The low bound of 2 matters: Posterize divides by levels - 1, which a single level would make
// zero.
constexpr EffectSlot k1209[] = {S(2, 2, 64, 4, true, "levels"), M(1, 7, 0, "channels", kChannels)};
// Shared by 1210 and 1214, so a change here reaches both. Solarize inverts values above the level,
// while Binary Color turns values at or above it to 255.
constexpr EffectSlot k1210[] = {S(2, 0, 255, 128, true, "level")};
constexpr EffectSlot k1217[] = {M(1, 7, 1, "channels", kChannels)};
constexpr EffectSlot k1301[] = {S(2, 0, 1000, 100, true, "amount %"), S(3, 0, 255, 0, true, "threshold")};
constexpr EffectSlot k1302[] = {M(1, 4, 0, "direction", "All directions|Vertical edges|Horizontal edges|Rising diagonals|Falling diagonals")};
constexpr EffectSlot k1304[] = {S(2, -100, 100, 50, true, "intensity")};
constexpr EffectSlot k1305[] = {S(2, 1, 1024, 8, true, "block"), M(1, 1, 0, "layout", "Squares|Bricks")};
constexpr EffectSlot k1307[] = {M(1, 7, 7, "direction", kDirections8), S(2, 1, 8, 1, true, "offset"), S(3, 0, 1000, 100, true, "amount %")};
// These two live among the point values, not the short ones, so 25 and 26 do not clash with any
// short slot of the same number.
constexpr EffectSlot k1309[] = {EffectSlot{SlotKind::kPoint, 25, -32768, 32767, 0, false, "divisor"},
                                EffectSlot{SlotKind::kPoint, 26, -32768, 32767, 0, false, "bias"}};
// The array order is not the slot order: the mode comes first yet lives at slot 7. Code that walks
// a sheet must take the position from the slot field, never from the array index.
constexpr EffectSlot k1500[] = {M(7, 4, 0, "mode", "Opacity only|Key colour|Difference from the picture|Brightness of the picture|Darkness of the picture"), S(4, 0, 100, 100, true, "opacity %"), C(0, 0, "key"),
                                S(2, 0, 255, 16, true, "tolerance"), S(3, 0, 255, 8, true, "softness")};
// A separate array with a copy of the placeholder slot, so 1520 can gain settings without changing
// the other effects that use kNone.
constexpr EffectSlot k1520[] = {kNone[0]};
constexpr EffectSlot k1530[] = {S(2, 0, 64, 2, true, "border"), C(0, 0xFFFFFF, "border colour"),
                                S(3, -256, 256, 6, true, "shadow x"), S(4, -256, 256, 6, true, "shadow y"),
                                S(5, 0, 64, 4, true, "softness"), S(6, 0, 100, 60, true, "shadow opacity %"),
                                C(1, 0, "shadow colour")};
// The tolerance stops at 180 because two hues on a 360 degree circle are never further apart than
// that. Slot 7 is skipped: the softness is at 8.
constexpr EffectSlot k1550[] = {M(1, 1, 0, "mode", "Hue|Brightness"), S(2, 0, 360, 120, true, "hue"), S(3, 0, 180, 30, true, "tolerance"),
                                S(4, 0, 100, 30, true, "least saturation %"), S(5, 0, 255, 0, true, "brightness from"),
                                S(6, 0, 255, 40, true, "brightness to"), S(8, 0, 100, 10, true, "softness %")};
// Short slot 1 (alignment) and long slot 1 (shadow colour) share a number without sharing storage,
// as the kind is part of the address. The weight is a number but holds still over the clip. Its
// scale is that of Windows font weights, where 700 is bold.
constexpr EffectSlot k1552[] = {S(2, 1, 100, 10, true, "height %"), S(3, 100, 900, 700, false, "weight"),
                                M(1, 2, 0, "alignment", "Centre|Left|Right"), C(0, 0xFFFFFF, "colour"), S(4, 0, 32, 2, true, "shadow"),
                                C(1, 0, "shadow colour"), M(5, 2, 0, "motion", "Still|Roll up|Crawl left"), X(50), Y(80)};
constexpr EffectSlot k1600[] = {M(1, 2, 0, "shape", "Rectangle|Ellipse|Picture"), X(50), Y(50), S(2, 0, 400, 50, true, "width %"),
                                S(3, 0, 400, 50, true, "height %"), S(4, 0, 1000, 0, true, "feather"), M(5, 1, 0, "outside", "Keep the inside|Keep the outside")};
constexpr EffectSlot k1900[] = {M(1, 3, 0, "kind", "Gaussian|Motion|Spin|Zoom"), S(2, 0, 1000, 4, true, "amount"), S(3, -360, 360, 90, true, "direction"), X(50), Y(50)};
// The k1900 sheet without its kind choice, used by 1901, 1902 and 1903. The remaining settings
// keep the slot numbers they have in k1900, so a change to one sheet usually belongs in the other
// too.
constexpr EffectSlot k1901[] = {S(2, 0, 1000, 4, true, "amount"), S(3, -360, 360, 90, true, "direction"), X(50), Y(50)};
constexpr EffectSlot k1930[] = {S(2, 0, 255, 8, true, "amplitude"), S(3, 2, 2000, 24, true, "wavelength"),
                                S(4, 1, 256, 4, true, "rings"), S(5, -360, 360, 0, true, "phase"),
                                S(6, -256, 256, 2, true, "travel"), X(50), Y(50)};
// Twirl and rotation reach 3600 degrees, ten turns either way, so that interpolation can make
// several turns: 0 in the first record and 720 in the second turns twice, which a range ending at
// 360 could not express.
constexpr EffectSlot k1940[] = {M(1, 2, 0, "shape", "Circle|Ellipse|Square"), S(2, 0, 400, 50, true, "radius %"), S(3, -3600, 3600, 90, true, "twirl"),
                                S(4, -100, 100, 0, true, "lens"), S(5, -3600, 3600, 0, true, "rotation"), X(50), Y(50)};
// The choices add up like bits: rays are 1, circles are 2, and the default 3 is both.
constexpr EffectSlot k1960[] = {M(1, 3, 3, "shapes", "None|Rays|Circles|Rays and circles"), S(2, 0, 255, 230, true, "threshold"), S(3, 0, 1000, 24, true, "ray"),
                                S(4, 0, 1000, 8, true, "circle"), S(5, 0, 400, 100, true, "intensity %"), S(6, 0, 256, 32, true, "flares")};
constexpr EffectSlot k1970[] = {M(1, 2, 0, "shape", "Sine|Triangle|Square"), S(2, 0, 1000, 6, true, "amplitude"), S(3, 2, 4000, 40, true, "wavelength"),
                                M(4, 2, 0, "direction", "Horizontal|Vertical|Both"), S(5, -100, 100, 1, true, "waves per second"), S(6, 1, 4, 1, true, "waves")};
// The hue is listed first but stored at slot 3, with the saturation at 2, and HueSaturation reads
// them that way. With all three at their default 0 it returns without touching the output.
constexpr EffectSlot k3100[] = {S(3, -360, 360, 0, true, "hue"), S(2, -100, 100, 0, true, "saturation %"),
                                S(4, -100, 100, 0, true, "lightness %")};
// The colour is a COLORREF, which keeps red in the low byte: 0x0000C0FF is red 255, green 192 and
// blue 0, an amber.
constexpr EffectSlot k3102[] = {C(0, 0x0000C0FF, "tint"), S(2, 0, 100, 50, true, "strength %")};
// 100 leaves a channel as it is. The slots run red, green, blue, while ColorBalance reads them in
// reverse to match the byte order of a pixel.
constexpr EffectSlot k3103[] = {S(2, 0, 400, 100, true, "red %"), S(3, 0, 400, 100, true, "green %"), S(4, 0, 400, 100, true, "blue %")};
// The defaults 0 and 255 map every level to itself. Nothing here forces black below white, and
// BlackWhiteBalance handles both the equal and the reversed case.
constexpr EffectSlot k3104[] = {S(2, 0, 255, 0, true, "black"), S(3, 0, 255, 255, true, "white")};
// Slots 2 and 3 act on all channels. After them come pairs of brightness and contrast: 4 and 5 for
// red, 6 and 7 for green, 8 and 9 for blue. BrightnessContrast relies on this pairing.
constexpr EffectSlot k3105[] = {S(2, -100, 100, 0, true, "brightness"), S(3, -100, 100, 0, true, "contrast"),
                                S(4, -100, 100, 0, true, "red brightness"), S(5, -100, 100, 0, true, "red contrast"),
                                S(6, -100, 100, 0, true, "green brightness"), S(7, -100, 100, 0, true, "green contrast"),
                                S(8, -100, 100, 0, true, "blue brightness"), S(9, -100, 100, 0, true, "blue contrast")};
constexpr EffectSlot k3107[] = {S(2, -1024, 1024, 0, true, "red dx"), S(3, -1024, 1024, 0, true, "red dy"),
                                S(4, -1024, 1024, 0, true, "green dx"), S(5, -1024, 1024, 0, true, "green dy"),
                                S(6, -1024, 1024, 0, true, "blue dx"), S(7, -1024, 1024, 0, true, "blue dy")};
// The default colour is black, so an untouched sheet keeps pixels whose channels are all at most
// 32 and blackens the rest.
constexpr EffectSlot k3108[] = {C(0, 0, "colour"), S(2, 0, 255, 32, true, "tolerance")};
constexpr EffectSlot k3109[] = {C(0, 0, "old colour"), C(1, 0, "new colour"), S(2, 0, 255, 16, true, "tolerance")};
constexpr EffectSlot k3150[] = {M(1, 1, 0, "direction", kPolar)};
constexpr EffectSlot k3151[] = {M(1, 1, 0, "direction", kPolar), S(2, 1, 400, 100, true, "radius %"), S(3, -3600, 3600, 0, true, "rotation"), X(50), Y(50)};
constexpr EffectSlot k3160[] = {S(2, 1, 256, 6, true, "dot"), S(3, 1, 256, 8, true, "spacing"), C(0, 0xFFFFFF, "background")};
constexpr EffectSlot k3161[] = {S(2, 2, 256, 12, true, "cell")};
constexpr EffectSlot k3170[] = {S(2, -256, 256, 6, true, "shift")};
// The defaults 0, 1 and 2 feed red from red, green from green and blue from blue, so the picture
// passes unchanged until a source is altered.
constexpr EffectSlot k3171[] = {M(2, 5, 0, "red from", kChannelSources), M(3, 5, 1, "green from", kChannelSources), M(4, 5, 2, "blue from", kChannelSources)};
constexpr EffectSlot k3172[] = {S(2, 0, 100, 50, true, "strength %")};
constexpr EffectSlot k3173[] = {S(2, -1024, 1024, 10, true, "horizontal"), S(3, -1024, 1024, 10, true, "vertical")};
constexpr EffectSlot k3174[] = {S(2, 1, 16, 2, true, "columns"), S(3, 1, 16, 2, true, "rows"), M(4, 2, 1, "quality", kQuality)};
constexpr EffectSlot k3175[] = {S(2, -360, 360, 315, true, "light from"), S(3, 0, 90, 45, true, "elevation"),
                                S(4, 0, 1000, 100, true, "depth %"), S(5, 0, 100, 30, true, "ambient %")};
constexpr EffectSlot k3176[] = {X(25), Y(25), S(2, 0, 400, 80, true, "brightness %"), S(3, 1, 8, 5, true, "rings"),
                                S(4, 1, 1000, 20, true, "ring size")};
constexpr EffectSlot k3180[] = {S(2, 100, 1600, 200, true, "magnification %"), S(3, 10, 1000, 100, true, "aspect %"),
                                X(50), Y(50), M(6, 2, 1, "quality", kQuality)};
constexpr EffectSlot k3181[] = {S(2, 0, 100, 50, true, "density %"), S(3, 0, 256, 4, true, "distance")};
// NoiseColor tests the mode for exactly 1 to get grey noise. A variation of 0 gives no change at
// any density.
constexpr EffectSlot k3182[] = {M(1, 1, 0, "mode", "Colour|Grey"), S(2, 0, 100, 100, true, "density %"), S(3, 0, 255, 32, true, "variation")};
constexpr EffectSlot k3183[] = {M(1, 1, 1, "sepia", kOffOn), S(2, 0, 100, 30, true, "dirt %"), S(3, 0, 100, 30, true, "scratches %"),
                                S(4, 0, 100, 30, true, "flicker %")};
// The number of rays is whole, so it is not interpolated, while the length, intensity and rotation
// around it are.
constexpr EffectSlot k3190[] = {X(70), Y(30), S(2, 0, 200, 25, true, "ray length %"), S(3, 4, 8, 4, false, "rays"),
                                S(4, 0, 400, 100, true, "intensity %"), S(5, -360, 360, 0, true, "rotation"), C(0, 0xFFFFFF, "colour")};
constexpr EffectSlot k4000[] = {S(2, 2, 32, 6, true, "segments"), S(3, -3600, 3600, 0, true, "rotation"), X(50), Y(50)};
constexpr EffectSlot k4001[] = {M(1, 3, 0, "corner", "Bottom right|Bottom left|Top right|Top left"), S(2, 1, 100, 10, true, "curl radius %"), M(3, 1, 0, "plain back", kOffOn),
                                C(0, 0xFFFFFF, "back colour")};
// The ramp width is listed before the sweep although its slot, 6, comes after the sweep's 5. By
// default the opacity falls from 100 to 0 along the ramp.
constexpr EffectSlot k4020[] = {M(1, 1, 0, "shape", "Linear|Radial"), S(2, 0, 100, 100, true, "start opacity %"), S(3, 0, 100, 0, true, "end opacity %"),
                                S(4, -360, 360, 90, true, "direction"), S(6, 1, 400, 100, true, "ramp width %"), M(5, 1, 0, "sweep", "Still|Sweep over the clip"),
                                X(0), Y(50)};

// A macro because std::size needs the array itself: once passed as a pointer, the array would lose
// its length. It also lets the table name a family without its enum prefix.
#define SHEET(code, name, family, slots) EffectSheet{code, name, EffectFamily::family, slots, static_cast<int>(std::size(slots))}

// Keep the codes ascending, since EffectSheets promises that order, and unique, since the search
// stops at the first match. Names are no key: several entries are called Blur. A code in the
// kColour family also needs its case in ColourEffect, which returns null otherwise.
const EffectSheet kSheets[] = {
    SHEET(1101, "Color To Gray", kColour, kNone),
    SHEET(1111, "Flip", kWarp, k1111),
    SHEET(1112, "Mirror", kWarp, k1112),
    SHEET(1201, "Tone Adjustment", kColour, kNone),
    SHEET(1207, "Invert", kColour, kNone),
    SHEET(1209, "Posterize", kColour, k1209),
    SHEET(1210, "Solarize", kColour, k1210),
    SHEET(1214, "Binary Color", kColour, k1210),
    SHEET(1217, "Color Filter", kColour, k1217),
    SHEET(1301, "Sharpen", kNeighbourhood, k1301),
    SHEET(1302, "Edge Detection", kNeighbourhood, k1302),
    SHEET(1304, "Smoothen", kNeighbourhood, k1304),
    SHEET(1305, "Mosaic", kNeighbourhood, k1305),
    SHEET(1307, "Emboss", kNeighbourhood, k1307),
    SHEET(1309, "Convolution", kNeighbourhood, k1309),
    SHEET(1500, "Transparency Assignment", kKey, k1500),
    SHEET(1510, "Video Screen Animation", kTransform, kNone),
    SHEET(1520, "Cel Animation", kTransform, k1520),
    SHEET(1530, "Border/Shadow", kKey, k1530),
    SHEET(1550, "Chroma Keying", kKey, k1550),
    SHEET(1552, "Title Generator", kTitle, k1552),
    SHEET(1600, "Cut-out", kKey, k1600),
    SHEET(1900, "Blur", kNeighbourhood, k1900),
    SHEET(1901, "Blur", kNeighbourhood, k1901),
    SHEET(1902, "Blur", kNeighbourhood, k1901),
    SHEET(1903, "Blur", kNeighbourhood, k1901),
    SHEET(1930, "Water Drop", kWarp, k1930),
    SHEET(1940, "Twirl/Lens/Rotate", kWarp, k1940),
    SHEET(1960, "Highlight", kLight, k1960),
    SHEET(1970, "Wave", kWarp, k1970),
    SHEET(3100, "Hue/Saturation", kColour, k3100),
    SHEET(3102, "Tint", kColour, k3102),
    SHEET(3103, "Color Balance", kColour, k3103),
    SHEET(3104, "Black/White Balance", kColour, k3104),
    SHEET(3105, "Brightness/Contrast", kColour, k3105),
    SHEET(3107, "Color Offset", kWarp, k3107),
    SHEET(3108, "Color Pass", kColour, k3108),
    SHEET(3109, "Color Replacement", kColour, k3109),
    SHEET(3150, "Rectangular/Polar", kWarp, k3150),
    SHEET(3151, "Rectangle/Polar", kWarp, k3151),
    SHEET(3160, "Pointillist", kNeighbourhood, k3160),
    SHEET(3161, "Crystallize", kNeighbourhood, k3161),
    SHEET(3170, "Three-D", kWarp, k3170),
    SHEET(3171, "Channel Map", kColour, k3171),
    SHEET(3172, "Texturize", kNeighbourhood, k3172),
    SHEET(3173, "Displacement", kWarp, k3173),
    SHEET(3174, "Repetition", kWarp, k3174),
    SHEET(3175, "Shading", kNeighbourhood, k3175),
    SHEET(3176, "Lens Reflection", kLight, k3176),
    SHEET(3180, "Pan-Zoom", kWarp, k3180),
    SHEET(3181, "Noise-Diffusion", kNeighbourhood, k3181),
    SHEET(3182, "Noise-Color", kColour, k3182),
    SHEET(3183, "Old Movie", kLight, k3183),
    SHEET(3190, "Star Highlight", kLight, k3190),
    SHEET(4000, "Kaleidoscope", kWarp, k4000),
    SHEET(4001, "Page Effect", kTransform, k4001),
    SHEET(4020, "Gradient Wizard", kKey, k4020),
};

}  // namespace

// A linear search that does not depend on the order of the table. The pointer refers to static
// data, so the caller may keep it but must not free it. A code without a sheet gives null.
const EffectSheet* FindEffectSheet(int code) {
  for (const EffectSheet& sheet : kSheets) {
    if (sheet.code == code) return &sheet;
  }
  return nullptr;
}

const EffectSheet* EffectSheets(int* count) {
  // A caller that wants just the first sheet may pass null, but then has no end to walk to, as the
  // table has no closing entry.
  if (count != nullptr) *count = static_cast<int>(std::size(kSheets));
  return kSheets;
}
