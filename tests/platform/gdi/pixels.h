// Small images for pixel tests: a device context over an image of a few pixels, and the image
// written as text (one character per pixel) so that expected pictures read as pictures.
#pragma once

#include <QImage>
#include <map>
#include <string>

#include "platform/gdi/dc.h"

struct Canvas {
  QImage image;
  CDC dc;
  Canvas(int w, int h, COLORREF background = RGB(255, 255, 255))
      : image(w, h, QImage::Format_RGB32), dc(&image) {
    image.fill(ColorToPixel(background));
  }
  COLORREF At(int x, int y) const { return PixelToColor(image.pixel(x, y)); }
  // '.' white, '#' black, and the letters given; '?' for any other colour.
  std::string Art(const std::map<COLORREF, char>& extra = {}) const {
    std::string out;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const COLORREF c = At(x, y);
        auto it = extra.find(c);
        if (it != extra.end()) {
          out += it->second;
        } else if (c == RGB(255, 255, 255)) {
          out += '.';
        } else if (c == RGB(0, 0, 0)) {
          out += '#';
        } else {
          out += '?';
        }
      }
      out += '\n';
    }
    return out;
  }
};

// Joins picture rows into the form Art() returns.
inline std::string Picture(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) {
    out += r;
    out += '\n';
  }
  return out;
}

// Fills an image with a fixed pseudo-random picture, so that inverting tests see varied pixels.
inline void FillNoise(QImage& image, unsigned seed = 12345) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      image.setPixel(x, y, 0xFF000000u | (seed >> 8));
    }
  }
}

#include <cstring>
#include "platform/gdi/fonts.h"
