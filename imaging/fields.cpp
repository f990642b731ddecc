#include "imaging/fields.h"

#include <cstring>

#include "imaging/dib_rows.h"
#include "imaging/pixel_helpers.h"
#include "platform/win/global_memory.h"

namespace {

// The picture whose block starts at p: a view bound to a variable of its own holding the handle.
class FieldBlock {
 public:
  explicit FieldBlock(const void* p) : handle_(GlobalHandle(p)), image_(handle_), rows_(image_) {}
  explicit operator bool() const { return static_cast<bool>(rows_); }
  const DibRows& rows() const { return rows_; }
  bool SameSizeAs(const FieldBlock& other) const {
    return rows_.width() == other.rows_.width() && rows_.height() == other.rows_.height();
  }

 private:
  HGLOBAL handle_;
  CRgbDib image_;
  DibRows rows_;
};

int EvenLines(int h) { return Ceil(static_cast<float>(h) * 0.5f); }
int OddLines(int h) { return Floor(static_cast<float>(h) * 0.5f); }

void CopyRow(const DibRows& to, int toRow, const DibRows& from, int fromRow) {
  std::memcpy(to.row(toRow), from.row(fromRow), to.stride());
}

}  // namespace

void CopyFieldLines(BYTE* dst, const BYTE* src, int type) {
  FieldBlock to(dst), from(src);
  if (!to || !from || !to.SameSizeAs(from)) return;
  const int h = to.rows().height();
  if (type == 4) {
    // The whole block, header and rows, over a block laid out the same way.
    const std::ptrdiff_t offset = to.rows().bits() - dst;
    if (offset != from.rows().bits() - src) return;
    std::memcpy(dst, src, static_cast<std::size_t>(offset) + to.rows().bytes());
    return;
  }
  int fromFirst, toFirst;
  switch (type) {
    case 0: fromFirst = 1, toFirst = 1; break;
    case 1: fromFirst = 0, toFirst = 0; break;
    case 2: fromFirst = 1, toFirst = 0; break;
    case 3: fromFirst = 0, toFirst = 1; break;
    default: return;
  }
  const int count = Min(fromFirst ? OddLines(h) : EvenLines(h), toFirst ? OddLines(h) : EvenLines(h));
  for (int k = 0; k < count; ++k) CopyRow(to.rows(), toFirst + 2 * k, from.rows(), fromFirst + 2 * k);
}

void ExtractField(BYTE* dst, const BYTE* src, int even) {
  FieldBlock to(dst), from(src);
  if (!to || !from || to.rows().width() != from.rows().width()) return;
  const int h = from.rows().height();
  // A destination of half the height of an odd-height frame holds one line less than its even
  // field: it receives the lines it has room for.
  const int count = Min(even ? EvenLines(h) : OddLines(h), to.rows().height());
  const int first = even ? 0 : 1;
  for (int k = 0; k < count; ++k) CopyRow(to.rows(), k, from.rows(), first + 2 * k);
}

void SplitFields(BYTE* evenField, BYTE* oddField, const BYTE* src) {
  FieldBlock a(evenField), b(oddField), s(src);
  if (!a || !b || !s || !a.SameSizeAs(s) || !b.SameSizeAs(s)) return;
  const int h = s.rows().height();
  for (int i = 0; i < h; ++i) {
    const FieldBlock& field = (i % 2 == 0) ? a : b;
    const int top = i - i % 2;  // rows top and top + 1 of the field receive row i
    CopyRow(field.rows(), top, s.rows(), i);
    if (top + 1 < h) CopyRow(field.rows(), top + 1, s.rows(), i);
  }
}

void WeaveFields(BYTE* dst, const BYTE* evenField, const BYTE* oddField) {
  FieldBlock d(dst), a(evenField), b(oddField);
  if (!d || !a || !b || !a.SameSizeAs(d) || !b.SameSizeAs(d)) return;
  const int h = d.rows().height();
  for (int i = 0; i < h; ++i) {
    if (i % 2 == 0) {
      CopyRow(d.rows(), i, a.rows(), i);
    } else {
      CopyRow(d.rows(), i, b.rows(), i - 1);
    }
  }
}
