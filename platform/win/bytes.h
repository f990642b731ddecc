// Bounds-checked little-endian reading and writing of byte buffers. Every read checks that the
// bytes are there; a failed read leaves the reader failed and yields zeros, so a caller checks ok()
// once after a run of reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteReader {
 public:
  ByteReader(const void* data, std::size_t size) : p_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  explicit ByteReader(const std::vector<std::uint8_t>& v) : ByteReader(v.data(), v.size()) {}

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
  // Moves to an absolute position; past the end fails the reader.
  bool seek(std::size_t pos) {
    if (!ok_ || pos > size_) return ok_ = false;
    pos_ = pos;
    return true;
  }
  bool skip(std::size_t n) {
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    pos_ += n;
    return true;
  }
  bool bytes(void* out, std::size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      if (out != nullptr && n > 0) std::memset(out, 0, n);
      return false;
    }
    if (n > 0) std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  std::uint64_t u64() { return le(8); }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  // n bytes as a string, cut at the first zero byte.
  std::string text(std::size_t n) {
    std::string s(n, '\0');
    bytes(s.data(), n);
    s.resize(std::strlen(s.c_str()));
    return s;
  }

 private:
  std::uint64_t le(int n) {
    std::uint8_t b[8] = {};
    if (!bytes(b, static_cast<std::size_t>(n))) return 0;
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
  const std::uint8_t* p_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  const std::vector<std::uint8_t>& data() const { return buf_; }
  std::vector<std::uint8_t>& data() { return buf_; }
  std::size_t size() const { return buf_.size(); }
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  void zeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }
  void u8(std::uint8_t v) { buf_.push_back(v); }
  void u16(std::uint16_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  // A fixed-width text field: the text cut to n - 1 bytes, zero-filled to n.
  void text(const std::string& s, std::size_t n) {
    if (n == 0) return;
    const std::size_t len = s.size() < n - 1 ? s.size() : n - 1;
    bytes(s.data(), len);
    zeros(n - len);
  }
  // Overwrites 4 bytes at pos (for sizes patched after the fact).
  void patch_u32(std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buf_.at(pos + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
  }

 private:
  void le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> buf_;
};
