#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/maker/fx/transitions.h"
#include "tests/platform/maker/fx/fx_fixtures.h"

namespace {

std::vector<std::string> Lines;
void Capture(const char* text, WORD) { Lines.emplace_back(text); }

int Wipe(int id, float percent, Dib& a, Dib& b, Dib& out, Chain* chain = nullptr,
         const BRL_CALLBACK_PROCS* procs = nullptr) {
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
