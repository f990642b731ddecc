// AVI files in the shape of the AVIFile calls: files and streams, formats, samples, key frames,
// times, frame getters and the interleaving save. Our own RIFF reader and writer stand behind
// them (AVI 1.0 with idx1; OpenDML indexes and AVIX continuation segments).
//
// Handles (PAVIFILE, PAVISTREAM, PGETFRAME) are reference counted: a stream keeps its file open
// and a frame getter keeps its stream open, so a caller may release them in any order. A handle
// that was released to zero, or that was never given out, is refused (AVIERR_BADHANDLE) rather
// than used.
//
// Opening with OF_CREATE writes a new file: its bytes go to a temporary file in the same folder,
// which replaces the named file when the last reference is released. Opening without OF_CREATE
// (with OF_READ, OF_WRITE or OF_READWRITE) reads an existing file and never changes it; writes
// to its streams are refused with AVIERR_READONLY.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/win_types.h"

// ---- results -------------------------------------------------------------------------------
constexpr LONG AVIERR_OK = 0;
constexpr LONG AVIERR_UNSUPPORTED = -101;
constexpr LONG AVIERR_BADFORMAT = -102;
constexpr LONG AVIERR_MEMORY = -103;
constexpr LONG AVIERR_INTERNAL = -104;
constexpr LONG AVIERR_BADFLAGS = -105;
constexpr LONG AVIERR_BADPARAM = -106;
constexpr LONG AVIERR_BADSIZE = -107;
constexpr LONG AVIERR_BADHANDLE = -108;
constexpr LONG AVIERR_FILEREAD = -109;
constexpr LONG AVIERR_FILEWRITE = -110;
constexpr LONG AVIERR_FILEOPEN = -111;
constexpr LONG AVIERR_COMPRESSOR = -112;
constexpr LONG AVIERR_NOCOMPRESSOR = -113;
constexpr LONG AVIERR_READONLY = -114;
constexpr LONG AVIERR_NODATA = -115;
constexpr LONG AVIERR_BUFFERTOOSMALL = -116;
constexpr LONG AVIERR_CANTCOMPRESS = -117;
constexpr LONG AVIERR_USERABORT = -198;
constexpr LONG AVIERR_ERROR = -199;

// The file-creating open mode (beside OF_READ / OF_WRITE of files.h).
constexpr UINT OF_CREATE = 0x1000;

// ---- four-character codes ------------------------------------------------------------------
constexpr DWORD streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr DWORD streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');
constexpr DWORD streamtypeMIDI = mmioFOURCC('m', 'i', 'd', 's');
constexpr DWORD streamtypeTEXT = mmioFOURCC('t', 'x', 't', 's');
// "DIB ": uncompressed frames.
constexpr DWORD kFourccDIB = mmioFOURCC('D', 'I', 'B', ' ');

// ---- flags ---------------------------------------------------------------------------------
// Index and write flags of a sample.
constexpr DWORD AVIIF_LIST = 0x00000001;
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
constexpr DWORD AVIIF_NOTIME = 0x00000100;

// Main header flags.
constexpr DWORD AVIF_HASINDEX = 0x00000010;
constexpr DWORD AVIF_MUSTUSEINDEX = 0x00000020;
constexpr DWORD AVIF_ISINTERLEAVED = 0x00000100;
constexpr DWORD AVIF_TRUSTCKTYPE = 0x00000800;

// Stream information flags.
constexpr DWORD AVISTREAMINFO_DISABLED = 0x00000001;
constexpr DWORD AVISTREAMINFO_FORMATCHANGES = 0x00010000;

// File information capabilities.
constexpr DWORD AVIFILECAPS_CANREAD = 0x00000001;
constexpr DWORD AVIFILECAPS_CANWRITE = 0x00000002;
constexpr DWORD AVIFILECAPS_ALLKEYFRAMES = 0x00000010;
constexpr DWORD AVIFILECAPS_NOCOMPRESSION = 0x00000020;

// AVIStreamFindSample.
constexpr LONG FIND_NEXT = 0x0001;
constexpr LONG FIND_PREV = 0x0004;
constexpr LONG FIND_FROM_START = 0x0008;
constexpr LONG FIND_KEY = 0x0010;
constexpr LONG FIND_ANY = 0x0020;

// AVIStreamRead: as many samples as fit the buffer (and the rest of the current chunk).
constexpr LONG AVISTREAMREAD_CONVENIENT = -1;

// ---- records -------------------------------------------------------------------------------
// The "avih" chunk, field for field as the file holds it (56 bytes).
struct AVIMAINHEADER {
  DWORD dwMicroSecPerFrame = 0;
  DWORD dwMaxBytesPerSec = 0;
  DWORD dwPaddingGranularity = 0;
  DWORD dwFlags = 0;
  DWORD dwTotalFrames = 0;
  DWORD dwInitialFrames = 0;
  DWORD dwStreams = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwWidth = 0;
  DWORD dwHeight = 0;
  DWORD dwReserved[4] = {0, 0, 0, 0};
};
static_assert(sizeof(AVIMAINHEADER) == 56);
constexpr std::size_t kAviMainHeaderBytes = 56;

// The frame rectangle of a stream header: four 16-bit values.
struct AVIRECT16 {
  SHORT left = 0;
  SHORT top = 0;
  SHORT right = 0;
  SHORT bottom = 0;
};
static_assert(sizeof(AVIRECT16) == 8);

// The "strh" chunk, field for field as the file holds it (56 bytes; shorter chunks leave the
// missing fields 0).
struct AVISTREAMHEADER {
  DWORD fccType = 0;
  DWORD fccHandler = 0;
  DWORD dwFlags = 0;
  WORD wPriority = 0;
  WORD wLanguage = 0;
  DWORD dwInitialFrames = 0;
  DWORD dwScale = 0;
  DWORD dwRate = 0;
  DWORD dwStart = 0;
  DWORD dwLength = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwQuality = 0;
  DWORD dwSampleSize = 0;
  AVIRECT16 rcFrame;
};
static_assert(sizeof(AVISTREAMHEADER) == 56);
constexpr std::size_t kAviStreamHeaderBytes = 56;

// Stream information as the calls exchange it (in memory only).
struct AVISTREAMINFO {
  DWORD fccType = 0;
  DWORD fccHandler = 0;
  DWORD dwFlags = 0;
  DWORD dwCaps = 0;
  WORD wPriority = 0;
  WORD wLanguage = 0;
  DWORD dwScale = 0;
  DWORD dwRate = 0;
  DWORD dwStart = 0;
  DWORD dwLength = 0;
  DWORD dwInitialFrames = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwQuality = 0;
  DWORD dwSampleSize = 0;
  RECT rcFrame;
  DWORD dwEditCount = 0;
  DWORD dwFormatChangeCount = 0;
  char szName[64] = {};
};

// File information (108 bytes, the size the callers pass).
struct AVIFILEINFO {
  DWORD dwMaxBytesPerSec = 0;
  DWORD dwFlags = 0;
  DWORD dwCaps = 0;
  DWORD dwStreams = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwWidth = 0;
  DWORD dwHeight = 0;
  DWORD dwScale = 0;
  DWORD dwRate = 0;
  DWORD dwLength = 0;
  DWORD dwEditCount = 0;
  char szFileType[64] = {};
};
static_assert(sizeof(AVIFILEINFO) == 108);

// Options of one stream for AVISaveV.
constexpr DWORD AVICOMPRESSF_INTERLEAVE = 0x00000001;
constexpr DWORD AVICOMPRESSF_DATARATE = 0x00000002;
constexpr DWORD AVICOMPRESSF_KEYFRAMES = 0x00000004;
constexpr DWORD AVICOMPRESSF_VALID = 0x00000008;

struct AVICOMPRESSOPTIONS {
  DWORD fccType = 0;
  DWORD fccHandler = 0;        // 0: the samples are copied; otherwise recompressed with this code
  DWORD dwKeyFrameEvery = 0;   // with AVICOMPRESSF_KEYFRAMES
  DWORD dwQuality = 0;         // 0..10000
  DWORD dwBytesPerSecond = 0;  // with AVICOMPRESSF_DATARATE
  DWORD dwFlags = 0;
  void* lpFormat = nullptr;  // audio: the stream's own format (a different one is refused)
  DWORD cbFormat = 0;
  void* lpParms = nullptr;
  DWORD cbParms = 0;
  DWORD dwInterleaveEvery = 0;  // with AVICOMPRESSF_INTERLEAVE: audio every n video frames
};
using LPAVICOMPRESSOPTIONS = AVICOMPRESSOPTIONS*;

// Progress of AVISaveV in percent; returning nonzero stops the save (AVIERR_USERABORT).
using AVISAVECALLBACK = BOOL (*)(int percent);

class AviFile;
class AviStream;
class AviFrameGetter;
using PAVIFILE = AviFile*;
using PAVISTREAM = AviStream*;
using PGETFRAME = AviFrameGetter*;

// ---- library ------------------------------------------------------------------------------
void AVIFileInit();
void AVIFileExit();

// ---- files --------------------------------------------------------------------------------
// Opens (mode without OF_CREATE) or creates (OF_CREATE) an AVI file. handler must be null.
// Relative paths resolve against the program's current directory.
LONG AVIFileOpen(PAVIFILE* file, const char* path, UINT mode, const void* handler);
ULONG AVIFileAddRef(PAVIFILE file);
// Drops one reference; the count left. At zero a created file is completed and put in place.
ULONG AVIFileRelease(PAVIFILE file);
// Copies min(size, sizeof(AVIFILEINFO)) bytes of the file's information.
LONG AVIFileInfo(PAVIFILE file, AVIFILEINFO* info, LONG size);
// The n-th stream of a type (0: any type). The stream carries one reference for the caller.
LONG AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD fccType, LONG n);
// Adds a stream to a created file (before its first sample is written). Refuses a zero rate or
// scale.
LONG AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info);

// The main header exactly as read (for a created file: as it will be written once complete), and
// its chunk bytes (56 or more).
LONG AVIFileReadMainHeader(PAVIFILE file, AVIMAINHEADER* header);
LONG AVIFileReadMainHeaderBytes(PAVIFILE file, std::vector<BYTE>& bytes);

// ---- streams ------------------------------------------------------------------------------
// Opens a file and takes its n-th stream of the type; the file is released with the stream.
LONG AVIStreamOpenFromFile(PAVISTREAM* stream, const char* path, DWORD fccType, LONG n, UINT mode,
                           const void* handler);
ULONG AVIStreamAddRef(PAVISTREAM stream);
ULONG AVIStreamRelease(PAVISTREAM stream);
// The stream's information; dwLength is the length the index gives (samples that can be read).
LONG AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size);
// The stream header ("strh") exactly as read, and its chunk bytes.
LONG AVIStreamReadHeader(PAVISTREAM stream, AVISTREAMHEADER* header);
LONG AVIStreamReadHeaderBytes(PAVISTREAM stream, std::vector<BYTE>& bytes);
// The stream format ("strf"). With format null, *size receives the format's size. Otherwise up
// to *size bytes are copied and *size receives the format's size.
LONG AVIStreamReadFormat(PAVISTREAM stream, LONG pos, void* format, LONG* size);
// Sets the format of a created stream (before its first sample).
LONG AVIStreamSetFormat(PAVISTREAM stream, LONG pos, const void* format, LONG size);
// Reads samples from start. With buffer null only the byte count (and sample count) of what
// would be read is reported. A video stream reads one sample (its chunk) per call.
// AVIERR_BUFFERTOOSMALL when the first sample does not fit.
LONG AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferBytes,
                   LONG* bytesRead, LONG* samplesRead);
// Writes samples at start. Positions skipped over after the stream's end get empty samples (a
// video frame "without change"); a position already written appends at the end, as samples are
// never replaced. flags: AVIIF_KEYFRAME.
LONG AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bytes,
                    DWORD flags, LONG* samplesWritten, LONG* bytesWritten);
LONG AVIStreamStart(PAVISTREAM stream);
LONG AVIStreamLength(PAVISTREAM stream);
LONG AVIStreamEnd(PAVISTREAM stream);
// The sample found from pos by flags (FIND_PREV/FIND_NEXT/FIND_FROM_START with FIND_KEY or
// FIND_ANY), or -1.
LONG AVIStreamFindSample(PAVISTREAM stream, LONG pos, LONG flags);
LONG AVIStreamPrevKeyFrame(PAVISTREAM stream, LONG pos);
LONG AVIStreamNextKeyFrame(PAVISTREAM stream, LONG pos);
// The nearest key frame at or before pos, or -1.
LONG AVIStreamNearestKeyFrame(PAVISTREAM stream, LONG pos);
BOOL AVIStreamIsKeyFrame(PAVISTREAM stream, LONG pos);
// The byte count of the sample at pos (0 for an empty sample), or an error below 0.
LONG AVIStreamSampleSize(PAVISTREAM stream, LONG pos, LONG* size);
// Times in milliseconds from sample 0. SampleToTime rounds up, so that TimeToSample of the
// result gives the sample back; TimeToSample truncates. -1 for a bad stream or a negative input.
LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample);
LONG AVIStreamTimeToSample(PAVISTREAM stream, LONG ms);

// ---- frame getter --------------------------------------------------------------------------
// Opens a frame getter on a video stream. wanted: null for the default format (uncompressed 8,
// 16 and 24-bit streams as stored, everything else 24-bit), or a header asking for a bit depth
// (24, or 0 for the stream's own) and a size (0 x 0 for the stream's own). Null when the stream
// cannot be decoded.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
// Frame pos as a packed DIB (header, colour table, bottom-up rows padded to 4 bytes), locked in a
// movable block that the getter owns (GlobalHandle of the pointer gives it); valid until the next
// call on the getter or its close. Null when the frame cannot be read or decoded.
void* AVIStreamGetFrame(PGETFRAME getter, LONG pos);
LONG AVIStreamGetFrameClose(PGETFRAME getter);
// Frame pos as AVIStreamGetFrame gives it, copied into a new movable block that the caller owns:
// the copy's locked address (free it with GlobalUnlock and GlobalFree of GlobalHandle(p)). Null
// when the frame cannot be had or memory runs out. Frames read ahead are copied ahead too.
void* AVIStreamGetFrameCopy(PGETFRAME getter, LONG pos);

// ---- save ----------------------------------------------------------------------------------
// Writes a new file from the streams: copied samples, or video recompressed by the options'
// handler code, interleaved as the audio options ask. The file appears only when complete.
LONG AVISaveV(const char* path, const void* handler, AVISAVECALLBACK callback, int streamCount,
              PAVISTREAM* streams, LPAVICOMPRESSOPTIONS* options);

// ---- helpers -------------------------------------------------------------------------------
// The four characters of a code ("MJPG"); non-printable bytes as '.'.
std::string FourccText(DWORD fcc);

namespace avitest {
// The n-th AVIStreamInfo (or AVIStreamWrite) call from now (1 = the next) and the count - 1 calls
// after it fail; n 0 switches it off.
void FailNthStreamInfo(unsigned n, unsigned count = 1);
void FailNthStreamWrite(unsigned n, unsigned count = 1);
// The size at which a written RIFF segment is closed and an AVIX segment begun (1 GiB normally).
void SetRiffSegmentLimit(std::uint64_t bytes);
// Live handles of each kind (for leak checks).
std::size_t LiveFiles();
std::size_t LiveStreams();
std::size_t LiveFrameGetters();
}  // namespace avitest
