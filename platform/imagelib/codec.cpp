// The bridge to GraphicsMagick: decoding and encoding whole files in memory (so that no file name
// is ever interpreted by the library), resizing and colour reduction. Every coder is chosen
// explicitly by DetectFormat; resource limits keep a hostile file from exhausting memory.
#include <Magick++.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/imagelib/picture.h"
#include "platform/win/paths.h"

namespace imagelib {
namespace {

// Runs at the top of the functions here that use the library. call_once makes a second thread wait
// until the limits are set, so no picture is decoded without them.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, kMaxSide);
    MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, kMaxSide);
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, kMaxPixels);
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, 2048LL * 1024 * 1024);
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, 2048LL * 1024 * 1024);
    // With no disk allowance the pixel cache cannot spill to a file, so a picture too big for
    // memory fails instead of filling the disk.
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, 0);
    MagickLib::SetMagickResourceLimit(MagickLib::ReadResource, kMaxFileBytes);
    MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
  });
}

// The length is tested first, so a file shorter than the signature is a plain mismatch and not a
// read past its end. The count is passed in because some signatures contain zero bytes, as "II*\0"
// does.
bool StartsWith(const std::string& bytes, std::size_t at, const char* sig, std::size_t n) {
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, sig, n) == 0;
}

using MagickLib::Quantum;  // the scaling macros name it unqualified
// The library's sample depth is fixed when it is built, so bytes pass through its scaling macros
// both ways. A byte turned into a quantum and back is unchanged.
std::uint8_t ToByte(Quantum q) { return static_cast<std::uint8_t>(ScaleQuantumToChar(q)); }
Quantum ToQuantum(std::uint8_t b) { return ScaleCharToQuantum(b); }

// Reads the pixels (or, after a ping, only the shape) of a decoded image.
int PictureFromImage(Magick::Image& img, bool ping, Picture* out) {
  const MagickLib::Image* im = img.constImage();
  const long long w = img.columns();
  const long long h = img.rows();
  // Checked before anything is allocated. It also makes the narrowing to int below lossless.
  if (!SizeAcceptable(w, h)) return -2;
  // Filled locally and moved to the caller at the end, so a failure part way leaves *out as it
  // was.
  Picture p;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  // Indexes are stored as single bytes, so only a colour map of 1 to 256 entries stays paletted.
  // An image with a larger map is delivered as 24-bit colour.
  const bool paletted = im->storage_class == MagickLib::PseudoClass && im->colors >= 1 &&
                        im->colors <= 256 && im->colormap != nullptr;
  p.bits = paletted ? 8 : 24;
  if (!ping) {
    if (paletted) {
      // The palette has 256 entries whatever the image used, the rest black, so later code can
      // look up any byte without a range check.
      p.palette.assign(256, RGBQUAD{});
      for (unsigned i = 0; i < im->colors; ++i) {
        p.palette[i].rgbRed = ToByte(im->colormap[i].red);
        p.palette[i].rgbGreen = ToByte(im->colormap[i].green);
        p.palette[i].rgbBlue = ToByte(im->colormap[i].blue);
      }
      p.pixels.resize(static_cast<std::size_t>(w * h));
      // Indexes past the colour map are held to its last entry: with 16 colours, an index of 200
      // is stored as 15.
      const unsigned last = im->colors - 1;
      for (int y = 0; y < p.height; ++y) {
        // The indexes belong to the row fetched last, so getConstIndexes has to follow
        // getConstPixels for each row.
        const MagickLib::PixelPacket* px = img.getConstPixels(0, y, p.width, 1);
        const MagickLib::IndexPacket* idx = img.getConstIndexes();
        if (px == nullptr || idx == nullptr) return -2;
        std::uint8_t* row = p.pixels.data() + static_cast<std::size_t>(y) * p.width;
        for (int x = 0; x < p.width; ++x) row[x] = static_cast<std::uint8_t>(std::min<unsigned>(idx[x], last));
      }
    } else {
      p.pixels.resize(static_cast<std::size_t>(w * h * 3));
      // Rows are written top-down as blue, green, red with no padding, which is why the buffer is
      // exactly w * h * 3 bytes.
      img.write(0, 0, p.width, p.height, "BGR", Magick::CharPixel, p.pixels.data());
    }
  }
  *out = std::move(p);
  return 0;
}

// The reverse of PictureFromImage. An 8-bit picture stays paletted, so its colour table reaches
// the encoder. Failures are thrown, so callers keep this call inside their try block.
Magick::Image ImageFromPicture(const Picture& p) {
  if (p.bits != 8) return Magick::Image(p.width, p.height, "BGR", Magick::CharPixel, p.pixels.data());
  Magick::Image img(Magick::Geometry(p.width, p.height), Magick::Color(0, 0, 0));
  // Magick++ images share their data by reference count. This makes the data ours alone before the
  // raw pointer is taken and written through.
  img.modifyImage();
  MagickLib::Image* im = img.image();
  // This also turns the image into a palette image; the default colours it fills in are all
  // replaced below.
  if (MagickLib::AllocateImageColormap(im, 256) == 0) throw std::bad_alloc();
  for (unsigned i = 0; i < 256; ++i) {
    im->colormap[i].red = ToQuantum(p.palette[i].rgbRed);
    im->colormap[i].green = ToQuantum(p.palette[i].rgbGreen);
    im->colormap[i].blue = ToQuantum(p.palette[i].rgbBlue);
    // In this library zero opacity means fully opaque.
    im->colormap[i].opacity = 0;
  }
  for (int y = 0; y < p.height; ++y) {
    // A row is set up with setPixels, filled, and stored by syncPixels; without the last call the
    // values written need not reach the image. Index and colour are both set so that they agree.
    MagickLib::PixelPacket* px = img.setPixels(0, y, p.width, 1);
    MagickLib::IndexPacket* idx = img.getIndexes();
    if (px == nullptr || idx == nullptr) throw std::bad_alloc();
    const std::uint8_t* row = p.pixels.data() + static_cast<std::size_t>(y) * p.width;
    for (int x = 0; x < p.width; ++x) {
      idx[x] = row[x];
      px[x] = im->colormap[row[x]];
    }
    img.syncPixels();
  }
  return img;
}

}  // namespace

// The product is formed only after both sides have passed their own limits, so huge values never
// reach the multiplication. Zero and negative sides are refused.
bool SizeAcceptable(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// Content goes before name: a PNG file called x.tga is still read as PNG. The path counts only
// where the bytes cannot settle the matter, and an empty result means the file is not accepted.
std::string DetectFormat(const std::string& b, const std::string& path) {
  if (StartsWith(b, 0, "BM", 2)) return "BMP";
  if (StartsWith(b, 0, "GIF87a", 6) || StartsWith(b, 0, "GIF89a", 6)) return "GIF";
  if (StartsWith(b, 0, "\xFF\xD8\xFF", 3)) return "JPEG";
  if (StartsWith(b, 0, "II*\0", 4) || StartsWith(b, 0, "MM\0*", 4)) return "TIFF";
  if (StartsWith(b, 0, "\x89PNG\r\n\x1A\n", 8)) return "PNG";
  if (StartsWith(b, 0, "\xFFWPC", 4)) return "WPG";
  // This signature lies 2048 bytes into the file, so anything shorter than 2055 bytes cannot
  // match.
  if (StartsWith(b, 2048, "PCD_IPI", 7)) return "PCD";
  // The four bytes are the header size 40, low byte first. That is weak evidence on its own, so
  // the extension must agree.
  if (HasExtension(path, ".dib") && StartsWith(b, 0, "\x28\0\0\0", 4)) return "DIB";
  // The casts matter where char is signed: a byte of 0x90 would count as negative and pass the "at
  // most 5" test.
  if (b.size() >= 128 && static_cast<std::uint8_t>(b[0]) == 0x0A && static_cast<std::uint8_t>(b[1]) <= 5 &&
      static_cast<std::uint8_t>(b[2]) <= 1)
    return "PCX";
  if (HasExtension(path, ".tga")) return "TGA";
  if (HasExtension(path, ".pct") || HasExtension(path, ".pict")) return "PICT";
  return {};
}

// Gives 0, -2 for a file that cannot be decoded or has an unacceptable size, or -3 when resources
// run out. With ping set, only width, height and bits are filled in; pixels and palette stay
// empty.
int DecodePicture(const std::string& bytes, const std::string& format, bool ping, Picture* out) {
  InitOnce();
  MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(nullptr);
  if (info == nullptr) return -3;
  // The coder is the one chosen, affirmed: without that the library looks for magic numbers in the
  // bytes and would decode a file of any of its formats, some through external programs.
  std::snprintf(info->filename, sizeof info->filename, "%s:", format.c_str());
  std::snprintf(info->magick, sizeof info->magick, "%s", format.c_str());
  info->affirm = 1;
  // Only the first picture of a file is decoded (pages, animation frames); Photo CD's first
  // picture is its base resolution (768 x 512), the fourth of its pyramid.
  info->subimage = format == "PCD" ? 3 : 0;
  info->subrange = 1;
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  MagickLib::Image* image = ping ? MagickLib::PingBlob(info, bytes.data(), bytes.size(), &exception)
                                 : MagickLib::BlobToImage(info, bytes.data(), bytes.size(), &exception);
  // Kept because the exception record is released before the result is judged. An image can come
  // back together with an error, so the pointer alone does not show success.
  const MagickLib::ExceptionType severity = exception.severity;
  MagickLib::DestroyExceptionInfo(&exception);
  MagickLib::DestroyImageInfo(info);
  // A damaged file is refused, not shown half-decoded; other warnings (unknown tags, ...) leave a
  // good image.
  if (image == nullptr || severity >= MagickLib::ErrorException || severity == MagickLib::CorruptImageWarning) {
    if (image != nullptr) MagickLib::DestroyImageList(image);
    return severity == MagickLib::ResourceLimitError ? -3 : -2;
  }
  // The links are cut in both directions before the other pictures are freed, so that freeing them
  // cannot reach the one kept and it holds no pointer to freed memory.
  if (image->next != nullptr) {
    image->next->previous = nullptr;
    MagickLib::DestroyImageList(image->next);
    image->next = nullptr;
  }
  try {
    // The wrapper takes ownership of the image and releases it on every way out of this block.
    Magick::Image img(image);
    if (!img.isValid() || img.columns() == 0 || img.rows() == 0) return -2;
    return PictureFromImage(img, ping, out);
  } catch (const Magick::ErrorResourceLimit&) {
    // This handler must stand before the std::exception one, which would also match and report -2.
    return -3;
  } catch (const std::bad_alloc&) {
    return -3;
  } catch (const std::exception&) {
    return -2;
  }
}

int EncodePicture(const Picture& picture, const std::string& format, bool compressed, int jpegQuality,
                  std::string* out) {
  InitOnce();
  try {
    Magick::Image img = ImageFromPicture(picture);
    // Run-length coding is used for 8-bit pictures only; a 24-bit picture saved as BMP is
    // uncompressed even when compression was asked for.
    if (format == "BMP3") {
      img.compressType(compressed && picture.bits == 8 ? Magick::RLECompression : Magick::NoCompression);
    } else if (format == "TIFF") {
      img.compressType(compressed ? Magick::LZWCompression : Magick::NoCompression);
    } else if (format == "JPEG") {
      img.quality(static_cast<unsigned>(jpegQuality));
    }
    Magick::Blob blob;
    // With no file name to go by, the format set here selects the coder, so it must come before
    // the write.
    img.magick(format);
    img.write(&blob);
    if (blob.length() == 0) return -5;
    out->assign(static_cast<const char*>(blob.data()), blob.length());
    return 0;
  } catch (const std::bad_alloc&) {
    return -3;
  } catch (const std::exception&) {
    return -5;
  }
}

int ResizePicture(const Picture& in, int width, int height, Picture* out) {
  if (!SizeAcceptable(width, height)) return -4;
  InitOnce();
  try {
    Magick::Image img = ImageFromPicture(in);
    Magick::Geometry g(static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Proportions are ignored: 100 x 50 asked to become 60 x 60 gives exactly that, not the 60 x
    // 30 that would fit inside.
    g.aspect(true);
    img.filterType(Magick::TriangleFilter);
    img.resize(g);
    // Filtering blends neighbouring colours, so the result is made direct colour and comes out as
    // 24 bits, even from an 8-bit picture.
    img.classType(Magick::DirectClass);
    if (static_cast<int>(img.columns()) != width || static_cast<int>(img.rows()) != height) return -4;
    return PictureFromImage(img, false, out);
  } catch (const std::bad_alloc&) {
    return -3;
  } catch (const std::exception&) {
    return -3;
  }
}

int QuantizePicture(const Picture& in, int colours, Picture* out) {
  InitOnce();
  try {
    Magick::Image img = ImageFromPicture(in);
    img.quantizeColors(static_cast<unsigned>(colours));
    img.quantizeDither(true);
    img.quantize();
    // Any other storage class would come out as 24 bits, while callers count on an 8-bit result.
    if (img.constImage()->storage_class != MagickLib::PseudoClass) return -3;
    return PictureFromImage(img, false, out);
  } catch (const std::bad_alloc&) {
    return -3;
  } catch (const std::exception&) {
    return -3;
  }
}

}  // namespace imagelib
