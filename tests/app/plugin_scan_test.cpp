#include "app/plugin_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "tests/support/temp_dir.h"

namespace {

// Resources of the modules of a test: {file name, type, index} -> bytes.
using Resources = std::map<std::tuple<std::string, std::string, int>, std::string>;

std::string Text(const std::string& s) { return std::string("\x01\x02", 2) + s + std::string(1, '\0'); }

class PluginScanTest : public ::testing::Test {
 protected:
  void TearDown() override { SetPluginResourceReader(nullptr); }
  std::vector<CFilterPlugin> Scan(const TempDir& dir, const Resources& resources, const std::vector<std::string>& files) {
    for (const std::string& f : files) dir.write(f, "module");
    SetPluginResourceReader([resources](const std::string& path, const std::string& type, int index) {
      const std::string name = path.substr(path.rfind('/') + 1);
      auto it = resources.find({name, type, index});
      return it == resources.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    });
    return ScanFilterPlugins(dir.path());
  }
  TempDir dir_;
};

TEST_F(PluginScanTest, EachIndexWithBothTextsMakesOneEntry) {
  struct Case {
    const char* name;
    Resources resources;
    std::vector<std::pair<std::string, WORD>> expected;  // menu name, index
  };
  const std::string longName(40, 'n');
  const Case cases[] = {
      {"stops at the first missing resource",
       {{{"a.8bf", "PiMI", 1}, Text("Blur")}, {{"a.8bf", "_8BFM", 1}, Text("Soften")}, {{"a.8bf", "PiMI", 2}, Text("Blur")}},
       {{"Soften", 1}}},
      {"an empty text skips its index",
       {{{"a.8bf", "PiMI", 1}, Text("Blur")},
        {{"a.8bf", "_8BFM", 1}, Text("")},
        {{"a.8bf", "PiMI", 2}, Text("Blur")},
        {{"a.8bf", "_8BFM", 2}, Text("Sharpen")}},
       {{"Sharpen", 2}}},
      {"nothing at index 1 ends the module", {{{"a.8bf", "PiMI", 2}, Text("Blur")}, {{"a.8bf", "_8BFM", 2}, Text("X")}}, {}},
      {"long texts keep 31 bytes", {{{"a.8bf", "PiMI", 1}, Text("Blur")}, {{"a.8bf", "_8BFM", 1}, Text(longName)}},
       {{std::string(31, 'n'), 1}}},
      {"a resource of two bytes is empty", {{{"a.8bf", "PiMI", 1}, "\x01\x02"}, {{"a.8bf", "_8BFM", 1}, Text("X")}}, {}},
      {"the extension is found in any case", {{{"B.8BF", "PiMI", 1}, Text("Art")}, {{"B.8BF", "_8BFM", 1}, Text("Oil")}},
       {{"Oil", 1}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> files;
    for (const auto& [key, bytes] : c.resources) files.push_back(std::get<0>(key));
    files.push_back("readme.txt");
    const std::vector<CFilterPlugin> found = Scan(dir, c.resources, files);
    ASSERT_EQ(found.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].menuName, c.expected[i].first) << c.name;
      EXPECT_EQ(found[i].resourceIndex, c.expected[i].second) << c.name;
      EXPECT_EQ(found[i].modulePath.substr(0, dir.path().size()), dir.path()) << c.name;
    }
  }
}

TEST_F(PluginScanTest, AFolderThatDoesNotExistGivesNone) {
  SetPluginResourceReader([](const std::string&, const std::string&, int) { return std::optional<std::string>("\1\2x"); });
  EXPECT_TRUE(ScanFilterPlugins(dir_.file("missing")).empty());
}

}  // namespace
