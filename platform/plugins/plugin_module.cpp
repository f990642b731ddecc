/*
 * Reads filter names out of a plug-in file without running it, and loads the file when its code is
 * needed. For names, ResourceSection walks the ELF section table to one section's bytes,
 * ReadModuleResource searches these for an entry, and ResourceText cuts out the string.
 * PluginModule is independent of that path: it holds a dlopen handle from which Entry looks up
 * functions.
 */
#include "platform/plugins/plugin_module.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <fstream>

namespace {

// Reads bytes [offset, offset + n) of an open file; false when any lies past its end.
bool ReadAt(std::ifstream& in, std::uint64_t fileSize, std::uint64_t offset, std::size_t n, void* out) {
  // Comparing with the space left avoids a sum that could wrap: in a 100-byte file, offset 90
  // leaves 10, so n = 20 is refused.
  if (offset > fileSize || n > fileSize - offset) return false;
  // A failure left by an earlier read would make the seek and the read below fail too.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

// Built byte by byte, so neither host byte order nor alignment matters: 34 12 gives 0x1234.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t U64(const std::uint8_t* p) { return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32); }

constexpr std::size_t kElfHeaderBytes = 64;
constexpr std::size_t kSectionHeaderBytes = 64;
constexpr std::uint32_t kSectionNoBits = 8;
constexpr char kSectionName[] = ".qnfx";

struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

bool ReadSection(std::ifstream& in, std::uint64_t fileSize, std::uint64_t table, std::uint32_t index, Section* s) {
  std::uint8_t h[kSectionHeaderBytes];
  if (!ReadAt(in, fileSize, table + static_cast<std::uint64_t>(index) * kSectionHeaderBytes, sizeof h, h)) return false;
  s->name = U32(h);
  s->type = U32(h + 4);
  s->offset = U64(h + 0x18);
  s->size = U64(h + 0x20);
  return true;
}

// The bytes of the module's ".qnfx" section.
std::optional<std::vector<std::uint8_t>> ResourceSection(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return std::nullopt;
  const auto fileSize = static_cast<std::uint64_t>(end);
  std::uint8_t e[kElfHeaderBytes];
  if (!ReadAt(in, fileSize, 0, sizeof e, e)) return std::nullopt;
  if (std::memcmp(e, "\x7f" "ELF", 4) != 0 || e[4] != 2 /* 64-bit */ || e[5] != 1 /* little-endian */)
    return std::nullopt;
  // ELF64 header fields: section table offset, size of one table entry, number of entries, and
  // index of the section that holds the section names.
  const std::uint64_t table = U64(e + 0x28);
  const std::uint16_t entrySize = U16(e + 0x3A);
  const std::uint16_t count = U16(e + 0x3C);
  const std::uint16_t namesIndex = U16(e + 0x3E);
  if (table == 0 || entrySize != kSectionHeaderBytes || count == 0 || namesIndex >= count) return std::nullopt;
  // The whole table must lie inside the file: 10 sections need 640 bytes from its start.
  if (table > fileSize || static_cast<std::uint64_t>(count) * kSectionHeaderBytes > fileSize - table)
    return std::nullopt;
  Section names;
  if (!ReadSection(in, fileSize, table, namesIndex, &names) || names.type == kSectionNoBits) return std::nullopt;
  if (names.offset > fileSize || names.size > fileSize - names.offset) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    Section s;
    if (!ReadSection(in, fileSize, table, i, &s)) return std::nullopt;
    // The compared size, 6, includes the closing zero, so a longer name with the same start does
    // not match. A name with fewer than 6 bytes left in the table is skipped, not treated as
    // damage.
    if (s.name >= names.size || names.size - s.name < sizeof kSectionName) continue;
    char name[sizeof kSectionName];
    if (!ReadAt(in, fileSize, names.offset + s.name, sizeof name, name)) return std::nullopt;
    if (std::memcmp(name, kSectionName, sizeof name) != 0) continue;
    // Checked before the buffer is allocated, so a damaged size cannot ask for a huge one.
    if (s.type == kSectionNoBits || s.size > kMaxResourceSectionBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.size));
    if (!ReadAt(in, fileSize, s.offset, bytes.size(), bytes.data())) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadModuleResource(const std::string& path, const std::string& type,
                                                            int number) {
  // At most 7 characters, which leaves room for a zero in the entry's 8-byte field.
  if (type.empty() || type.size() >= sizeof(QnfxResourceEntry::type)) return std::nullopt;
  const auto section = ResourceSection(path);
  if (!section) return std::nullopt;
  const std::vector<std::uint8_t>& s = *section;
  constexpr std::size_t entryBytes = sizeof(QnfxResourceEntry);
  constexpr std::size_t magicBytes = sizeof(QnfxResourceEntry::magic);
  // Entries are found by their magic: a compiler may pad between them.
  std::size_t at = 0;
  while (at + entryBytes <= s.size()) {
    if (std::memcmp(s.data() + at, QNFX_RESOURCE_MAGIC, magicBytes) != 0) {
      // Moves on a single byte, so padding of any length is crossed.
      ++at;
      continue;
    }
    QnfxResourceEntry entry;
    // Copied out because the entry may start at an address unsuited to the struct.
    std::memcpy(&entry, s.data() + at, entryBytes);
    at += entryBytes;
    // The extra byte ends the string even when all 8 bytes of the field are used.
    char entryType[sizeof entry.type + 1] = {};
    std::memcpy(entryType, entry.type, sizeof entry.type);
    if (type != entryType || entry.number != number) continue;
    const std::size_t size = entry.size;
    // The upper limit, 2 + 64 = 66, keeps the copy inside this entry. A matching entry with a bad
    // size ends the search.
    if (size < 2 || size > sizeof entry.head + sizeof entry.text) return std::nullopt;
    std::vector<std::uint8_t> resource(size);
    // The position is already past the entry, hence the step back to its start.
    std::memcpy(resource.data(), s.data() + (at - entryBytes) + offsetof(QnfxResourceEntry, head), size);
    return resource;
  }
  return std::nullopt;
}

// For "Blur" the resource has 7 bytes: the scan runs from 2 to the zero at 6, giving 4 characters.
std::string ResourceText(const std::vector<std::uint8_t>& resource) {
  if (resource.size() <= 2) return {};
  std::size_t n = 2;
  while (n < resource.size() && resource[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(resource.data()) + 2, n - 2);
}

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, std::string* error) {
  // Clears an older message, so the one read after a failure belongs to this load.
  dlerror();
  // RTLD_NOW resolves the module's functions at once, so a missing one fails the load, not a later
  // call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    if (error != nullptr) *error = message != nullptr ? message : ("cannot load " + path);
    return nullptr;
  }
  return std::unique_ptr<PluginModule>(new PluginModule(handle, path));
}

// Pointers obtained from Entry must not be called after this.
PluginModule::~PluginModule() { ::dlclose(handle_); }

QnfxEntryPoint PluginModule::Entry(int index, std::string* error) const {
  const std::string name = "ENTRYPOINT" + std::to_string(index);
  dlerror();
  void* symbol = ::dlsym(handle_, name.c_str());
  if (symbol == nullptr) {
    const char* message = dlerror();
    if (error != nullptr) *error = message != nullptr ? message : (name + " not found in " + path_);
    return nullptr;
  }
  QnfxEntryPoint entry;
  static_assert(sizeof entry == sizeof symbol);
  // Copies the bits of the object pointer into a function pointer; the assertion above ensures
  // equal sizes.
  std::memcpy(&entry, &symbol, sizeof entry);
  return entry;
}
