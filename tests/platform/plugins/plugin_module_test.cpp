/*
 * Checks two ways of getting at a plugin file: reading a named, numbered resource straight from
 * the bytes on disk, and loading the module to look up its entry points. The resource tests build
 * small module files in memory, write them to a temporary folder and read them back, either whole
 * or damaged at chosen offsets. The loader tests run against built test plugins.
 */
#include "platform/plugins/plugin_module.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "tests/support/module_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(ModuleResource, ReadsEachResourceOfAWrittenModule) {
  const std::string forty(40, 'x');
  struct Case {
    const char* label;
    std::vector<ModuleResource> resources;
    std::size_t padding;
    std::string type;
    int number;
    bool found;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"category", FilterNames(1, "Blurs", "Soft Blur"), 0, "PiMI", 1, true, "Blurs"},
      {"menu name", FilterNames(1, "Blurs", "Soft Blur"), 0, "_8BFM", 1, true, "Soft Blur"},
      {"second index", {{"PiMI", 1, "A"}, {"_8BFM", 1, "B"}, {"_8BFM", 7, "Seven"}}, 0, "_8BFM", 7, true, "Seven"},
      {"padded entries", {{"PiMI", 1, "A"}, {"_8BFM", 1, "Padded"}}, 13, "_8BFM", 1, true, "Padded"},
      {"missing menu name", {{"PiMI", 2, "Only"}}, 0, "_8BFM", 2, false, ""},
      {"other index", FilterNames(1, "A", "B"), 0, "PiMI", 2, false, ""},
      {"empty text", FilterNames(4, "", ""), 0, "_8BFM", 4, true, ""},
      {"40-byte text", FilterNames(5, "C", forty), 0, "_8BFM", 5, true, forty},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write("m.8bf", ModuleFileBytes(c.resources, c.padding));
    const auto r = ReadModuleResource(path, c.type, c.number);
    ASSERT_EQ(r.has_value(), c.found);
    if (!c.found) continue;
    // The stored form is two zero bytes, the text and a closing zero, so "Blurs" takes 8 bytes.
    // ResourceText strips both ends again.
    EXPECT_EQ(Bytes(*r), std::string(2, '\0') + c.text + std::string(1, '\0'));
    EXPECT_EQ(ResourceText(*r), c.text);
  }
}

TEST(ModuleResource, ReadsABuiltPluginWithoutLoadingIt) {
  TempDir dir;
  const std::string marker = dir.file("loaded");
  // The variable must be set before the files are touched, because the check at the end relies on
  // the marker file not having appeared.
  ScopedEnv env("QNFX_TEST_MARKER_FILE", marker);
  for (const char* path : {QNFX_TEST_FILTERS, QNFX_TEST_FILTERS_MARKER}) {
    SCOPED_TRACE(path);
    const auto menu = ReadModuleResource(path, "_8BFM", 2);
    const auto category = ReadModuleResource(path, "PiMI", 3);
    ASSERT_TRUE(menu && category);
    EXPECT_EQ(ResourceText(*menu), "Per Plane");
    EXPECT_EQ(ResourceText(*category), "test filters");
    EXPECT_FALSE(ReadModuleResource(path, "_8BFM", 4));
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ModuleResource, DamagedFilesGiveNoResource) {
  const std::string good = ModuleFileBytes(FilterNames(1, "Cat", "Name"));
  // Overwrites as many bytes as it is given, so the file keeps its length and every other offset
  // stays valid.
  auto patched = [&](std::size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // An offset 100 bytes beyond the file, stored as 8 bytes with the lowest first, as a
  // little-endian 64-bit ELF file holds it.
  const std::uint64_t past = good.size() + 100;
  std::string pastBytes(8, '\0');
  for (int i = 0; i < 8; ++i) pastBytes[static_cast<std::size_t>(i)] = static_cast<char>((past >> (8 * i)) & 0xFF);
  // The section table begins after the section bytes and the names, rounded up to 8.
  const std::size_t table = good.size() - 3 * 64;
  struct Case {
    const char* label;
    std::string bytes;
  };
  // In the ELF header, 0x28 holds the offset of the section table and 0x3E the index of the
  // section with the names; 9 is out of range because there are three headers of 64 bytes. At
  // table + 64 stands the second header, which starts with its name offset and has its file offset
  // at 0x18.
  const std::vector<Case> cases = {
      {"not ELF", patched(0, "MZ")},
      {"32-bit", patched(4, std::string(1, '\1'))},
      {"big-endian", patched(5, std::string(1, '\2'))},
      {"table past the end", patched(0x28, pastBytes)},
      {"names index out of range", patched(0x3E, std::string("\x09\0", 2))},
      {"section name past the names", patched(table + 64, std::string("\xff\0\0\0", 4))},
      {"section past the end", patched(table + 64 + 0x18, pastBytes)},
      {"oversized entry size", patched(64 + sizeof(QnfxResourceEntry) + offsetof(QnfxResourceEntry, size), std::string("\xff\0", 2))},
      {"empty file", std::string()},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write("bad.8bf", c.bytes);
    EXPECT_FALSE(ReadModuleResource(path, "_8BFM", 1));
  }
  EXPECT_FALSE(ReadModuleResource(dir.file("missing.8bf"), "_8BFM", 1));
  // The section table is the last thing in the file, so even a cut of one byte takes away part of
  // it.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::string path = dir.write("cut.8bf", good.substr(0, n));
    EXPECT_FALSE(ReadModuleResource(path, "_8BFM", 1)) << "cut at " << n;
  }
}

TEST(PluginModule, LoadsEntriesAndReportsTheLoader) {
  std::string error;
  auto module = PluginModule::Load(QNFX_TEST_FILTERS, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_NE(module->Entry(1, &error), nullptr);
  EXPECT_EQ(module->Entry(9, &error), nullptr);
  // The error has to name the entry point that was looked up.
  EXPECT_NE(error.find("ENTRYPOINT9"), std::string::npos) << error;
  TempDir dir;
  error.clear();
  EXPECT_EQ(PluginModule::Load(dir.write("windows.8bf", "MZ\x90"), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
