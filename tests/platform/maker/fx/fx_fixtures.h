// Small pictures and effect chains made by the tests themselves.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <vector>

#include "platform/maker/fx/effects.h"

// A packed 24-bit DIB of its own.
class Dib {
 public:
  // The vector starts zeroed, so a new picture is black. The header has to be in place before view
  // is used, because the size is read from it.
  Dib(int width, int height) : width_(width), height_(height), bytes_(PackedDibBytes(width, height)) {
    WritePackedDibHeader(bytes_.data(), width, height);
  }
  void* data() { return bytes_.data(); }
  // Made anew from the header at each call and pointing into bytes_, so it must not be kept past a
  // change to the vector's size.
  EffectPicture view() { return PictureOfDib(bytes_.data()); }
  int width() const { return width_; }
  int height() const { return height_; }
  // Pixel x of display row y (top first): blue, green, red.
  BYTE* at(int x, int y) { return view().At(x, y); }
  void set(int x, int y, BYTE r, BYTE g, BYTE b) {
    BYTE* p = at(x, y);
    // Arguments come red first, storage is blue first: set(0, 0, 0, 255, 0) writes 0, 255, 0, and
    // pure red ends up in the third byte.
    p[0] = b; p[1] = g; p[2] = r;
  }
  void fill(BYTE r, BYTE g, BYTE b) {
    for (int y = 0; y < height_; ++y) for (int x = 0; x < width_; ++x) set(x, y, r, g, b);
  }
  // Skips the 40-byte header and sets everything behind it, row padding included. Masks are filled
  // this way, as they hold the same value in all three bytes.
  void fillGrey(BYTE v) { std::memset(bytes_.data() + 40, v, bytes_.size() - 40); }
  // Goes row by row from the top and left to right. A callback that carries state from pixel to
  // pixel can rely on this order.
  void each(const std::function<void(int x, int y, BYTE* p)>& fn) {
    for (int y = 0; y < height_; ++y) for (int x = 0; x < width_; ++x) fn(x, y, at(x, y));
  }
  // Pixels only (no padding) in display order.
  std::vector<BYTE> pixels() {
    // Leaving the padding out lets two pictures be compared with ==. At 13 x 7 this gives 273
    // bytes, while the stored rows take 7 x 40 = 280.
    std::vector<BYTE> out;
    for (int y = 0; y < height_; ++y) for (int x = 0; x < width_; ++x) out.insert(out.end(), at(x, y), at(x, y) + 3);
    return out;
  }
  std::vector<BYTE>& bytes() { return bytes_; }

 private:
  int width_, height_;
  std::vector<BYTE> bytes_;
};

// A chain of nodes with parameter records; frees everything it made.
class Chain {
 public:
  Chain() = default;
  // The destructor deletes what the vectors list, so a copy would free everything twice.
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  ~Chain() {
    // Everything is freed from the vectors, not by following the links, so a test may relink nodes
    // freely. Whatever it hangs on a record's extra or pointSet must come from new, as it is
    // deleted here too.
    for (auto* p : params_) {
      if (p->extra != nullptr) {
        delete p->extra->redTable; delete p->extra->greenTable; delete p->extra->blueTable; delete p->extra->masterTable;
        delete p->extra;
      }
      delete p->pointSet;
      delete p;
    }
    for (auto* k : keys_) { delete k->header; delete k->transform; delete k; }
    for (auto* b : bitmaps_) delete b;
    for (auto* n : nodes_) delete n;
  }
  // Appends a node; with `on` it gets one record with s0 = 1.
  FilterNode* add(int id, bool withRecord = true) {
    auto* n = new FilterNode;
    n->id = static_cast<std::int16_t>(id);
    // The last node made is the tail, so the chain runs in the order of the add calls.
    if (!nodes_.empty()) nodes_.back()->next = n;
    nodes_.push_back(n);
    if (withRecord) record(n)->shortValues[0] = 1;
    return n;
  }
  // Appends a parameter record to the node.
  FilterParam* record(FilterNode* n) {
    auto* p = new FilterParam;
    params_.push_back(p);
    // Records are linked both ways in the order they were added. The first one becomes the head of
    // the node's list.
    if (n->paramList == nullptr) {
      n->paramList = p;
    } else {
      FilterParam* last = n->paramList;
      while (last->next != nullptr) last = last->next;
      last->next = p;
      p->prev = last;
    }
    return p;
  }
  PointSet* points(FilterParam* p) {
    // Created on the first request; later calls return the same object, which the destructor
    // frees.
    if (p->pointSet == nullptr) p->pointSet = new PointSet;
    return p->pointSet;
  }
  FilterParamExtra* extra(FilterParam* p) {
    if (p->extra == nullptr) p->extra = new FilterParamExtra;
    return p->extra;
  }
  KeyframeNode* keyframe(FilterNode* n) {
    auto* k = new KeyframeNode;
    k->transform = new TransformRecord;
    // The neutral transform: the ones include the scales in 3 and 4, everything else is 0. The
    // copy needs room for ten floats in the record.
    const float d[10] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
    std::memcpy(k->transform->transformValues, d, sizeof d);
    keys_.push_back(k);
    if (n->keyframeList == nullptr) {
      n->keyframeList = k;
      // A node's first keyframe alone gets a header, so settings for the whole animation go there.
      k->header = new KeyframeHeader;
    } else {
      KeyframeNode* last = n->keyframeList;
      while (last->next != nullptr) last = last->next;
      last->next = k;
      k->prev = last;
    }
    return k;
  }
  void bitmap(FilterNode* n, const std::string& path) {
    auto* b = new BitmapListEntry;
    std::strncpy(b->path, path.c_str(), sizeof b->path - 1);
    bitmaps_.push_back(b);
    // New entries go to the front: the list ends up in reverse order of the calls.
    b->next = n->bitmapList;
    n->bitmapList = b;
  }
  FilterNode* head() { return nodes_.empty() ? nullptr : nodes_.front(); }

 private:
  std::vector<FilterNode*> nodes_;
  std::vector<FilterParam*> params_;
  std::vector<KeyframeNode*> keys_;
  std::vector<BitmapListEntry*> bitmaps_;
};

// Sets short values of a record: {slot, value} pairs.
inline void SetShorts(FilterParam* p, std::initializer_list<std::pair<int, int>> values) {
  // Slots that are not named keep their value, so this can be laid over defaults set earlier.
  // Values are cut to 16 bits.
  for (auto [slot, value] : values) p->shortValues[slot] = static_cast<std::int16_t>(value);
}

// Runs a chain over the input through EFFECTSHELL, with masks when `mask` is given.
inline int RunChain(Dib& in, Dib& out, FilterNode* chain, float percent = 0.0f, Dib* mask = nullptr,
                    Dib* frame = nullptr, float fps = 25.0f, LONG time = 1000,
                    const BRL_CALLBACK_PROCS* callbacks = nullptr) {
  std::unique_ptr<Dib> scratch;
  // The shell takes a second mask buffer along with the caller's. It is as large as the input and
  // lives until the call has returned.
  if (mask != nullptr) scratch = std::make_unique<Dib>(in.width(), in.height());
  // The effect id comes from the first node, or is 0 for an empty chain. The shell's own result is
  // returned, and the tests take 0 as success.
  return EFFECTSHELL(0, chain != nullptr ? chain->id : 0, percent, in.data(), nullptr, out.data(),
                     scratch ? scratch->data() : nullptr, mask != nullptr ? mask->data() : nullptr, chain, fps,
                     time, frame != nullptr ? frame->data() : nullptr, callbacks);
}
