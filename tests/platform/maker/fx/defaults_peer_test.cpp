// The transition engine starts records as the model does.
#include <gtest/gtest.h>

#include <cstring>

#include "model/effect_records.h"
#include "platform/maker/fx/transitions.h"

namespace {

TEST(TransitionDefaults, SameAsTheModelsNewRecord) {
  FilterParam model, engine;
  FilterParamExtra modelExtra, engineExtra;
  // Each record gets its own extra before it is filled, because the last check compares the
  // extras' values too.
  model.extra = &modelExtra;
  engine.extra = &engineExtra;
  ASSERT_EQ(1, InitTransitionParams(&model));
  DefaultTransitionParams(&engine);
  // Comparing bytes means that one differing slot, even one no transition reads, fails the test.
  EXPECT_EQ(0, std::memcmp(model.shortValues, engine.shortValues, sizeof model.shortValues));
  EXPECT_EQ(0, std::memcmp(model.longValues, engine.longValues, sizeof model.longValues));
  EXPECT_EQ(0, std::memcmp(modelExtra.values, engineExtra.values, sizeof modelExtra.values));
}

}  // namespace
