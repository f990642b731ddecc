/*
 * Turns the media header records into their stored bytes and back, one field at a time, so memory
 * layout and padding play no part. Each writer has a reader that must take the same fields in the
 * same order and width, since nothing in the stream marks where a field begins. The
 * WriteMediaHeader overloads chain the block writers. The ReadMediaHeader overloads chain the
 * block readers inside ReadWhole, the one place here that checks whether the bytes sufficed.
 */
#include "platform/maker/media_headers.h"

#include "platform/win/bitmap_info_io.h"

void WriteBitmapInfoHeader(ByteWriter& w, const BITMAPINFOHEADER& h) { WriteBitmapInfoFields(w, h); }

void ReadBitmapInfoHeader(ByteReader& r, BITMAPINFOHEADER* h) { ReadBitmapInfoFields(r, h); }

// Adds 16 bytes: 2 + 2 + 4 + 4 + 2 + 2. Both the video and the WAV header embed this block.
void WritePcmWaveFormat(ByteWriter& w, const PCMWAVEFORMAT& f) {
  w.u16(f.wFormatTag);
  w.u16(f.nChannels);
  w.u32(f.nSamplesPerSec);
  w.u32(f.nAvgBytesPerSec);
  w.u16(f.nBlockAlign);
  w.u16(f.wBitsPerSample);
}

void ReadPcmWaveFormat(ByteReader& r, PCMWAVEFORMAT* f) {
  f->wFormatTag = r.u16();
  f->nChannels = r.u16();
  f->nSamplesPerSec = r.u32();
  f->nAvgBytesPerSec = r.u32();
  f->nBlockAlign = r.u16();
  f->wBitsPerSample = r.u16();
}

// Eleven 32-bit values and the 64 name bytes give 44 + 64 = 108 bytes, which puts the video stream
// block at its offset of 108.
void WriteVideoMainHeader(ByteWriter& w, const VideoMainHeader& h) {
  w.u32(h.maxBytesPerSec);
  w.u32(h.flags);
  w.u32(h.caps);
  w.u32(h.streams);
  w.u32(h.suggestedBufferSize);
  w.u32(h.width);
  w.u32(h.height);
  w.u32(h.scale);
  w.u32(h.rate);
  w.u32(h.length);
  w.u32(h.fieldOption);
  // The full array goes out without a length or terminator, so the block size does not depend on
  // the text.
  w.bytes(h.fileType, sizeof h.fileType);
}

void ReadVideoMainHeader(ByteReader& r, VideoMainHeader* h) {
  h->maxBytesPerSec = r.u32();
  h->flags = r.u32();
  h->caps = r.u32();
  h->streams = r.u32();
  h->suggestedBufferSize = r.u32();
  h->width = r.u32();
  h->height = r.u32();
  h->scale = r.u32();
  h->rate = r.u32();
  h->length = r.u32();
  h->fieldOption = r.u32();
  r.bytes(h->fileType, sizeof h->fileType);
}

void WriteVideoStreamInfo(ByteWriter& w, const VideoStreamInfo& h) {
  w.u32(h.type);
  w.u32(h.handler);
  w.u32(h.flags);
  w.u32(h.caps);
  w.u16(h.priority);
  w.u16(h.language);
  w.u32(h.scale);
  w.u32(h.rate);
  w.u32(h.start);
  w.u32(h.length);
  w.u32(h.initialFrames);
  w.u32(h.suggestedBufferSize);
  w.u32(h.quality);
  w.u32(h.sampleSize);
  // The frame edges are signed and may be negative, so they use the signed 16-bit calls here and
  // in the reader.
  w.i16(h.frame.left);
  w.i16(h.frame.top);
  w.i16(h.frame.right);
  w.i16(h.frame.bottom);
  w.u32(h.editCount);
  w.u32(h.formatChangeCount);
  w.bytes(h.name, sizeof h.name);
}

// Does not report a short read itself; a caller that uses this block alone has to test the reader
// afterwards.
void ReadVideoStreamInfo(ByteReader& r, VideoStreamInfo* h) {
  h->type = r.u32();
  h->handler = r.u32();
  h->flags = r.u32();
  h->caps = r.u32();
  h->priority = r.u16();
  h->language = r.u16();
  h->scale = r.u32();
  h->rate = r.u32();
  h->start = r.u32();
  h->length = r.u32();
  h->initialFrames = r.u32();
  h->suggestedBufferSize = r.u32();
  h->quality = r.u32();
  h->sampleSize = r.u32();
  h->frame.left = r.i16();
  h->frame.top = r.i16();
  h->frame.right = r.i16();
  h->frame.bottom = r.i16();
  h->editCount = r.u32();
  h->formatChangeCount = r.u32();
  r.bytes(h->name, sizeof h->name);
}

// Unlike the video stream block, scale and rate come late here, after samplesPerSec, and the time
// span follows the two 16-bit fields. The two blocks are both 132 bytes long, so mixing up their
// field orders would not show in the size.
void WriteAudioStreamInfo(ByteWriter& w, const AudioStreamInfo& h) {
  w.u32(h.type);
  w.u32(h.handler);
  w.u32(h.flags);
  w.u32(h.caps);
  w.u16(h.hasAudio);
  w.u16(h.reserved);
  w.u32(h.spanStartMs);
  w.u32(h.spanEndMs);
  w.u32(h.start);
  w.u32(h.length);
  w.u32(h.initialFrames);
  w.u32(h.suggestedBufferSize);
  w.u32(h.quality);
  w.u32(h.sampleSize);
  w.u32(h.samplesPerSec);
  w.u32(h.scale);
  w.u32(h.rate);
  w.u32(h.formatChangeCount);
  w.bytes(h.name, sizeof h.name);
}

void ReadAudioStreamInfo(ByteReader& r, AudioStreamInfo* h) {
  h->type = r.u32();
  h->handler = r.u32();
  h->flags = r.u32();
  h->caps = r.u32();
  h->hasAudio = r.u16();
  h->reserved = r.u16();
  h->spanStartMs = r.u32();
  h->spanEndMs = r.u32();
  h->start = r.u32();
  h->length = r.u32();
  h->initialFrames = r.u32();
  h->suggestedBufferSize = r.u32();
  h->quality = r.u32();
  h->sampleSize = r.u32();
  h->samplesPerSec = r.u32();
  h->scale = r.u32();
  h->rate = r.u32();
  h->formatChangeCount = r.u32();
  r.bytes(h->name, sizeof h->name);
}

// The order of the calls sets the block offsets: 0, 108, 240, 372 and 412, ending at 428.
void WriteMediaHeader(ByteWriter& w, const VideoFileHeader& h) {
  WriteVideoMainHeader(w, h.main);
  WriteVideoStreamInfo(w, h.video);
  WriteAudioStreamInfo(w, h.audio);
  WriteBitmapInfoHeader(w, h.videoFormat);
  WritePcmWaveFormat(w, h.audioFormat);
}

// Five 32-bit values put the format at offset 20; its 16 bytes and the last two values bring the
// total to 44.
void WriteMediaHeader(ByteWriter& w, const WaveFileHeader& h) {
  w.u32(h.riffTag);
  w.u32(h.riffSize);
  w.u32(h.waveTag);
  w.u32(h.fmtTag);
  w.u32(h.fmtSize);
  WritePcmWaveFormat(w, h.format);
  w.u32(h.dataTag);
  w.u32(h.dataSize);
}

void WriteMediaHeader(ByteWriter& w, const ImageSequenceHeader& h) {
  w.u16(h.fieldMode);
  w.u16(h.frameCount);
  w.u16(h.framesPerSecond);
  // Goes through a copy because the packed record holds the bitmap information at offset 6, where
  // a reference to it could be misaligned.
  WriteBitmapInfoHeader(w, SequenceBitmapInfo(h));
}

void WriteMediaHeader(ByteWriter& w, const BITMAPINFOHEADER& h) { WriteBitmapInfoHeader(w, h); }

namespace {
// Runs a reader over a record and zeroes the record when the bytes ran out.
template <typename Header, typename Fill>
bool ReadWhole(ByteReader& r, Header* h, Fill fill) {
  // Filling a temporary keeps a half-read record from ever reaching the caller.
  Header tmp{};
  fill(&tmp);
  // A single test after the last field covers the whole record, so it relies on the reader
  // remembering an earlier failure.
  if (!r.ok()) {
    *h = Header{};
    return false;
  }
  *h = tmp;
  return true;
}
}  // namespace

bool ReadMediaHeader(ByteReader& r, VideoFileHeader* h) {
  return ReadWhole(r, h, [&](VideoFileHeader* t) {
    ReadVideoMainHeader(r, &t->main);
    ReadVideoStreamInfo(r, &t->video);
    ReadAudioStreamInfo(r, &t->audio);
    ReadBitmapInfoHeader(r, &t->videoFormat);
    ReadPcmWaveFormat(r, &t->audioFormat);
  });
}

// Tags and sizes are taken as they are found; true means only that 44 bytes were there, not that
// they describe a WAV file.
bool ReadMediaHeader(ByteReader& r, WaveFileHeader* h) {
  return ReadWhole(r, h, [&](WaveFileHeader* t) {
    t->riffTag = r.u32();
    t->riffSize = r.u32();
    t->waveTag = r.u32();
    t->fmtTag = r.u32();
    t->fmtSize = r.u32();
    ReadPcmWaveFormat(r, &t->format);
    t->dataTag = r.u32();
    t->dataSize = r.u32();
  });
}

bool ReadMediaHeader(ByteReader& r, ImageSequenceHeader* h) {
  return ReadWhole(r, h, [&](ImageSequenceHeader* t) {
    t->fieldMode = r.u16();
    t->frameCount = r.u16();
    t->framesPerSecond = r.u16();
    // Read into an aligned local first, since the packed member's address must not be handed out
    // as a pointer.
    BITMAPINFOHEADER bi;
    ReadBitmapInfoHeader(r, &bi);
    SetSequenceBitmapInfo(t, bi);
  });
}

bool ReadMediaHeader(ByteReader& r, BITMAPINFOHEADER* h) {
  return ReadWhole(r, h, [&](BITMAPINFOHEADER* t) { ReadBitmapInfoHeader(r, t); });
}
