// The transition table with each row's name and description.
#include <cstring>
#include <iterator>

#include "platform/maker/fx/transitions.h"

namespace {

// Lookup rows for the functions below, one per transition id. The rows are not sorted: 72 stands
// before 71, and 1 comes after 999, so a search has to walk the table and cannot bisect it. Each
// id occurs once. A new row also needs an entry in kTexts under the same id, or TransitionString
// finds no text for it, and a case in the drawing code, or DrawTransitionShape ends in a plain
// dissolve.
const TransitionRow kRows[] = {
    {72, 0, 87, 5, 335}, {71, 0, 88, 6, 334}, {103, 2, 89, 7, 329}, {107, 4, 90, 8, 106}, {115, 4, 91, 9, 107},
    {127, 0, 92, 10, 108}, {128, 0, 93, 11, 109}, {129, 0, 94, 12, 110}, {133, 4, 95, 13, 111}, {203, 4, 96, 14, 112},
    {207, 4, 97, 15, 113}, {215, 4, 98, 16, 114}, {227, 0, 99, 17, 115}, {228, 0, 100, 18, 116}, {229, 0, 101, 19, 117},
    {301, 20, 102, 20, 145}, {302, 10, 103, 21, 146}, {303, 30, 104, 22, 118}, {304, 20, 105, 23, 147},
    {305, 10, 106, 24, 148}, {306, 30, 107, 25, 119}, {376, 48, 108, 26, 149}, {378, 48, 109, 27, 150},
    {381, 42, 110, 28, 151}, {382, 42, 111, 29, 152}, {405, 2, 112, 30, 120}, {413, 8, 113, 31, 121},
    {419, 8, 114, 32, 122}, {501, 52, 115, 33, 123}, {509, 52, 116, 34, 124}, {517, 55, 117, 35, 125},
    {530, 60, 118, 36, 153}, {531, 50, 119, 37, 154}, {535, 50, 120, 38, 155}, {536, 57, 121, 39, 156},
    {537, 57, 122, 40, 157}, {561, 80, 123, 41, 126}, {562, 80, 124, 42, 127}, {564, 80, 125, 43, 158},
    {571, 80, 126, 44, 128}, {601, 1, 127, 45, 129}, {605, 5, 128, 46, 130}, {609, 1, 129, 47, 131},
    {613, 6, 130, 48, 132}, {617, 0, 131, 49, 133}, {619, 8, 132, 50, 134}, {623, 0, 133, 51, 135},
    {625, 8, 134, 52, 136}, {627, 2, 135, 53, 137}, {629, 2, 136, 54, 138}, {633, 1, 137, 55, 139},
    {661, 8, 138, 56, 140}, {665, 7, 139, 57, 141}, {669, 0, 140, 58, 142}, {691, 0, 141, 59, 143},
    {693, 0, 142, 60, 144}, {860, 0, 143, 61, 159}, {861, 8, 144, 62, 160}, {863, 8, 145, 63, 161},
    {865, 8, 146, 64, 162}, {881, 78, 147, 65, 163}, {883, 72, 148, 66, 164}, {887, 78, 149, 67, 165},
    {889, 78, 150, 68, 164}, {891, 72, 151, 69, 166}, {895, 72, 152, 70, 167}, {899, 81, 153, 71, 168},
    {911, 0, 154, 72, 169}, {912, 0, 155, 73, 170}, {913, 0, 156, 74, 171}, {930, 0, 157, 75, 172},
    {931, 0, 158, 76, 173}, {932, 0, 159, 77, 174}, {935, 0, 160, 78, 339}, {936, 0, 161, 79, 331},
    {937, 0, 162, 80, 177}, {938, 0, 163, 81, 178}, {939, 0, 172, 171, 179}, {951, 0, 164, 82, 180},
    {952, 0, 165, 83, 182}, {953, 0, 166, 84, 184}, {954, 0, 167, 85, 183}, {971, 0, 168, 86, 181},
    {999, 0, 174, 173, 340}, {1, 0, 169, 170, 338},
};

// Joined to a TransitionRow by id, not by position in the table. Both pointers refer to string
// literals, so they stay valid for the whole run and must not be freed.
struct Texts {
  std::int16_t id;
  const char* name;
  const char* description;
};

// A is the outgoing picture and B the incoming one. The wording has to agree with the order maps
// in BuildMap: "Wipe Right" starts at the left edge because the map of 103 has its smallest values
// there, and "Wipe Up" starts at the bottom because 127 uses 1 - v(y).
const Texts kTexts[] = {
    {72, "Cross Dissolve", "A fades into B."},
    {71, "Dither Dissolve", "B appears pixel by pixel in a random pattern."},
    {103, "Wipe Right", "B wipes over A from the left edge to the right."},
    {107, "Wipe Left", "B wipes over A from the right edge to the left."},
    {115, "Wipe Down", "B wipes over A from the top edge down."},
    {127, "Wipe Up", "B wipes over A from the bottom edge up."},
    {128, "Diagonal Wipe Down-Right", "B wipes in diagonally from the top-left corner."},
    {129, "Diagonal Wipe Down-Left", "B wipes in diagonally from the top-right corner."},
    {133, "Soft Wipe Right", "B wipes in from the left behind a soft edge."},
    {203, "Diagonal Wipe Up-Right", "B wipes in diagonally from the bottom-left corner."},
    {207, "Diagonal Wipe Up-Left", "B wipes in diagonally from the bottom-right corner."},
    {215, "Soft Wipe Down", "B wipes in from the top behind a soft edge."},
    {227, "Barn Doors Open", "B opens from the vertical centre line out to the sides."},
    {228, "Barn Doors Close", "B closes in from the side edges to the centre."},
    {229, "Horizontal Split Open", "B opens from the horizontal centre line to the top and bottom."},
    {301, "Circle Open", "B appears in a circle that grows from the centre."},
    {302, "Box Open", "B appears in a box that grows from the centre."},
    {303, "Diamond Open", "B appears in a diamond that grows from the centre."},
    {304, "Circle Close", "A shrinks into a circle at the centre."},
    {305, "Box Close", "A shrinks into a box at the centre."},
    {306, "Diamond Close", "A shrinks into a diamond at the centre."},
    {376, "Clock Wipe", "B sweeps in clockwise like a clock hand."},
    {378, "Counter-Clock Wipe", "B sweeps in counter-clockwise like a clock hand."},
    {381, "Fan Wipe", "B opens like a fan both ways from the top."},
    {382, "Four-Blade Clock", "B sweeps in with four clock hands at once."},
    {405, "Venetian Blinds", "B appears through horizontal blinds, each wiping down."},
    {413, "Vertical Blinds", "B appears through vertical blinds, each wiping right."},
    {419, "Checkerboard", "B wipes in over a checkerboard, one colour of squares first."},
    {501, "Push Right", "B comes in from the left and pushes A out to the right."},
    {509, "Push Left", "B comes in from the right and pushes A out to the left."},
    {517, "Push Down", "B comes in from the top and pushes A out at the bottom."},
    {530, "Push Up", "B comes in from the bottom and pushes A out at the top."},
    {531, "Slide In From Left", "B slides in over A from the left."},
    {535, "Slide In From Right", "B slides in over A from the right."},
    {536, "Slide In From Top", "B slides in over A from the top."},
    {537, "Slide In From Bottom", "B slides in over A from the bottom."},
    {561, "Slide Out To Right", "A slides away to the right, uncovering B."},
    {562, "Slide Out To Left", "A slides away to the left, uncovering B."},
    {564, "Slide Out Down", "A slides away downwards, uncovering B."},
    {571, "Slide Out Up", "A slides away upwards, uncovering B."},
    {601, "Random Blocks", "B appears block by block in random order."},
    {605, "Random Lines Across", "B appears in random horizontal lines."},
    {609, "Random Lines Down", "B appears in random vertical lines."},
    {613, "Spiral In", "B's blocks spiral in clockwise from the outer ring to the middle."},
    {617, "Spiral Out", "B's blocks spiral out from the middle to the outer ring."},
    {619, "Snake Across", "B's blocks fill the rows from the top, snaking back and forth."},
    {623, "Snake Down", "B's blocks fill the columns from the left, snaking up and down."},
    {625, "Rows", "B's blocks fill each row left to right, the top row first."},
    {627, "Columns", "B's blocks fill each column top to bottom, the left column first."},
    {629, "Diagonal Blocks", "B's blocks fill diagonally from the top-left corner."},
    {633, "Checker Dissolve", "B's blocks appear at random, one colour of the checkerboard first."},
    {661, "Cross Open", "B opens in a cross that grows from the centre."},
    {665, "Star Open", "B appears in a five-pointed star that grows from the centre."},
    {669, "Luminance Dissolve", "B replaces A by A's brightness, dark areas first."},
    {691, "Fade Through Black", "A fades to black, then B fades in from black."},
    {693, "Fade Through White", "A fades to white, then B fades in from white."},
    {860, "Squeeze Right", "A is squeezed into the right while B stretches in from the left."},
    {861, "Squeeze Down", "A is squeezed into the bottom while B stretches in from the top."},
    {863, "Stretch In Across", "B widens from the vertical centre line over A."},
    {865, "Stretch In Down", "B grows from the horizontal centre line over A."},
    {881, "Split Slide In Across", "B's halves slide in from the side edges."},
    {883, "Split Slide Out Across", "A's halves slide out to the sides, uncovering B."},
    {887, "Split Slide In Down", "B's halves slide in from the top and bottom edges."},
    {889, "Split Slide Out Down", "A's halves slide out to the top and bottom, uncovering B."},
    {891, "Corner Slide In", "B slides in from the top-left corner."},
    {895, "Corner Slide Out", "A slides away to the bottom-right corner, uncovering B."},
    {899, "Four Corners In", "B's quarters slide in from the four corners."},
    {911, "Picture Wipe", "B wipes in by the brightness of a picture, dark areas first."},
    {912, "Picture Tile Wipe", "B wipes in by the brightness of a tiled picture, dark areas first."},
    {913, "Picture Curtain", "A picture slides across from the left, covering A, then uncovering B."},
    {930, "Page Turn Left", "A turns over to the left like a book page, showing B."},
    {931, "Page Turn Right", "A turns over to the right like a book page, showing B."},
    {932, "Page Peel", "A peels away from the bottom-right corner, showing B."},
    {935, "Cube Spin Left", "A and B on two faces of a cube turning from right to left."},
    {936, "Cube Spin Up", "A and B on two faces of a cube turning upwards."},
    {937, "Card Flip Across", "A turns about the vertical axis like a card, B on its back."},
    {938, "Card Flip Down", "A turns about the horizontal axis like a card, B on its back."},
    {939, "Swing Doors", "A's halves swing open about the side edges, showing B."},
    {951, "Zoom In", "B grows from the centre over A."},
    {952, "Zoom Out", "A shrinks to the centre, uncovering B."},
    {953, "Zoom Through", "B grows from the centre while A grows past the frame."},
    {954, "Spin Zoom", "B grows from the centre, turning as it comes."},
    {971, "Mosaic", "A breaks into growing blocks; B takes over and its blocks shrink back."},
    {999, "Effect Transition", "B comes in over A through a chain of effects."},
    {1, "Cut", "A cut from A to B halfway through."},
};

}  // namespace

// Hands out the table itself, not a copy, so the caller must not free it. No row marks the end, so
// a caller that walks the rows needs the count; one that wants just the pointer may pass null.
const TransitionRow* TransitionRows(int* count) {
  if (count != nullptr) *count = static_cast<int>(std::size(kRows));
  return kRows;
}

// Null means the id is not in the table. RunTransition then logs the id and draws a dissolve, and
// TransitionSheet returns no slots. A found pointer leads into kRows and stays valid.
const TransitionRow* FindTransitionRow(int id) {
  for (const TransitionRow& row : kRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// Works in two steps: find a row that carries the number as its name or its description, then the
// kTexts entry with that row's id. Rows are tried in table order, so the first one with a text
// wins. Null when nothing matches.
const char* TransitionString(int stringId) {
  for (const TransitionRow& row : kRows) {
    if (row.nameString != stringId && row.descriptionString != stringId) continue;
    for (const Texts& t : kTexts) {
      // The name is tested first, so it would win if one number served a row as both. When no
      // entry has the row's id, the outer loop goes on to the later rows.
      if (t.id == row.id) return row.nameString == stringId ? t.name : t.description;
    }
  }
  return nullptr;
}

// Draws the icon rather than loading one: it runs the real transition at 40 % on a dark and a
// light test picture and returns the result as a packed DIB, header included. The argument is a
// row's icon number, not its transition id. An unknown number gives an empty vector.
std::vector<BYTE> TransitionIcon(int iconId) {
  const TransitionRow* row = nullptr;
  for (const TransitionRow& r : kRows) {
    if (r.icon == iconId) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return {};
  const int w = kTransitionIconWidth, h = kTransitionIconHeight;
  // These vectors own the memory that the picture views below point into, so they must not be
  // resized once a view is made.
  std::vector<BYTE> a(PackedDibBytes(w, h)), b(a.size()), out(a.size());
  // The headers have to come first: PictureOfDib gets a bare pointer, so it can learn the size
  // from nowhere else.
  for (std::vector<BYTE>* dib : {&a, &b, &out}) WritePackedDibHeader(dib->data(), w, h);
  // The fill skips the first 40 bytes, the size of a BITMAPINFOHEADER, to leave the header intact.
  // Equal bytes in the three channels make A a dark grey and B a light one.
  std::memset(a.data() + 40, 48, a.size() - 40);
  std::memset(b.data() + 40, 224, b.size() - 40);
  // The light field gets a little pattern, so that moves show.
  const EffectPicture light = PictureOfDib(b.data());
  // Squares of 4 x 4 pixels take turns: at (0, 0) the sum is 0, so the blue byte drops from 224 to
  // 160; at (4, 0) it is 1 and the pixel stays grey.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 4 + y / 4) % 2 == 0) light.At(x, y)[0] = 160;
  FilterNode node;
  node.id = row->id;
  FilterParam param;
  // The defaults must be set before the two lines below, because they write slots 2 and 4 as well.
  DefaultTransitionParams(&param);
  param.shortValues[4] = 2;
  // For 999 DrawEffectTransition reads slot 2 as the number of effect nodes to run on B, and 0
  // makes it use B unchanged. Elsewhere ReadValues reads the slot as the column count.
  param.shortValues[2] = 999 == row->id ? 0 : 4;
  node.paramList = &param;
  TransitionRequest request;
  request.a = PictureOfDib(a.data());
  request.b = PictureOfDib(b.data());
  request.output = PictureOfDib(out.data());
  // A frame part-way through; at 0 or 100 RunTransition would just copy A or B. The cut switches
  // at 50, so its icon shows A alone.
  request.percent = 40.0f;
  request.chain = &node;
  RunTransition(request);
  return out;
}

// Lists the parameter slots that apply to a transition: cells first, then border and softness,
// then centre. The slot numbers are those ReadValues uses, and the limits for cells and centre
// equal its clamps, so both places must change together. For example, 419 gives cells across,
// cells down, border width, border colour and softness. An empty list can mean an unknown id, but
// also a known one without settings, such as 72.
std::vector<EffectSlot> TransitionSheet(int id) {
  if (FindTransitionRow(id) == nullptr) return {};
  std::vector<EffectSlot> slots;
  // The drawing code of these ids does not read border or softness, so those slots are left out
  // for them.
  const bool blend = id == 72 || id == 691 || id == 693 || id == 1 || id == 971 || id == 999;
  // Ids that divide the frame into cells. 605 and 609 lie within 601..633 but draw random lines of
  // a fixed two pixels, so they are taken out.
  const bool across = id == 413 || id == 419 || (id >= 601 && id <= 633 && id != 605 && id != 609) || id == 912;
  // 405 has horizontal blinds, so it gets a row count without a column count.
  const bool down = id == 405 || across;
  const bool centred = (id >= 301 && id <= 306) || id == 661 || id == 665 || (id >= 376 && id <= 382) ||
                       (id >= 951 && id <= 954);
  // For 971 the same slot sets the largest mosaic block at four pixels per unit, so the default of
  // 4 lets blocks grow to 16 pixels.
  if (across || id == 971) slots.push_back({SlotKind::kShort, 2, 1, 64, 4, true, id == 971 ? "block" : "cells across"});
  if (down) slots.push_back({SlotKind::kShort, 3, 1, 64, 4, true, "cells down"});
  if (!blend) {
    // 32767 is the most a signed 16-bit slot can hold. ReadValues later cuts the width down to the
    // longer side of the picture.
    slots.push_back({SlotKind::kShort, 5, 0, 32767, 0, true, "border width"});
    slots.push_back({SlotKind::kLong, 0, 0, 0x00FFFFFF, 0x00FF00FF, false, "border colour"});
    slots.push_back({SlotKind::kShort, 8, 0, 32767, 0, true, "softness"});
  }
  if (centred) {
    // 50 is the middle of the picture, and values outside 0..100 place the centre beyond its
    // edges. The irises still cover the frame then, as BuildMap scales them by the farthest
    // corner.
    slots.push_back({SlotKind::kShort, 10, -400, 400, 50, true, "centre x %"});
    slots.push_back({SlotKind::kShort, 11, -400, 400, 50, true, "centre y %"});
  }
  return slots;
}
