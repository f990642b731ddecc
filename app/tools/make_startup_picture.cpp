// Draws the program's start-up picture (its name on a plain ground) and saves it as the TIFF file
// named on the command line, through the still-image library. Run by the build.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/imagelib/imagelib.h"

// Paints a 480 x 300 image with Qt, repacks its pixels as a 24-bit packed DIB in memory and passes
// that to the image library, which writes it as a compressed TIFF. The exit status is 2 for a
// wrong argument count, 1 when the import or the save fails and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.tif\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  constexpr int kW = 480, kH = 300;
  QImage picture(kW, kH, QImage::Format_RGB32);
  QPainter p(&picture);
  QLinearGradient ground(0, 0, 0, kH);
  ground.setColorAt(0, QColor(24, 40, 88));
  ground.setColorAt(1, QColor(8, 16, 40));
  p.fillRect(picture.rect(), ground);
  p.setPen(QColor(255, 255, 255));
  QFont title("Liberation Sans", 34, QFont::Bold);
  p.setFont(title);
  p.drawText(QRect(0, 90, kW, 60), Qt::AlignCenter, "Clipwright Orlo");
  QFont line("Liberation Sans", 13);
  p.setFont(line);
  p.setPen(QColor(200, 210, 235));
  p.drawText(QRect(0, 160, kW, 30), Qt::AlignCenter, "Standard Edition");
  p.end();

  // DIB rows are padded to a multiple of four bytes; 480 x 3 = 1440 already is one, so the
  // rounding adds nothing at this width.
  const int stride = (kW * 3 + 3) & ~3;
  std::vector<unsigned char> dib(40 + static_cast<std::size_t>(stride) * kH);
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = kW;
  bi.biHeight = kH;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = static_cast<DWORD>(stride * kH);
  std::memcpy(dib.data(), &bi, 40);
  for (int y = 0; y < kH; ++y) {
    // A positive biHeight means the bottom row comes first, so picture row 0 goes to row 299, at
    // byte 40 + 1440 x 299 = 430600.
    unsigned char* row = dib.data() + 40 + static_cast<std::size_t>(stride) * (kH - 1 - y);
    for (int x = 0; x < kW; ++x) {
      const QRgb c = picture.pixel(x, y);
      row[3 * x] = static_cast<unsigned char>(qBlue(c));
      row[3 * x + 1] = static_cast<unsigned char>(qGreen(c));
      row[3 * x + 2] = static_cast<unsigned char>(qRed(c));
    }
  }
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  if (image < 0) return 1;
  const int saved = ImgSave(image, argv[1], kImgSaveTifCompressed);
  ImgFree(image);
  return saved < 0 ? 1 : 0;
}
