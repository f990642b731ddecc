// The title generator: lines of text drawn with "Arial" through the drawing layer, antialiased
// by drawing four times larger and averaging, with a shadow; the mask is glyph and shadow
// coverage. A temporary file the renderer names may cache the drawn title.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"
#include "platform/maker/fx/fx_internal.h"

namespace fx {
namespace {

constexpr int kSuper = 4;           // drawn up to this many times larger, then averaged
constexpr int kTitleBytes = 126;    // the text's most bytes
constexpr char kCacheTag[4] = {'Q', 'N', 'T', 'L'};

// The drawn title: a block of colour and coverage (0..128), text and shadow together.
struct TitleLayer {
  int width = 0;
  int height = 0;
  int shadowX = 0;  // where the text's own block starts inside the layer
  int shadowY = 0;
  std::vector<BYTE> colour;    // 3 bytes per pixel, rows top first
  std::vector<BYTE> coverage;  // 1 byte per pixel
};

std::vector<std::string> TitleLines(const char* path1) {
  std::string text(path1, strnlen(path1, kFilterPathBytes));
  if (text.empty() || text[0] != '*') return {};
  text = text.substr(1, kTitleBytes);
  // Never end inside a UTF-8 character.
  std::size_t end = text.size();
  while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
  if (end > 0 && static_cast<unsigned char>(text[end - 1]) >= 0xC0) {
    const unsigned char lead = static_cast<unsigned char>(text[end - 1]);
    const std::size_t need = lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2);
    if (text.size() - (end - 1) < need) text.resize(end - 1);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Draws the title block; false when no text can be drawn (no fonts, or no text).
bool DrawTitle(const std::vector<std::string>& lines, int cellHeight, int weight, int alignment, COLORREF textColour,
               COLORREF shadowColour, int shadow, int frameWidth, int frameHeight, TitleLayer* out) {
  if (lines.empty() || !FontsAvailable()) return false;
  const int cell = std::clamp(cellHeight, 1, 2000);
  // Line widths at a given cell height.
  auto measure = [&](int height, std::vector<int>* widths) {
    CFont font;
    if (!font.CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial")) return false;
    QImage one(1, 1, QImage::Format_RGB32);
    CDC dc(&one);
    CFont* old = dc.SelectObject(&font);
    widths->clear();
    for (const std::string& line : lines) widths->push_back(line.empty() ? 0 : dc.GetTextExtent(line).cx);
    dc.SelectObject(old);
    font.DeleteObject();
    return true;
  };
  std::vector<int> widths;
  if (!measure(cell, &widths)) return false;
  // The block, cut to a few frames' size; drawn as many times larger as keeps the canvas within
  // 16 million pixels.
  const int widest = std::max(1, *std::max_element(widths.begin(), widths.end()));
  const int blockW1 = std::min(widest, 8 * std::max(frameWidth, 16));
  const int blockH1 = std::min(cell * static_cast<int>(lines.size()), 4 * std::max(frameHeight, 16));
  int super = kSuper;
  while (super > 1 && static_cast<long long>(blockW1 + 2) * super * (blockH1 + 2) * super > 16LL * 1024 * 1024) super /= 2;
  const int big = cell * super;
  if (!measure(big, &widths)) return false;
  CFont font;
  if (!font.CreateFont(big, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial")) return false;
  const int blockW = blockW1 * super, blockH = blockH1 * super;
  const int pad = super;
  QImage canvas(blockW + 2 * pad, blockH + 2 * pad, QImage::Format_RGB32);
  if (canvas.isNull()) return false;
  canvas.fill(0xFF000000u);
  {
    CDC dc(&canvas);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      int x = pad;
      if (alignment == 0) x += (blockW - widths[i]) / 2;
      else if (alignment == 2) x += blockW - widths[i];
      dc.TextOut(x, pad + static_cast<int>(i) * big, lines[i]);
    }
    dc.SelectObject(old);
  }
  font.DeleteObject();
  // Glyph coverage at the frame's scale.
  const int gw = (canvas.width() + super - 1) / super, gh = (canvas.height() + super - 1) / super;
  std::vector<int> glyph(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x) {
      int sum = 0;
      for (int j = 0; j < super; ++j) {
        const int cy = y * super + j;
        if (cy >= canvas.height()) break;
        const QRgb* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(cy));
        for (int i = 0; i < super; ++i) {
          const int cx = x * super + i;
          if (cx < canvas.width()) sum += qRed(row[cx]);
        }
      }
      glyph[static_cast<std::size_t>(y * gw + x)] = (sum * 128 + 255 * super * super / 2) / (255 * super * super);
    }
  // The layer: the text over its shadow, the shadow `shadow` pixels right and down.
  const int s = std::clamp(shadow, 0, 64);
  out->width = gw + s;
  out->height = gh + s;
  out->shadowX = 0;
  out->shadowY = 0;
  out->colour.assign(static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height) * 3, 0);
  out->coverage.assign(static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height), 0);
  const float tc[3] = {static_cast<float>(BlueOf(textColour)), static_cast<float>(GreenOf(textColour)), static_cast<float>(RedOf(textColour))};
  const float sc[3] = {static_cast<float>(BlueOf(shadowColour)), static_cast<float>(GreenOf(shadowColour)), static_cast<float>(RedOf(shadowColour))};
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x) {
      const float g = (x < gw && y < gh) ? static_cast<float>(glyph[static_cast<std::size_t>(y * gw + x)]) / 128.0f : 0.0f;
      const int sx = x - s, sy = y - s;
      const float sh = (s > 0 && sx >= 0 && sy >= 0 && sx < gw && sy < gh) ? static_cast<float>(glyph[static_cast<std::size_t>(sy * gw + sx)]) / 128.0f : 0.0f;
      const float c = g + sh * (1.0f - g);
      const std::size_t i = static_cast<std::size_t>(y * out->width + x);
      out->coverage[i] = static_cast<BYTE>(std::lround(c * 128.0f));
      if (c > 0.0f) {
        for (int k = 0; k < 3; ++k) out->colour[3 * i + static_cast<std::size_t>(k)] = ClampByteF((tc[k] * g + sc[k] * sh * (1.0f - g)) / c);
      }
    }
  return true;
}

// The cache file: a tag, the frame size the title was drawn for, the layer's size, then its
// colour and coverage.
bool ReadCache(const std::string& path, int frameW, int frameH, TitleLayer* layer) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char tag[4];
  std::int32_t v[4];
  bool ok = std::fread(tag, 1, 4, f) == 4 && std::memcmp(tag, kCacheTag, 4) == 0 && std::fread(v, sizeof v[0], 4, f) == 4 &&
            v[0] == frameW && v[1] == frameH && v[2] > 0 && v[3] > 0 && v[2] <= 8 * frameW + 64 && v[3] <= 8 * frameH + 64;
  if (ok) {
    layer->width = v[2];
    layer->height = v[3];
    const std::size_t n = static_cast<std::size_t>(v[2]) * static_cast<std::size_t>(v[3]);
    layer->colour.resize(3 * n);
    layer->coverage.resize(n);
    ok = std::fread(layer->colour.data(), 1, 3 * n, f) == 3 * n && std::fread(layer->coverage.data(), 1, n, f) == n &&
         std::fgetc(f) == EOF;
    for (BYTE c : layer->coverage) ok = ok && c <= 128;
  }
  std::fclose(f);
  return ok;
}

void WriteCache(const std::string& path, int frameW, int frameH, const TitleLayer& layer) {
  // The renderer made the file; it is only ever replaced whole.
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return;
  const std::int32_t v[4] = {frameW, frameH, layer.width, layer.height};
  bool ok = std::fwrite(kCacheTag, 1, 4, f) == 4 && std::fwrite(v, sizeof v[0], 4, f) == 4 &&
            std::fwrite(layer.colour.data(), 1, layer.colour.size(), f) == layer.colour.size() &&
            std::fwrite(layer.coverage.data(), 1, layer.coverage.size(), f) == layer.coverage.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
}

long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

int TitleGenerator(EffectContext& cx) {
  const Params& p = *cx.params;
  const FilterParam* record = p.First();
  const int W = cx.in.width, H = cx.in.height;
  const std::vector<std::string> lines = record != nullptr ? TitleLines(record->path1) : std::vector<std::string>{};
  const int cell = std::max(1, static_cast<int>(std::lround(p.S(2) / 100.0 * H)));
  TitleLayer layer;
  bool drawn = false;
  const std::string cache = p.Path2();
  const bool rewrite = record != nullptr && record->pointSet != nullptr && record->pointSet->values[16] == 1;
  if (!cache.empty() && !rewrite && FileSize(cache) > 0) drawn = ReadCache(cache, W, H, &layer);
  if (!drawn) {
    drawn = DrawTitle(lines, cell, p.S(3), p.S(1), p.L(0), p.L(1), p.S(4), W, H, &layer);
    if (drawn && !cache.empty() && (rewrite || FileSize(cache) == 0)) WriteCache(cache, W, H, layer);
  }
  if (!drawn) {
    if (cx.HasMask()) FillPicture(cx.mask, 0);
    return 0;
  }
  // Where the block goes: anchored at the position by the alignment, rolling up or crawling left.
  const int alignment = p.S(1);
  const float t = cx.percent / 100.0f;
  float left = static_cast<float>(p.S(10)) / 100.0f * static_cast<float>(W);
  float top = static_cast<float>(p.S(11)) / 100.0f * static_cast<float>(H) - static_cast<float>(layer.height) / 2.0f;
  if (alignment == 0) left -= static_cast<float>(layer.width) / 2.0f;
  else if (alignment == 2) left -= static_cast<float>(layer.width);
  if (p.S(5) == 1) top = static_cast<float>(H) - t * static_cast<float>(H + layer.height);
  if (p.S(5) == 2) left = static_cast<float>(W) - t * static_cast<float>(W + layer.width);
  const int ox = static_cast<int>(std::lround(left)), oy = static_cast<int>(std::lround(top));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int lx = x - ox, ly = y - oy;
      int c = 0;
      const BYTE* colour = nullptr;
      if (lx >= 0 && ly >= 0 && lx < layer.width && ly < layer.height) {
        const std::size_t i = static_cast<std::size_t>(ly) * static_cast<std::size_t>(layer.width) + static_cast<std::size_t>(lx);
        c = layer.coverage[i];
        colour = &layer.colour[3 * i];
      }
      if (c > 0) {
        BYTE* d = cx.out.At(x, y);
        for (int k = 0; k < 3; ++k) d[k] = static_cast<BYTE>((colour[k] * c + d[k] * (128 - c) + 64) >> 7);
      }
      if (cx.HasMask()) {
        BYTE* m = cx.mask.At(x, y);
        SetMask(m, (std::min<int>(m[0], 128) * c + 64) / 128);
      }
    }
  return 0;
}

}  // namespace

EffectFn TitleEffect(int code) { return code == 1552 ? TitleGenerator : nullptr; }

}  // namespace fx
