// The video compression manager: compressors and decompressors found by four-character code,
// over libavcodec (and libswscale for pixel formats). Frames cross as packed DIBs: a
// BITMAPINFOHEADER, its colour table, then bottom-up rows padded to 4 bytes.
//
// Compressors: "MJPG" (Motion JPEG), "MSVC" and "CRAM" (Video-1), "cvid" (Cinepak), "DIB " and 0
// (uncompressed 24-bit), and the other codes libavcodec has an encoder for. Each compresses one
// frame in and one frame out; a key frame is made whenever ICCOMPRESS_KEYFRAME asks for one. A
// code without an encoder here cannot be opened (ICOpen returns null).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

class VideoCompressor;
using HIC = VideoCompressor*;

constexpr DWORD ICTYPE_VIDEO = mmioFOURCC('v', 'i', 'd', 'c');

// ICOpen modes.
constexpr UINT ICMODE_COMPRESS = 1;
constexpr UINT ICMODE_DECOMPRESS = 2;
constexpr UINT ICMODE_QUERY = 4;

// Results.
constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_INTERNAL = -4;
constexpr LRESULT ICERR_BADFLAGS = -5;
constexpr LRESULT ICERR_BADPARAM = -6;
constexpr LRESULT ICERR_BADSIZE = -7;
constexpr LRESULT ICERR_BADHANDLE = -8;
constexpr LRESULT ICERR_ERROR = -100;

// Messages of ICSendMessage (the parameters are pointers passed as LPARAM).
constexpr UINT ICM_COMPRESS_GET_FORMAT = 0x4004;  // (input header, output format or null)
constexpr UINT ICM_COMPRESS_GET_SIZE = 0x4005;    // (input header, output format)
constexpr UINT ICM_COMPRESS_QUERY = 0x4006;       // (input header, output format or null)
constexpr UINT ICM_COMPRESS_BEGIN = 0x4007;       // (input header, output format)
constexpr UINT ICM_COMPRESS_END = 0x4009;
constexpr UINT ICM_COMPRESS_FRAMES_INFO = 0x4046; // (ICCOMPRESSFRAMES*, its size)

// ICCompress flags.
constexpr DWORD ICCOMPRESS_KEYFRAME = 0x00000001;
// Output flag of ICCompress (the AVI index's key-frame flag).
constexpr DWORD ICCOMPRESS_OUT_KEYFRAME = 0x00000010;

// Quality: 0..10000; ICQUALITY_DEFAULT leaves the codec's own.
constexpr DWORD ICQUALITY_LOW = 0;
constexpr DWORD ICQUALITY_HIGH = 10000;
constexpr DWORD ICQUALITY_DEFAULT = 0xFFFFFFFFu;

// What ICM_COMPRESS_FRAMES_INFO tells a compressor about the frames to come.
struct ICCOMPRESSFRAMES {
  DWORD dwFlags = 0;
  LONG lStartFrame = 0;
  LONG lFrameCount = 0;
  LONG lQuality = -1;     // 0..10000, -1 default
  LONG lDataRate = 0;     // bytes per second, 0 for no limit
  LONG lKeyRate = 0;      // a key frame every n frames, 0 for none asked
  DWORD dwRate = 0;       // frame rate as rate / scale
  DWORD dwScale = 0;
};

// Compressor information.
constexpr DWORD VIDCF_QUALITY = 0x0001;
constexpr DWORD VIDCF_TEMPORAL = 0x0004;
constexpr DWORD VIDCF_CRUNCH = 0x0010;  // supports a data-rate limit
struct ICINFO {
  DWORD fccType = 0;
  DWORD fccHandler = 0;
  DWORD dwFlags = 0;
  char szName[16] = {};
  char szDescription[128] = {};
};

// Opens a compressor (or, with ICMODE_DECOMPRESS, a decompressor) by code; null when there is
// none for it. Code 0 is no compressor: null.
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode);
LRESULT ICClose(HIC hic);
// Whether each frame the compressor makes depends on that frame and the settings alone (nothing
// carries over from one frame to the next), so that frames given to several compressors of the
// same code and settings come out with the bytes one compressor would give them.
bool ICCompressFramesStandAlone(HIC hic);
LRESULT ICSendMessage(HIC hic, UINT msg, LPARAM p1, LPARAM p2);
LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size);
// The n-th compressor that can be opened here (for the settings dialogs); FALSE past the last.
BOOL ICInfo(DWORD fccType, DWORD n, ICINFO* info);

// Compresses one frame. lpbiOutput receives the output format with biSizeImage set to the
// compressed size; lpData receives the compressed bytes (room for ICCompressGetSize bytes).
// lpckid (optional) receives the chunk type ("dc"), lpdwFlags (optional) ICCOMPRESS_OUT_KEYFRAME
// for a key frame. dwFrameSize, when nonzero, asks for at most that many bytes. The previous frame
// is not needed (the codec keeps its own reference) and may be null.
DWORD ICCompress(HIC hic, DWORD dwFlags, BITMAPINFOHEADER* lpbiOutput, void* lpData,
                 const BITMAPINFOHEADER* lpbiInput, const void* lpBits, DWORD* lpckid, DWORD* lpdwFlags,
                 LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality, const BITMAPINFOHEADER* lpbiPrev,
                 const void* lpPrev);

// The message forms, as functions.
inline LRESULT ICCompressGetFormatSize(HIC hic, const BITMAPINFOHEADER* in) {
  return ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, reinterpret_cast<LPARAM>(in), 0);
}
inline LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
  return ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, reinterpret_cast<LPARAM>(in), reinterpret_cast<LPARAM>(out));
}
inline LRESULT ICCompressGetSize(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  return ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, reinterpret_cast<LPARAM>(in), reinterpret_cast<LPARAM>(out));
}
inline LRESULT ICCompressQuery(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  return ICSendMessage(hic, ICM_COMPRESS_QUERY, reinterpret_cast<LPARAM>(in), reinterpret_cast<LPARAM>(out));
}
inline LRESULT ICCompressBegin(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  return ICSendMessage(hic, ICM_COMPRESS_BEGIN, reinterpret_cast<LPARAM>(in), reinterpret_cast<LPARAM>(out));
}
inline LRESULT ICCompressEnd(HIC hic) { return ICSendMessage(hic, ICM_COMPRESS_END, 0, 0); }
inline LRESULT ICCompressFramesInfo(HIC hic, const ICCOMPRESSFRAMES* frames) {
  return ICSendMessage(hic, ICM_COMPRESS_FRAMES_INFO, reinterpret_cast<LPARAM>(frames), sizeof(ICCOMPRESSFRAMES));
}

// The state of a compressor chosen for a compile; ICCompressorFree closes what it holds.
struct COMPVARS {
  LONG cbSize = sizeof(COMPVARS);
  DWORD dwFlags = 0;
  HIC hic = nullptr;
  DWORD fccType = ICTYPE_VIDEO;
  DWORD fccHandler = 0;
  LONG lKey = 0;
  LONG lDataRate = 0;
  LONG lQ = -1;
};
void ICCompressorFree(COMPVARS* cv);

// A compressor that can be opened here.
struct CompressorEntry {
  DWORD fccHandler = 0;
  std::string name;         // the code's short name
  std::string description;  // for the settings dialogs
};
// The compressors of this system, in the order of the settings dialogs ("DIB " first).
std::vector<CompressorEntry> ListCompressors();
// TRUE when a compressor for the code can be opened.
bool HasCompressor(DWORD fccHandler);

namespace vcmtest {
std::size_t LiveCompressors();
// The n-th ICCompress call from now (1 = the next) and the count - 1 calls after it fail with
// ICERR_ERROR; n 0 switches it off.
void FailNthCompress(unsigned n, unsigned count = 1);
// For ICCompress: whether this call is one of the failures asked for.
bool TakeInjectedCompressFailure();

// A compressor of a test's own: ICOpen gives it for its code (for compressing and queries) until
// it is removed. Its output format is formatSize bytes: a header of the input's size with the
// code as compression and biSize = formatSize, unless makeFormat fills the (zeroed) bytes itself.
// Each ICCompress hands the frame to compress and passes its bytes on as the frame's data, a key
// frame when one was asked for or it is the first.
struct TestCompressor {
  DWORD formatSize = 40;
  std::function<void(const BITMAPINFOHEADER& input, BYTE* format)> makeFormat;
  std::function<std::vector<BYTE>(LONG frameNum, const BITMAPINFOHEADER& input, const BYTE* bits, bool key)> compress;
  DWORD maxFrameSize = 65536;  // what ICM_COMPRESS_GET_SIZE reports
};
void RegisterTestCompressor(DWORD code, TestCompressor compressor);
void RemoveTestCompressor(DWORD code);
}
