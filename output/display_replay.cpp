/*
 * Loops over the dialog's play list and paints one entry per 200 ms step until ESC. An entry with
 * flag 1 switches the open source or blanks the area; the entries after it take their frames from
 * the source left open, so they must be walked in list order. AVI frames come from a frame getter
 * made on first use, and FLI/FLC frames are turned into a DIB, so that both go through the same
 * drawing call. The time code follows the count of entries shown in the current round.
 */
#include "output/display_replay.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/flic_reader.h"
#include "model/preview_media.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/clocks.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

constexpr DWORD kReplayStepMs = 200;
constexpr char kNoStream[] = "Error get video stream pointer in display only mode!";
constexpr char kNoFrame[] = "Fail to access the requested frame!";

bool IsFlicPath(const std::string& name) { return HasExtension(name, ".fli") || HasExtension(name, ".flc"); }

// What the replay holds open: one source at a time, and its frame getter while the stream stays.
struct OpenSource {
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME getter = nullptr;
  std::unique_ptr<FlicReader> flic;
  // The getter works on the stream and the stream on the file, so they are released in that order.
  // Everything is set back to null, which lets Open and the destructor call this again without a
  // double release.
  void Release() {
    if (getter != nullptr) AVIStreamGetFrameClose(getter);
    if (stream != nullptr) AVIStreamRelease(stream);
    if (file != nullptr) AVIFileRelease(file);
    getter = nullptr;
    stream = nullptr;
    file = nullptr;
    if (flic) FlicClose(flic.get());
    flic.reset();
  }
  ~OpenSource() { Release(); }
  // Lets go of the previous source before trying the new one, so after a failure nothing drawable
  // of the old clip is left.
  bool Open(const std::string& name) {
    Release();
    if (IsFlicPath(name)) {
      flic = std::make_unique<FlicReader>();
      if (FlicOpen(flic.get(), name.c_str()) == 0) return true;
      flic.reset();
      return false;
    }
    if (AVIFileOpen(&file, name.c_str(), OF_WRITE, nullptr) == AVIERR_OK) {
      if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) stream = nullptr;
    } else {
      // A name that does not open as a file is tried directly as a stream; file then stays null
      // and Release skips it.
      file = nullptr;
      if (AVIStreamOpenFromFile(&stream, name.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
        stream = nullptr;
      }
    }
    return stream != nullptr;
  }
};

// The reader's frame (top line first) as a bottom-up 8-bit DIB.
std::vector<BYTE> FlicFrameDib(const FlicReader* reader) {
  const BITMAPINFOHEADER* info = FlicInfo(reader);
  const DWORD stride = FlicStride(reader);
  const LONG height = std::abs(info->biHeight);
  // A 40-byte header, 256 colours of 4 bytes (1024) and then the rows, so pixels start at byte
  // 1064. They follow the colour table directly because the drawing call passes no separate pixel
  // pointer.
  std::vector<BYTE> dib(40 + 1024 + static_cast<std::size_t>(stride) * height);
  BITMAPINFOHEADER h = *info;
  h.biHeight = height;
  h.biClrUsed = 256;
  h.biSizeImage = stride * static_cast<DWORD>(height);
  std::memcpy(dib.data(), &h, sizeof h);
  std::memcpy(dib.data() + 40, FlicColors(reader), 1024);
  const BYTE* rows = FlicRows(reader);
  for (LONG y = 0; y < height; ++y) {
    // Row 0 of the reader goes last: with a height of 200 it lands in row 199 of the DIB.
    std::memcpy(dib.data() + 1064 + static_cast<std::size_t>(height - 1 - y) * stride,
                rows + static_cast<std::size_t>(y) * stride, stride);
  }
  return dib;
}

}  // namespace

int RunDisplayOnlyReplay(NormalCompile& c) {
  CMakeMovieDlg& dlg = c.dlg;
  HDRAWDIB dd = DrawDibOpen();
  struct DrawDibGone {
    HDRAWDIB dd;
    ~DrawDibGone() { DrawDibClose(dd); }
  } drawDibGone{dd};
  // Declared after the DrawDib guard and so destroyed before it: every return closes the source
  // first and the DrawDib context last.
  OpenSource open;
  const auto draw = [&](const BITMAPINFOHEADER* header) {
    if (dlg.PaintDC == nullptr || header == nullptr) return;
    DrawDibDraw(dd, dlg.PaintDC, c.previewX, 20, 160, 120, header, nullptr, 0, 0, header->biWidth,
                std::abs(header->biHeight), DDF_HALFTONE);
  };
  LONG count = 0;
  PlayEntry* cursor = dlg.PlayList;
  for (;;) {
    // Reaching the unfilled last entry starts the next round, and the count restarts with it so
    // the time code returns to the range start.
    if (cursor == nullptr || cursor->next == nullptr) {
      count = 0;
      cursor = dlg.PlayList;
    }
    const DWORD passStart = GetTickCount();
    if (TakeOneForEscape()) break;
    // The list's last entry is the unfilled one: a list of it alone shows nothing.
    if (cursor != nullptr && cursor->next != nullptr) {
      if (cursor->flag == 1 && cursor->name.empty()) {
        if (dlg.PaintDC != nullptr) dlg.PaintDC->PatBlt(c.previewX, 20, 160, 120, BLACKNESS);
      } else {
        // Only flag 1 opens a source. Other entries skip this and need the stream or animation
        // that an earlier entry opened.
        if (cursor->flag == 1 && !open.Open(cursor->name)) {
          AfxMessageBox(kNoStream, MB_ICONSTOP);
          return -1;
        }
        if (open.stream != nullptr) {
          if (open.getter == nullptr) open.getter = AVIStreamGetFrameOpen(open.stream, nullptr);
          if (open.getter == nullptr) {
            AfxMessageBox("AVIStreamGetFrameOpen failed!", MB_ICONSTOP);
            return -1;
          }
          const auto* frame = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(open.getter, cursor->frame));
          if (frame == nullptr) {
            AfxMessageBox(kNoFrame, MB_ICONSTOP);
            return -1;
          }
          draw(frame);
        } else if (open.flic) {
          if (SeekFlicFrame(open.flic.get(), cursor->frame) != 0) {
            AfxMessageBox(kNoFrame, MB_ICONSTOP);
            return -1;
          }
          const std::vector<BYTE> dib = FlicFrameDib(open.flic.get());
          draw(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()));
        }
      }
      // The time shown is that of the compiled movie, not of the slower replay: at 25 frames per
      // second entry 10 shows the range start plus 400 ms.
      const LONG t = static_cast<LONG>(std::trunc(1000.0 / dlg.CompileFps * count + dlg.RangeStart));
      dlg.SetDlgItemText(dlg.TimeCodeControlId, dlg.FormatTimeCode(t));
      ++count;
      cursor = cursor->next;
    }
    // Measured from the start of the pass, so drawing time counts toward the 200 ms. It also paces
    // the loop when there is nothing to show.
    WaitUntilTicksPassed(passStart, kReplayStepMs);
  }
  return 1;
}
