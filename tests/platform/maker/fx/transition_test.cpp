/*
 * Draws transitions through WIPEFXSHELL on tiny pictures and compares the output with values
 * worked out by hand, or with rules that hold across the table from TransitionRows. Wipe is the
 * shared way in: it takes a caller's chain or builds one with a default record. AddTransition
 * makes chains whose begin and end records a test can then alter, and ShowsB turns an output into
 * rows of letters. Log lines reach the shared Lines vector through the hook, so a test that counts
 * them clears it, installs Capture and removes the hook at its end.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "platform/maker/fx/transitions.h"
#include "tests/platform/maker/fx/fx_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> Lines;
void Capture(const char* text, WORD) { Lines.emplace_back(text); }

int Wipe(int id, float percent, Dib& a, Dib& b, Dib& out, Chain* chain = nullptr,
         const BRL_CALLBACK_PROCS* procs = nullptr) {
  // Declared outside the if because chain points to it until WIPEFXSHELL returns.
  Chain local;
  if (chain == nullptr) {
    chain = &local;
    FilterNode* n = local.add(id, false);
    FilterParam* p = local.record(n);
    DefaultTransitionParams(p);
  }
  return WIPEFXSHELL(0, static_cast<short>(id), percent, a.data(), b.data(), out.data(), nullptr, nullptr,
                     chain->head(), 0.0f, 1000, 25, procs);
}

TEST(Transitions, CrossDissolveAtHalfWeighsBothEqually) {
  Dib a(3, 2), b(3, 2), out(3, 2);
  a.fill(10, 100, 201);
  b.fill(30, 0, 255);
  ASSERT_EQ(0, Wipe(72, 50.0f, a, b, out));
  // 50 % gives each picture a weight of 64 out of 128: red is (640 + 1920) >> 7 = 20, green 50 and
  // blue 228. Pixels are stored blue first, so red is byte 2.
  EXPECT_EQ((64 * 10 + 64 * 30) >> 7, out.at(0, 0)[2]);
  EXPECT_EQ((64 * 100) >> 7, out.at(0, 0)[1]);
  EXPECT_EQ((64 * 201 + 64 * 255) >> 7, out.at(0, 0)[0]);
}

TEST(Transitions, ResultsOfOddFirstNodes) {
  Lines.clear();
  SetEffectLogHook(Capture);
  ResetEffectLog();
  Dib a(3, 2), b(3, 2), out(3, 2);
  a.fillGrey(0);
  b.fillGrey(128);
  // An id without a row: a dissolve, result 0, logged once.
  EXPECT_EQ(0, Wipe(500, 50.0f, a, b, out));
  EXPECT_EQ(64, out.at(1, 1)[0]);
  EXPECT_EQ(0, Wipe(500, 50.0f, a, b, out));
  EXPECT_EQ(1u, Lines.size());
  // An effect code first: a dissolve, result 1.
  EXPECT_EQ(1, Wipe(1305, 50.0f, a, b, out));
  EXPECT_EQ(64, out.at(1, 1)[0]);
  // The abort call.
  BRL_CALLBACK_PROCS procs;
  procs.abort = [](void*) { return 1; };
  EXPECT_EQ(-2, Wipe(72, 50.0f, a, b, out, nullptr, &procs));
  SetEffectLogHook(nullptr);
}

TEST(Transitions, DefaultsMatchTheNewRecord) {
  FilterParam p;
  FilterParamExtra extra;
  p.extra = &extra;
  DefaultTransitionParams(&p);
  const std::int16_t expected[14] = {1, 0, 4, 4, 0, 0, 16383, 16383, 0, 0, 50, 50, 1, 0};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(expected[i], p.shortValues[i]) << i;
  EXPECT_EQ(0x00FF00FFu, p.longValues[0]);
  EXPECT_EQ(0, extra.values[8]);
  EXPECT_EQ(100, extra.values[9]);
}

}  // namespace

namespace {

// A linear congruential generator whose unsigned arithmetic wraps by definition, so a seed gives
// the same picture on each run. Bits 16 to 23 are taken because the low bits of such a generator
// repeat after short periods.
void NoiseFill(Dib& d, unsigned seed) {
  unsigned s = seed;
  d.each([&](int, int, BYTE* p) {
    for (int c = 0; c < 3; ++c) {
      s = s * 1103515245u + 12345u;
      p[c] = static_cast<BYTE>(s >> 16);
    }
  });
}

// A node of the id with begin and end records.
FilterNode* AddTransition(Chain& chain, int id, int quality, int border, int softness) {
  FilterNode* n = chain.add(id, false);
  // Both records get the same values, so border and softness hold steady over the transition until
  // a test changes one record.
  for (int i = 0; i < 2; ++i) {
    FilterParam* p = chain.record(n);
    DefaultTransitionParams(p);
    p->shortValues[4] = static_cast<std::int16_t>(quality);
    p->shortValues[5] = static_cast<std::int16_t>(border);
    p->shortValues[8] = static_cast<std::int16_t>(softness);
  }
  return n;
}

TEST(Transitions, EveryRowIsExactAtBothEnds) {
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  ASSERT_EQ(85, count);
  Dib a(161, 121), b(161, 121), out(161, 121);
  NoiseFill(a, 3);
  NoiseFill(b, 4);
  for (int i = 0; i < count; ++i) {
    for (int quality : {0, 2}) {
      for (int style : {0, 1}) {
        SCOPED_TRACE(std::to_string(rows[i].id) + " quality " + std::to_string(quality) + " style " + std::to_string(style));
        Chain chain;
        // Style 0 has no edge effects, style 1 a border of 6 and a softness of 10; neither may
        // leave a trace at the two ends.
        AddTransition(chain, rows[i].id, quality, style * 6, style * 10);
        // Progress below 0 must count as 0, and further down progress above 100 as 100, byte for
        // byte.
        for (float percent : {0.0f, -5.0f}) {
          ASSERT_EQ(0, Wipe(rows[i].id, percent, a, b, out, &chain));
          ASSERT_EQ(a.pixels(), out.pixels());
        }
        for (float percent : {100.0f, 105.0f}) {
          ASSERT_EQ(0, Wipe(rows[i].id, percent, a, b, out, &chain));
          ASSERT_EQ(b.pixels(), out.pixels());
        }
        // Midway there is no reference picture to compare with, so the result code is the whole
        // check.
        ASSERT_EQ(0, Wipe(rows[i].id, 37.0f, a, b, out, &chain));
      }
    }
  }
}

// Tells for which ids each single byte must rise or hold as progress grows: 103 and 601 qualify,
// 531 and 951 do not. For the rest BlackToWhiteNeverFalls compares just the sum over the picture.
bool PerPixelMonotone(int id) {
  switch (id) {
    case 930: case 931: case 932: case 935: case 936: case 937: case 938: case 939: case 999:
      return false;
    default:
      return id < 501 || (id >= 601 && id <= 693) || id == 911 || id == 912 || id == 971;
  }
}

TEST(Transitions, BlackToWhiteNeverFalls) {
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  Dib a(24, 16), b(24, 16), out(24, 16);
  a.fillGrey(0);
  b.fillGrey(255);
  for (int i = 0; i < count; ++i) {
    const int id = rows[i].id;
    if (id == 999) continue;
    SCOPED_TRACE(id);
    Chain chain;
    // No border here: its default colour, 0x00FF00FF, would add brightness that comes from neither
    // picture.
    AddTransition(chain, id, 2, 0, 0);
    std::vector<BYTE> last(24 * 16 * 3, 0);
    long long lastSum = -1;
    for (int step = 0; step <= 100; ++step) {
      ASSERT_EQ(0, Wipe(id, static_cast<float>(step), a, b, out, &chain));
      const std::vector<BYTE> now = out.pixels();
      long long sum = 0;
      for (BYTE v : now) sum += v;
      // With A at 0 and B at 255 the sum measures how much of B shows, from 0 up to 24 * 16 * 3 *
      // 255 = 293760. A fall between two steps means that B drew back.
      ASSERT_GE(sum, lastSum) << "at " << step;
      if (PerPixelMonotone(id)) {
        for (std::size_t k = 0; k < now.size(); ++k) ASSERT_GE(now[k], last[k]) << "at " << step << " byte " << k;
      }
      lastSum = sum;
      last = now;
    }
  }
}

// Which display pixels of the output show B (A black, B white).
std::vector<std::string> ShowsB(int id, float percent, int w, int h, int columns = 4, int rows = 4) {
  Dib a(w, h), b(w, h), out(w, h);
  a.fillGrey(0);
  b.fillGrey(255);
  Chain chain;
  FilterNode* n = AddTransition(chain, id, 2, 0, 0);
  for (FilterParam* p = n->paramList; p != nullptr; p = p->next) {
    p->shortValues[2] = static_cast<std::int16_t>(columns);
    p->shortValues[3] = static_cast<std::int16_t>(rows);
  }
  // A fatal ASSERT returns without a value, so it cannot be used in a function that returns one.
  EXPECT_EQ(0, Wipe(id, percent, a, b, out, &chain));
  std::vector<std::string> picture;
  for (int y = 0; y < h; ++y) {
    std::string line;
    for (int x = 0; x < w; ++x) line += out.at(x, y)[0] == 255 ? 'B' : (out.at(x, y)[0] == 0 ? 'A' : '+');
    picture.push_back(line);
  }
  return picture;
}

TEST(Transitions, HandComputedShapes) {
  // Half of 8 columns is 4, filled from the left; in the next case a quarter of 8 rows is 2,
  // filled from the top.
  EXPECT_EQ((std::vector<std::string>{"BBBBAAAA", "BBBBAAAA"}), ShowsB(103, 50.0f, 8, 2));
  EXPECT_EQ((std::vector<std::string>{"BB", "BB", "AA", "AA", "AA", "AA", "AA", "AA"}), ShowsB(115, 25.0f, 2, 8));
  EXPECT_EQ((std::vector<std::string>{"AAAABBBB", "AAAABBBB", "AAAABBBB", "AAAABBBB",
                                      "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA"}), ShowsB(376, 25.0f, 8, 8));
  // The 4 rows make bands 2 pixels high, and at 50 % each band shows B in its upper pixel row.
  EXPECT_EQ((std::vector<std::string>{"BBBBBBBB", "AAAAAAAA", "BBBBBBBB", "AAAAAAAA",
                                      "BBBBBBBB", "AAAAAAAA", "BBBBBBBB", "AAAAAAAA"}), ShowsB(405, 50.0f, 8, 8));
  EXPECT_EQ((std::vector<std::string>{"BBAAAAAA", "BBAAAAAA"}), ShowsB(531, 25.0f, 8, 2));
  // Circle Open at 50 %: pixels nearer the centre than half the distance to a corner.
  const auto circle = ShowsB(301, 50.0f, 10, 10);
  // The centre is (5, 5) and a corner is 7.07 away, so the radius is 3.54. Measured from pixel
  // centres, [4][4] lies 0.71 away and [2][5] 2.55, both inside; [0][0] at 6.36 and [5][9] at 4.53
  // are outside. The first index is the row.
  EXPECT_EQ('B', circle[4][4]);
  EXPECT_EQ('B', circle[2][5]);
  EXPECT_EQ('A', circle[0][0]);
  EXPECT_EQ('A', circle[5][9]);
  // Zoom In at 50 %: B at half size about the centre.
  const auto zoom = ShowsB(951, 50.0f, 8, 8);
  EXPECT_EQ((std::vector<std::string>{"AAAAAAAA", "AAAAAAAA", "AABBBBAA", "AABBBBAA",
                                      "AABBBBAA", "AABBBBAA", "AAAAAAAA", "AAAAAAAA"}), zoom);
  // Random Blocks at 50 % of 4 x 4 cells: exactly 8 cells.
  const auto blocks = ShowsB(601, 50.0f, 8, 8);
  int cells = 0;
  // Each cell is 2 by 2 pixels, so its upper left pixel stands for it. Which cells are filled is
  // left open; half of the 16 must be.
  for (int r = 0; r < 4; ++r) for (int c = 0; c < 4; ++c) cells += blocks[2 * r][2 * c] == 'B';
  EXPECT_EQ(8, cells);
}

TEST(Transitions, PushRightAtAQuarter) {
  Dib a(8, 1), b(8, 1), out(8, 1);
  a.each([](int x, int, BYTE* p) { p[0] = p[1] = p[2] = static_cast<BYTE>(x); });
  b.each([](int x, int, BYTE* p) { p[0] = p[1] = p[2] = static_cast<BYTE>(100 + x); });
  // A quarter of 8 columns is a shift of 2: the last two columns of B, 106 and 107, enter at the
  // left, and columns 6 and 7 of A leave at the right.
  ASSERT_EQ(0, Wipe(501, 25.0f, a, b, out));
  std::vector<int> got;
  out.each([&](int, int, BYTE* p) { got.push_back(p[0]); });
  EXPECT_EQ((std::vector<int>{106, 107, 0, 1, 2, 3, 4, 5}), got);
}

TEST(Transitions, BlendsAndCut) {
  Dib a(2, 1), b(2, 1), out(2, 1);
  a.fillGrey(200);
  b.fillGrey(100);
  ASSERT_EQ(0, Wipe(1, 49.0f, a, b, out));
  EXPECT_EQ(200, out.at(0, 0)[0]);
  ASSERT_EQ(0, Wipe(1, 50.0f, a, b, out));
  EXPECT_EQ(100, out.at(0, 0)[0]);
  // Halfway, neither picture shows: 691 has gone to black and 693 to white, whatever the greys 200
  // and 100 would blend to.
  ASSERT_EQ(0, Wipe(691, 50.0f, a, b, out));
  EXPECT_EQ(0, out.at(0, 0)[0]);
  ASSERT_EQ(0, Wipe(693, 50.0f, a, b, out));
  EXPECT_EQ(255, out.at(0, 0)[0]);
}

TEST(Transitions, DitherDissolveFollowsTheProgress) {
  Dib a(200, 200), b(200, 200), out(200, 200);
  a.fillGrey(0);
  b.fillGrey(255);
  for (int tenth = 1; tenth < 10; ++tenth) {
    ASSERT_EQ(0, Wipe(71, static_cast<float>(tenth * 10), a, b, out));
    int shown = 0;
    out.each([&](int, int, BYTE* p) { shown += p[0] == 255; });
    // A tenth of the 40000 pixels is 4000; the tolerance of 400 is 1 % of the picture, since a
    // dither pattern meets the share only roughly.
    EXPECT_NEAR(tenth * 4000, shown, 400) << tenth;
  }
}

TEST(Transitions, BorderGoesFromBeginToEnd) {
  Dib a(40, 1), b(40, 1), out(40, 1);
  a.fillGrey(0);
  b.fillGrey(255);
  Chain chain;
  FilterNode* n = AddTransition(chain, 103, 2, 0, 0);
  // The end record asks for 8 and the begin record for 0, so at 50 % the border is 4 pixels wide.
  n->paramList->next->shortValues[5] = 8;
  // Set in the begin record alone. The count below requires blue to be 0, so the colour must come
  // from here and not be mixed with the end record's default.
  n->paramList->longValues[0] = 0x000000FF;  // red border
  ASSERT_EQ(0, Wipe(103, 50.0f, a, b, out, &chain));
  int border = 0;
  out.each([&](int, int, BYTE* p) { border += p[2] == 255 && p[0] == 0; });
  EXPECT_EQ(4, border);
  // Softness widens the edge.
  Chain soft;
  AddTransition(soft, 103, 2, 0, 10);
  ASSERT_EQ(0, Wipe(103, 50.0f, a, b, out, &soft));
  int between = 0;
  out.each([&](int, int, BYTE* p) { between += p[0] != 0 && p[0] != 255; });
  EXPECT_GT(between, 4);
}

TEST(Transitions, CellsComeFromTheRecord) {
  const auto two = ShowsB(405, 50.0f, 4, 8, 4, 2);
  EXPECT_EQ((std::vector<std::string>{"BBBB", "BBBB", "AAAA", "AAAA", "BBBB", "BBBB", "AAAA", "AAAA"}), two);
}

TEST(Transitions, NamesAndIcons) {
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].id);
    const char* name = TransitionString(rows[i].nameString);
    const char* description = TransitionString(rows[i].descriptionString);
    ASSERT_NE(nullptr, name);
    ASSERT_NE(nullptr, description);
    EXPECT_TRUE(names.insert(name).second) << name;
    const std::vector<BYTE> icon = TransitionIcon(rows[i].icon);
    ASSERT_EQ(PackedDibBytes(kTransitionIconWidth, kTransitionIconHeight), icon.size());
  }
  EXPECT_TRUE(TransitionIcon(1).empty());
}

}  // namespace

namespace {

TEST(Transitions, PictureWipeGoesDarkFirstAndFallsBackWithoutAPicture) {
  TempDir dir;
  Dib picture(8, 2);
  // Dark parts of the picture change first, so at 25 % the black left half already shows B while
  // the white right half still shows A.
  picture.each([](int x, int, BYTE* p) { p[0] = p[1] = p[2] = x < 4 ? 0 : 255; });
  const IMGHANDLE image = ImgFromDib(picture.data(), picture.bytes().size());
  ASSERT_GE(image, 0);
  const std::string path = dir.file("wipe.bmp");
  ASSERT_EQ(0, ImgSave(image, path, kImgSaveBmpPlain));
  ImgFree(image);
  ResetEffectLog();
  Dib a(8, 2), b(8, 2), out(8, 2);
  a.fillGrey(0);
  b.fillGrey(255);
  Chain chain;
  FilterNode* n = AddTransition(chain, 911, 2, 0, 0);
  chain.bitmap(n, path);
  ASSERT_EQ(0, Wipe(911, 25.0f, a, b, out, &chain));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(x < 4 ? 255 : 0, out.at(x, 1)[0]) << x;

  // The curtain: at 50 % the picture covers the whole frame.
  Chain curtain;
  FilterNode* c = AddTransition(curtain, 913, 2, 0, 0);
  chain.bitmap(c, path);
  ASSERT_EQ(0, Wipe(913, 50.0f, a, b, out, &curtain));
  // The picture has the size of the frame, so no scaling stands between the two and the bytes can
  // be compared directly.
  EXPECT_EQ(picture.pixels(), out.pixels());

  Lines.clear();
  SetEffectLogHook(Capture);
  Chain missing;
  FilterNode* m = AddTransition(missing, 911, 2, 0, 0);
  missing.bitmap(m, dir.file("none.bmp"));
  ASSERT_EQ(0, Wipe(911, 50.0f, a, b, out, &missing));
  EXPECT_EQ((64 * 255) >> 7, out.at(0, 0)[0]);  // a dissolve
  ASSERT_EQ(0, Wipe(911, 60.0f, a, b, out, &missing));
  EXPECT_EQ(1u, Lines.size());
  SetEffectLogHook(nullptr);
}

}  // namespace

namespace {

TEST(Transitions, ABorderLinesTheEdgeOfAMovingB) {
  Dib a(16, 2), b(16, 2), out(16, 2);
  a.fillGrey(0);
  b.fillGrey(255);
  Chain chain;
  FilterNode* n = AddTransition(chain, 531, 2, 2, 0);  // slide in from the left
  n->paramList->longValues[0] = 0x000000FF;
  ASSERT_EQ(0, Wipe(531, 50.0f, a, b, out, &chain));
  std::string line;
  out.each([&](int, int y, BYTE* p) {
    if (y == 0) line += p[2] == 255 && p[0] == 0 ? 'r' : (p[0] == 255 ? 'B' : 'A');
  });
  // Halfway B covers 8 of 16 columns, and the border of 2 takes the last two of these at its
  // leading edge, columns 6 and 7.
  EXPECT_EQ("BBBBBBrrAAAAAAAA", line);
}

}  // namespace

namespace {

TEST(Transitions, ANodeWithoutParametersDrawsWithTheDefaults) {
  Dib a(8, 8), b(8, 8), withDefaults(8, 8), bare(8, 8);
  a.fillGrey(0);
  b.fillGrey(255);
  ASSERT_EQ(0, Wipe(405, 50.0f, a, b, withDefaults));
  Chain chain;
  chain.add(405, false);
  ASSERT_EQ(0, Wipe(405, 50.0f, a, b, bare, &chain));
  EXPECT_EQ(withDefaults.pixels(), bare.pixels());
}

}  // namespace

namespace {

TEST(Transitions, SheetsNameTheSlotsOfEachShapeWithTheNewRecordsDefaults) {
  FilterParam fresh;
  DefaultTransitionParams(&fresh);
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].id);
    for (const EffectSlot& slot : TransitionSheet(rows[i].id)) {
      const long long value = slot.kind == SlotKind::kShort ? fresh.shortValues[slot.slot] : fresh.longValues[slot.slot];
      // A sheet's fallback has to equal what DefaultTransitionParams writes and lie in its own
      // range, so a changed default must be changed in both places.
      EXPECT_EQ(value, slot.fallback) << slot.label;
      EXPECT_GE(value, slot.low);
      EXPECT_LE(value, slot.high);
    }
  }
  auto has = [](int id, int slot) {
    for (const EffectSlot& s : TransitionSheet(id)) if (s.kind == SlotKind::kShort && s.slot == slot) return true;
    return false;
  };
  // Horizontal bands need the row count in slot 3 but not the column count in slot 2, and the
  // dissolve 72 has no edge, so no border slot 5.
  EXPECT_TRUE(has(405, 3));
  EXPECT_FALSE(has(405, 2));
  EXPECT_TRUE(has(301, 10));
  EXPECT_FALSE(has(103, 10));
  EXPECT_FALSE(has(72, 5));
  EXPECT_TRUE(TransitionSheet(500).empty());
}

}  // namespace

namespace {

TEST(Transitions, ATurnedPageShowsItsBackAtHalfBrightness) {
  Dib a(40, 4), b(40, 4), out(40, 4);
  a.fillGrey(200);
  b.fillGrey(0);
  ASSERT_EQ(0, Wipe(930, 25.0f, a, b, out));
  EXPECT_EQ(200, out.at(5, 1)[0]);   // the page still flat
  EXPECT_LE(out.at(25, 1)[0], 100);  // the turned part: its back, mirrored, at half brightness
  EXPECT_GT(out.at(25, 1)[0], 40);
  EXPECT_EQ(0, out.at(35, 1)[0]);    // B beneath where the page has gone
}

}  // namespace

namespace {

TEST(Transitions, WithoutAChainTheIdArgumentNamesTheShape) {
  Dib a(8, 2), b(8, 2), out(8, 2);
  a.fillGrey(0);
  b.fillGrey(255);
  // The chain argument is null, so 103 has to come from the id argument. At 50 % the left 4 of 8
  // columns show B.
  ASSERT_EQ(0, WIPEFXSHELL(0, 103, 50.0f, a.data(), b.data(), out.data(), nullptr, nullptr, nullptr, 0.0f, 1000, 25,
                           nullptr));
  EXPECT_EQ(255, out.at(0, 0)[0]);
  // A still untouched at the right rules out the fallback dissolve, which would give 127
  // everywhere.
  EXPECT_EQ(0, out.at(7, 0)[0]);
}

}  // namespace

namespace {

TEST(Transitions, HostileRecordsStayInsideThePicture) {
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  Dib a(21, 13), b(21, 13), out(21, 13);
  NoiseFill(a, 5);
  NoiseFill(b, 6);
  for (int i = 0; i < count; ++i) {
    for (std::int16_t v : {std::int16_t{0}, std::int16_t{30000}, std::int16_t{-30000}}) {
      SCOPED_TRACE(std::to_string(rows[i].id) + " with " + std::to_string(v));
      Chain chain;
      FilterNode* n = chain.add(rows[i].id, false);
      FilterParam* p = chain.record(n);  // no second record
      DefaultTransitionParams(p);
      // Slots 2 and 3 are cell counts, so 0 asks for no cells at all, and 30000 for far more cells
      // than the 21 by 13 pixels can show.
      for (int slot : {2, 3, 5, 8, 10, 11}) p->shortValues[slot] = v;
      p->shortValues[4] = 2;
      const int r = Wipe(rows[i].id, 37.0f, a, b, out, &chain);
      EXPECT_TRUE(r == 0 || r == -1);
    }
  }
}

}  // namespace
