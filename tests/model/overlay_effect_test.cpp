/*
 * Runs HasOverlayEffect over short filter chains, from an empty one to one whose match is the last
 * node. Near misses such as 1511, 4000 and 4002 show that single ids count, not ranges.
 */
#include "model/overlay_effect.h"

#include <gtest/gtest.h>

#include <vector>

TEST(HasOverlayEffect, FindsAnOverlayIdAnywhereInTheChain) {
  struct Case {
    std::vector<std::int16_t> ids;
    int result;
  };
  const Case cases[] = {
      {{}, 0},
      {{1510}, 1},
      {{1500}, 1},
      {{4020}, 1},
      {{4001}, 1},
      {{9000}, 1},
      {{1511, 1520, 9999, 4000, 4002, 12}, 0},
      {{12, 1520, 4001}, 1},  // the last node
      {{9000, 12}, 1},
  };
  for (const Case& c : cases) {
    std::vector<FilterNode> nodes(c.ids.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].id = c.ids[i];
      // The vector has its final size already, so these pointers stay valid.
      nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    EXPECT_EQ(HasOverlayEffect(nodes.empty() ? nullptr : nodes.data()), c.result) << ::testing::PrintToString(c.ids);
  }
}
