/*
 * Fills a clip's media header from the file the clip names. LoadMediaHeader drops the old header,
 * then picks one of the four loaders by extension and, failing that, by media type. Each loader
 * builds a header on the stack and hands it with its size to SetMediaHeader. They share one result
 * code: 1 when the header is stored, 0 when the file's information cannot be read, -1 when storing
 * fails.
 */
#include "model/clip_operations.h"
#include "model/media_types.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi.h"
#include "platform/win/paths.h"

namespace {

int LoadVideoHeader(TimelineEvent* clip, const char* path) {
  VideoFileHeader header;
  BRL_AVIMAINHEADER(path, &header.main);
  BRL_AVIVIDEOSTREAMINFO(path, &header.video);
  // Only this call decides whether the file counts as readable; the results of the audio calls
  // below are ignored.
  if (BRL_AVIVIDEOSTREAMFORMAT(path, &header.videoFormat) == 0) return 0;
  // A file without audio leaves both audio blocks zeroed.
  BRL_AVIAUDIOSTREAMINFO(path, &header.audio);
  BRL_AVIAUDIOSTREAMFORMAT(path, &header.audioFormat);
  return SetMediaHeader(clip, &header, sizeof header) ? 1 : -1;
}

// The canonical header of the file's real "fmt " and "data" chunks, wherever they lie.
int LoadWaveHeader(TimelineEvent* clip, const std::string& path) {
  WaveFileInfo info;
  if (!ReadWaveFile(path, &info)) return 0;
  const WaveFileHeader header = CanonicalHeaderOf(info);
  return SetMediaHeader(clip, &header, sizeof header) ? 1 : -1;
}

int LoadSequenceHeader(TimelineEvent* clip, const std::string& firstImage) {
  BITMAPINFOHEADER info;
  if (ImgFileInfo(firstImage, &info) < 0) return 0;
  ImageSequenceHeader header;
  // Field mode, frame count and rate come from the clip, not from the image file, so they must be
  // set before this call.
  header.fieldMode = static_cast<WORD>(clip->sequenceInfo[0]);
  header.frameCount = static_cast<WORD>(clip->sequenceInfo[1]);
  header.framesPerSecond = static_cast<WORD>(clip->sequenceRate);
  if (header.fieldMode == 3 || header.fieldMode == 4) {
    // Every file holds one field.
    info.biHeight /= 2;
    // Halved together with the height so the two agree: 480 rows of 921600 bytes become 240 rows
    // of 460800.
    info.biSizeImage /= 2;
  }
  SetSequenceBitmapInfo(&header, info);
  return SetMediaHeader(clip, &header, sizeof header) ? 1 : -1;
}

int LoadImageHeader(TimelineEvent* clip, const std::string& path) {
  ImageFileHeader header;
  if (ImgFileInfo(path, &header) < 0) return 0;
  return SetMediaHeader(clip, &header, sizeof header) ? 1 : -1;
}

}  // namespace

int LoadMediaHeader(TimelineEvent* clipStart) {
  // Done before any reading, so a load that fails does not leave the previous file's header on the
  // clip.
  FreeMediaHeader(clipStart);
  const std::string& path = clipStart->fileInfo.path;
  const std::string extension = PathExtension(path);
  if (IsVideoFile(extension)) return LoadVideoHeader(clipStart, path.c_str());
  if (IsAudioFile(extension)) return LoadWaveHeader(clipStart, path);
  // The path of a sequence names an ordinary image, so only mediaType tells it from a still.
  if (clipStart->mediaType == kMediaImageSequence) return LoadSequenceHeader(clipStart, path);
  return LoadImageHeader(clipStart, path);
}
