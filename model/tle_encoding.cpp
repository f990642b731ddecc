/*
 * Writes numbers and texts as lines of fixed width and reads them back from data in memory. A
 * number is put as text into a space-filled field and closed with a zero; it then goes out either
 * as a line, with CR LF after the full field, or as a packed slot, with CR LF right behind the
 * digits. The cursor steps by widths and does not look for line ends, so it reads both forms
 * alike. TleFileWriter gathers the output and passes it on in large pieces.
 */
#include "model/tle_encoding.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/win/files.h"

namespace {

constexpr char kLineEnd[2] = {'\r', '\n'};

// The text of a value into a space-filled field with room for its zero.
bool PutText(char* field, std::size_t width, const char* text, std::size_t length) {
  std::memset(field, ' ', width);
  // The zero needs a place too: a field of 8 takes at most 7 characters. A longer text leaves only
  // spaces.
  if (length + 1 > width) return false;
  std::memcpy(field, text, length);
  field[length] = '\0';
  return true;
}

// "%.3f" in the C locale, whatever the process's locale.
std::size_t FloatText(float value, char (&text)[64]) {
  const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 3);
  // Finite floats do not get here: the longest has a sign, 39 digits, the point and three
  // decimals, 44 characters in all.
  if (result.ec != std::errc()) return sizeof text;
  return static_cast<std::size_t>(result.ptr - text);
}

// Value, CR, LF and the zero into a space-filled slot.
int PutSlot(char* slot, std::size_t width, const char* text, std::size_t length) {
  std::memset(slot, ' ', width);
  // The three extra bytes are CR, LF and the zero. The value 5 becomes the digit, these three, and
  // spaces up to the width.
  if (length + 3 > width) return 0;
  std::memcpy(slot, text, length);
  slot[length] = '\r';
  slot[length + 1] = '\n';
  slot[length + 2] = '\0';
  return 1;
}

template <typename T>
std::size_t IntegerText(T value, char (&text)[32]) {
  // The result needs no check, since the longest texts, -32768 and 4294967295, are far shorter
  // than the buffer.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return static_cast<std::size_t>(result.ptr - text);
}

int WriteField(TleWriter& w, const char* field, std::size_t width) {
  return w.Write(field, width) && w.Write(kLineEnd, 1) && w.Write(kLineEnd + 1, 1) ? 1 : 0;
}

int WriteLabelled(TleWriter& w, std::string_view label, const char* field, std::size_t width) {
  char line[kFloatLineBytes];
  CopyFieldLine(line, field, width);
  return WriteBytes(w, label.data(), label.size()) && WriteBytes(w, line, width + kLineEndBytes);
}

}  // namespace

bool TleFileWriter::Write(const void* data, std::size_t count) {
  constexpr std::size_t kPiece = 65536;
  // A failure is final: later calls write nothing and report it again.
  if (failed_) return false;
  pending_.append(static_cast<const char*>(data), count);
  // True may only mean that the bytes were gathered. What stays below the piece size waits for a
  // call of Flush.
  return pending_.size() < kPiece || Flush();
}

bool TleFileWriter::Flush() {
  if (failed_) return false;
  if (!pending_.empty()) {
    const long n = static_cast<long>(pending_.size());
    // A write that takes fewer bytes than asked counts as failed, as on a full disk.
    failed_ = _hwrite(file_, pending_.data(), n) != n;
    pending_.clear();
  }
  return !failed_;
}

bool FormatIntField(char* field, std::size_t width, std::int16_t value) {
  char text[32];
  return PutText(field, width, text, IntegerText(value, text));
}

bool FormatLongField(char* field, std::size_t width, std::uint32_t value) {
  char text[32];
  return PutText(field, width, text, IntegerText(value, text));
}

bool FormatFloatField(char* field, std::size_t width, float value) {
  char text[64];
  // Infinity and NaN have no form in the file, so the field is left blank and the caller is told.
  if (!std::isfinite(value)) {
    std::memset(field, ' ', width);
    return false;
  }
  return PutText(field, width, text, FloatText(value, text));
}

int FormatIntLine(char* slot, std::int16_t value) {
  char text[32];
  return PutSlot(slot, kIntLineBytes, text, IntegerText(value, text));
}

int FormatLongLine(char* slot, std::uint32_t value) {
  char text[32];
  return PutSlot(slot, kLongLineBytes, text, IntegerText(value, text));
}

int FormatFloatLine(char* slot, float value) {
  char text[64];
  if (!std::isfinite(value)) {
    std::memset(slot, ' ', kFloatLineBytes);
    return 0;
  }
  return PutSlot(slot, kFloatLineBytes, text, FloatText(value, text));
}

// The destination needs room for n + 2 bytes.
void CopyFieldLine(char* destination, const char* field, std::size_t n) {
  std::memcpy(destination, field, n);
  destination[n] = '\r';
  destination[n + 1] = '\n';
}

int WriteBytes(TleWriter& w, const void* data, std::size_t count) { return w.Write(data, count) ? 1 : 0; }

int WriteKeyLine(TleWriter& w, std::string_view key) {
  char field[kKeyFieldBytes];
  // A key may fill its field completely, because no zero is stored after it.
  if (key.size() > sizeof field) return 0;
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, key.data(), key.size());
  return WriteField(w, field, sizeof field);
}

int WriteIntLine(TleWriter& w, std::int16_t value) {
  char field[kIntFieldBytes];
  FormatIntField(field, sizeof field, value);
  return WriteField(w, field, sizeof field);
}

int WriteLongLine(TleWriter& w, std::uint32_t value) {
  char field[kLongFieldBytes];
  FormatLongField(field, sizeof field, value);
  return WriteField(w, field, sizeof field);
}

int WriteFloatLine(TleWriter& w, float value) {
  char field[kFloatFieldBytes];
  // Tested before writing, so a value without a valid text leaves no partial line.
  if (!FormatFloatField(field, sizeof field, value)) return 0;
  return WriteField(w, field, sizeof field);
}

int WriteMarkLine(TleWriter& w, std::string_view text) {
  return WriteBytes(w, text.data(), text.size()) && WriteBytes(w, kLineEnd, sizeof kLineEnd);
}

int WriteLabelledIntLine(TleWriter& w, std::string_view label, std::int16_t value) {
  char field[kIntFieldBytes];
  FormatIntField(field, sizeof field, value);
  return WriteLabelled(w, label, field, sizeof field);
}

int WriteLabelledLongLine(TleWriter& w, std::string_view label, std::uint32_t value) {
  char field[kLongFieldBytes];
  FormatLongField(field, sizeof field, value);
  return WriteLabelled(w, label, field, sizeof field);
}

int WriteCountedText(TleWriter& w, std::string_view text) {
  // The count is stored as a signed 16-bit number, whose largest value is 32767.
  if (text.size() > 32767) return 0;
  if (!WriteIntLine(w, static_cast<std::int16_t>(text.size()))) return 0;
  // An empty text is the count 0 alone, without a text line; ReadCountedText relies on this.
  if (text.empty()) return 1;
  return WriteMarkLine(w, text);
}

int WriteBlankLine(TleWriter& w) {
  char line[kBlankLineBytes];
  std::memset(line, ' ', kBlankLineBytes - 2);
  line[kBlankLineBytes - 2] = '\r';
  line[kBlankLineBytes - 1] = '\n';
  return WriteBytes(w, line, sizeof line);
}

// Takes blanks, an optional sign and digits, and stops at the first other character, so the zero
// and the padding after a number do no harm. A field without digits gives 0.
long long LeadingNumber(const char* field, std::size_t width) {
  std::size_t i = 0;
  while (i < width && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < width && (field[i] == '-' || field[i] == '+')) {
    negative = field[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) {
    // Further digits are dropped once the value is this large, which keeps it from overflowing.
    if (value < LLONG_MAX / 10) value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

bool TleCursor::Read(void* out, std::size_t count) {
  // Compared with what is left instead of adding to the position, so a huge count cannot wrap
  // around.
  if (count > remaining()) return false;
  std::memcpy(out, data_ + position_, count);
  position_ += count;
  return true;
}

bool TleCursor::Skip(std::size_t count) {
  if (count > remaining()) return false;
  position_ += count;
  return true;
}

bool TleCursor::Back(std::size_t count) {
  if (count > position_) return false;
  position_ -= count;
  return true;
}

bool TleCursor::Match(std::string_view text) {
  if (text.size() > remaining()) return false;
  // The cursor moves only on a match, which lets a caller try one mark after another at the same
  // place.
  if (std::memcmp(here(), text.data(), text.size()) != 0) return false;
  position_ += text.size();
  return true;
}

bool TleCursor::ReadIntLine(std::int16_t* value) {
  char field[kIntFieldBytes];
  // The whole line must be there, its last two bytes included, or the cursor does not move.
  if (remaining() < kIntLineBytes || !Read(field, sizeof field)) return false;
  // These two bytes are not looked at: CR LF in a line, but usually padding in a packed slot.
  Skip(kLineEndBytes);
  // The low 16 bits, as a 16-bit variable takes them.
  *value = static_cast<std::int16_t>(static_cast<std::uint16_t>(LeadingNumber(field, sizeof field)));
  return true;
}

// Goes through the signed reader without loss: 65535 arrives as -1 and is turned back into 65535.
bool TleCursor::ReadIntLine(std::uint16_t* value) {
  std::int16_t v = 0;
  if (!ReadIntLine(&v)) return false;
  *value = static_cast<std::uint16_t>(v);
  return true;
}

bool TleCursor::ReadLongLine(std::uint32_t* value) {
  char field[kLongFieldBytes];
  if (remaining() < kLongLineBytes || !Read(field, sizeof field)) return false;
  Skip(kLineEndBytes);
  *value = static_cast<std::uint32_t>(static_cast<unsigned long long>(LeadingNumber(field, sizeof field)));
  return true;
}

// A stored -1 passes through the unsigned reader as 4294967295 and comes out as -1 again.
bool TleCursor::ReadLongLine(std::int32_t* value) {
  std::uint32_t v = 0;
  if (!ReadLongLine(&v)) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

bool TleCursor::ReadFloatLine(float* value) {
  // The extra byte holds a zero, which stops the skipping of blanks in an empty field.
  char field[kFloatFieldBytes + 1];
  if (remaining() < kFloatLineBytes || !Read(field, kFloatFieldBytes)) return false;
  Skip(kLineEndBytes);
  field[kFloatFieldBytes] = '\0';
  const char* p = field;
  while (*p == ' ' || *p == '\t') ++p;
  // std::from_chars takes a minus sign but no plus.
  if (*p == '+') ++p;
  double number = 0.0;
  const auto result = std::from_chars(p, field + kFloatFieldBytes, number);
  if (result.ec == std::errc::result_out_of_range) return false;
  if (result.ec != std::errc()) number = 0.0;  // no number: 0, as a C reader takes it
  const float v = static_cast<float>(number);
  char check[kFloatFieldBytes];
  // Accepts only what the writer could store again, so NaN or a number too wide for the field is
  // refused. The cursor is already past the line by then.
  if (!FormatFloatField(check, sizeof check, v)) return false;
  *value = v;
  return true;
}

bool TleCursor::ProbeKey(std::string_view key) {
  if (remaining() < kKeyLineBytes) return false;
  const std::string_view field(here(), kKeyFieldBytes);
  // The key may stand anywhere in the field, so a key that is part of a longer one matches as
  // well.
  if (field.find(key) == std::string_view::npos) return false;
  position_ += kKeyLineBytes;
  return true;
}

bool TleCursor::ReadCountedText(std::string* text, std::size_t maxBytes) {
  const std::size_t start = position_;
  std::int16_t length = 0;
  if (!ReadIntLine(&length)) return false;
  if (length < 0 || static_cast<std::size_t>(length) > maxBytes ||
      (length > 0 && remaining() < static_cast<std::size_t>(length) + kLineEndBytes)) {
    // Puts the cursor back before the count, so that a refused text leaves it where it started.
    position_ = start;
    return false;
  }
  text->assign(here(), static_cast<std::size_t>(length));
  if (length > 0) position_ += static_cast<std::size_t>(length) + kLineEndBytes;
  return true;
}
