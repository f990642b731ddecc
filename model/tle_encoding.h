// The field encoding of timeline files: fixed-width lines ended by CR LF, numbers formatted in the
// C locale into space-filled fields, and a bounds-checked cursor that reads a whole file held in
// memory. Writers stop at the first failed write and never write past a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/win_types.h"

// Line sizes.
constexpr std::size_t kKeyLineBytes = 66;
constexpr std::size_t kKeyFieldBytes = 64;
constexpr std::size_t kIntFieldBytes = 8;
constexpr std::size_t kLongFieldBytes = 16;
constexpr std::size_t kFloatFieldBytes = 32;
constexpr std::size_t kIntLineBytes = kIntFieldBytes + 2;
constexpr std::size_t kLongLineBytes = kLongFieldBytes + 2;
constexpr std::size_t kFloatLineBytes = kFloatFieldBytes + 2;
constexpr std::size_t kBlankLineBytes = 258;
constexpr std::size_t kLineEndBytes = 2;

// Where the bytes of a file go. Write is all or nothing for its count; Flush hands on what a
// writer still holds.
class TleWriter {
 public:
  virtual ~TleWriter() = default;
  virtual bool Write(const void* data, std::size_t count) = 0;
  virtual bool Flush() { return true; }
};

// Writes to an open file handle, gathering the small lines into larger writes. Once a write to
// the file has failed, every later Write and Flush fails.
class TleFileWriter : public TleWriter {
 public:
  explicit TleFileWriter(HFILE file) : file_(file) {}
  bool Write(const void* data, std::size_t count) override;
  bool Flush() override;

 private:
  HFILE file_;
  std::string pending_;
  bool failed_ = false;
};

// Collects the bytes in memory.
class TleStringWriter : public TleWriter {
 public:
  bool Write(const void* data, std::size_t count) override {
    bytes.append(static_cast<const char*>(data), count);
    return true;
  }
  std::string bytes;
};

// Fields: the value's text, its terminating zero, then spaces to the field's width. False when
// the text and its zero do not fit (the field is then all spaces).
bool FormatIntField(char* field, std::size_t width, std::int16_t value);
bool FormatLongField(char* field, std::size_t width, std::uint32_t value);
bool FormatFloatField(char* field, std::size_t width, float value);

// Packed slots of effect records: the value, CR, LF and a zero byte, then spaces. 1, or 0 when
// the value does not fit its slot (10, 18 and 34 bytes).
int FormatIntLine(char* slot, std::int16_t value);
int FormatLongLine(char* slot, std::uint32_t value);
int FormatFloatLine(char* slot, float value);
// n bytes of the field, then CR LF: n + 2 bytes into destination.
void CopyFieldLine(char* destination, const char* field, std::size_t n);

int WriteBytes(TleWriter& w, const void* data, std::size_t count);
// A key line: the key, spaces to 64 bytes, CR, LF. 0 also for a key longer than 64 bytes.
int WriteKeyLine(TleWriter& w, std::string_view key);
int WriteIntLine(TleWriter& w, std::int16_t value);
// The unsigned 32-bit pattern: -1 is written as 4294967295.
int WriteLongLine(TleWriter& w, std::uint32_t value);
int WriteFloatLine(TleWriter& w, float value);
// A fixed text, CR, LF.
int WriteMarkLine(TleWriter& w, std::string_view text);
// A label directly followed by an int or long field, CR, LF.
int WriteLabelledIntLine(TleWriter& w, std::string_view label, std::int16_t value);
int WriteLabelledLongLine(TleWriter& w, std::string_view label, std::uint32_t value);
// An int line with the text's length, then (when not empty) the text, CR, LF. 0 for a text of
// more than 32767 bytes.
int WriteCountedText(TleWriter& w, std::string_view text);
int WriteBlankLine(TleWriter& w);

// The leading decimal number of a field (after any spaces); 0 when it has none. Digits beyond
// what 64 bits hold saturate.
long long LeadingNumber(const char* field, std::size_t width);

// A read position over the bytes of a whole file. Every step fails, without moving, when it
// would leave the bytes at either end.
class TleCursor {
 public:
  TleCursor(const void* data, std::size_t size) : data_(static_cast<const char*>(data)), size_(size) {}

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return size_ - position_; }
  const char* here() const { return data_ + position_; }

  bool Read(void* out, std::size_t count);
  bool Skip(std::size_t count);
  bool Back(std::size_t count);
  // Reads as many bytes as the text has and compares them; on a difference (or too few bytes
  // left) goes back and returns false.
  bool Match(std::string_view text);
  // Reads an 8-byte field and skips CR LF; the value as a signed 16-bit number.
  bool ReadIntLine(std::int16_t* value);
  bool ReadIntLine(std::uint16_t* value);
  // A 16-byte field as a 32-bit pattern ("4294967295" reads as -1).
  bool ReadLongLine(std::int32_t* value);
  bool ReadLongLine(std::uint32_t* value);
  // A 32-byte field; false also for a value that is not finite or whose text would not fit back.
  bool ReadFloatLine(float* value);
  // An optional key line: searches its 64-byte field for the key. Found: skips CR LF and returns
  // true. Not found: goes back over the field and returns false.
  bool ProbeKey(std::string_view key);
  // A counted text of at most maxBytes bytes; false for a negative or longer length.
  bool ReadCountedText(std::string* text, std::size_t maxBytes);

 private:
  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};
