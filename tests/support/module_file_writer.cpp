/*
 * Builds a small ELF file in memory: a 64-byte header, the resource entries as section .qnfx, the
 * section names, then a table of three section headers. The offsets are worked out front to back
 * first, because the header and the table both point at the other parts.
 */
#include "tests/support/module_file_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/plugins/qnfx_filter.h"

namespace {

// Writes v lowest byte first over bytes that exist already; the string is never made longer.
void Put(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string ModuleFileBytes(const std::vector<ModuleResource>& resources, std::size_t padding) {
  std::string section;
  for (const ModuleResource& r : resources) {
    QnfxResourceEntry e;
    // Zeroing first ends type and text with a zero byte, as both copies stop one short of the
    // field.
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.magic, QNFX_RESOURCE_MAGIC, sizeof e.magic);
    std::strncpy(e.type, r.type.c_str(), sizeof e.type - 1);
    e.number = static_cast<std::uint16_t>(r.number);
    const std::size_t n = std::min(r.text.size(), sizeof e.text - 1);
    std::memcpy(e.text, r.text.data(), n);
    // Counts the clipped text, its end zero and 2 more: "Blur" gives 7.
    e.size = static_cast<std::uint16_t>(2 + n + 1);
    section.append(reinterpret_cast<const char*>(&e), sizeof e);
    section.append(padding, '\0');
  }
  // The explicit length keeps the zero bytes. The names start at offsets 1 and 7, which the
  // section headers use.
  const std::string names = std::string("\0.qnfx\0.shstrtab\0", 17);
  const std::size_t sectionAt = 64;
  const std::size_t namesAt = sectionAt + section.size();
  std::size_t tableAt = namesAt + names.size();
  // Rounds up to a multiple of 8: 81 becomes 88.
  tableAt = (tableAt + 7) & ~static_cast<std::size_t>(7);
  std::string file(tableAt + 3 * 64, '\0');
  // The literal is split because E is a hex digit and would join the \x7f escape.
  std::memcpy(file.data(), "\x7f" "ELF", 4);
  file[4] = 2;  // 64-bit
  file[5] = 1;  // little-endian
  file[6] = 1;  // version
  Put(file, 0x10, 3, 2);   // shared object
  Put(file, 0x12, 62, 2);  // x86-64
  Put(file, 0x14, 1, 4);
  Put(file, 0x28, tableAt, 8);
  Put(file, 0x34, 64, 2);
  Put(file, 0x3A, 64, 2);
  Put(file, 0x3C, 3, 2);
  // The index of the section holding the names. Entry 0 stays all zero, as ELF requires.
  Put(file, 0x3E, 2, 2);
  file.replace(sectionAt, section.size(), section);
  file.replace(namesAt, names.size(), names);
  // Section 1: .qnfx (progbits), section 2: .shstrtab (strtab).
  const std::size_t s1 = tableAt + 64;
  Put(file, s1, 1, 4);
  Put(file, s1 + 4, 1, 4);
  Put(file, s1 + 0x18, sectionAt, 8);
  Put(file, s1 + 0x20, section.size(), 8);
  const std::size_t s2 = tableAt + 128;
  Put(file, s2, 7, 4);
  Put(file, s2 + 4, 3, 4);
  Put(file, s2 + 0x18, namesAt, 8);
  Put(file, s2 + 0x20, names.size(), 8);
  return file;
}

std::vector<ModuleResource> FilterNames(int number, const std::string& category, const std::string& menuName) {
  return {{"PiMI", number, category}, {"_8BFM", number, menuName}};
}
