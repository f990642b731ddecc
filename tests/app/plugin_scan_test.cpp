/*
 * Checks the folder scan for filter plug-ins: small module files are written into a temporary
 * folder and the entries that come back are compared with a table. The table covers the pairing of
 * PiMI and _8BFM texts by index, the cut of long texts and the file extension. A second test
 * covers the decoding of one resource text and a folder that does not exist.
 */
#include "app/plugin_scan.h"

#include <gtest/gtest.h>

#include "tests/support/module_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PluginScanTest, EachIndexWithBothTextsMakesOneEntry) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<ModuleResource> resources;
    std::vector<std::pair<std::string, WORD>> expected;  // menu name, index
  };
  const std::string forty(40, 'n');
  const Case cases[] = {
      {"stops at the first missing resource", "a.8bf", {{"PiMI", 1, "Blur"}, {"_8BFM", 1, "Soften"}, {"PiMI", 2, "Blur"}},
       {{"Soften", 1}}},
      {"an empty text skips its index", "a.8bf",
       {{"PiMI", 1, "Blur"}, {"_8BFM", 1, ""}, {"PiMI", 2, "Blur"}, {"_8BFM", 2, "Sharpen"}}, {{"Sharpen", 2}}},
      {"nothing at index 1 ends the module", "a.8bf", {{"PiMI", 2, "Blur"}, {"_8BFM", 2, "X"}}, {}},
      {"long texts keep 31 bytes", "a.8bf", {{"PiMI", 1, "Blur"}, {"_8BFM", 1, forty}}, {{std::string(31, 'n'), 1}}},
      {"the extension is found in any case", "X.8BF", {{"PiMI", 1, "Art"}, {"_8BFM", 1, "Oil"}}, {{"Oil", 1}}},
      {"another extension is not looked at", "a.8bx", {{"PiMI", 1, "Art"}, {"_8BFM", 1, "Oil"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.write(c.file, ModuleFileBytes(c.resources));
    // Has the right extension but is no module, so the scan must pass over it without stopping or
    // adding an entry.
    dir.write("broken.8bf", "not a module");
    const std::vector<CFilterPlugin> found = ScanFilterPlugins(dir.path());
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].menuName, c.expected[i].first);
      EXPECT_EQ(found[i].resourceIndex, c.expected[i].second);
      EXPECT_EQ(found[i].modulePath, path);
    }
  }
}

TEST(PluginScanTest, ResourceTextsAndAMissingFolder) {
  EXPECT_EQ(PluginResourceText(std::string("\1\2", 2)), "");
  // Two leading bytes are dropped and the text ends at the first zero, so 1 2 A 0 B gives A.
  EXPECT_EQ(PluginResourceText(std::string("\1\2A\0B", 5)), "A");
  TempDir dir;
  EXPECT_TRUE(ScanFilterPlugins(dir.file("missing")).empty());
}

}  // namespace
