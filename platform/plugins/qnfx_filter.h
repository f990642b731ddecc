/* The interface between the editor and a filter plug-in.
 *
 * A plug-in is a shared library named "*.8bf" built against this header alone, e.g.
 *   cc -shared -fPIC -o myfilter.8bf myfilter.c
 * For each filter n it holds exports ENTRYPOINT<n> (QnfxEntryPoint) and names the filter with
 * QNFX_FILTER(n, "Category", "Menu name") at file scope. The editor reads the names from the
 * file without loading it; the code runs only when the user opens the filter's options or a
 * picture is rendered with it.
 *
 * Calls: selector 1 (parameters: the plug-in may show its own dialog and keeps its settings in
 * the parameter block), 2 (prepare), 3 (start: the plug-in sets the rectangles and planes it
 * wants), 4 (continue: inData/outData point at what it asked for; it asks for the next part or
 * sets both rectangles empty), 5 (finish). *result = 0 means success; anything else ends the run.
 * Pixels are interleaved red, green, blue bytes, top row first.
 */
#ifndef QNFX_FILTER_H
#define QNFX_FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  qnfxSelectorAbout = 0,
  qnfxSelectorParameters = 1,
  qnfxSelectorPrepare = 2,
  qnfxSelectorStart = 3,
  qnfxSelectorContinue = 4,
  qnfxSelectorFinish = 5
};

/* 'QNFX' with "Q" in the most significant byte. */
#define QNFX_HOST_SIGNATURE 0x514E4658u
#define QNFX_IMAGE_MODE_RGB 3

typedef struct QnfxRect {
  int32_t top, left, bottom, right;
} QnfxRect;

/* A picture handed to the display callback: rows of rowBytes from baseAddr, 3 bytes a pixel. */
typedef struct QnfxPixelMap {
  int32_t width, height;
  int32_t rowBytes;
  const uint8_t* baseAddr;
} QnfxPixelMap;

/* A picture the display callback draws into: 3 bytes a pixel (red, green, blue), rows of
 * rowBytes, top row first. */
typedef struct QnfxSurface {
  int32_t width, height;
  int32_t rowBytes;
  uint8_t* bits;
} QnfxSurface;

/* Where a plug-in's own dialog belongs: the options dialog's widget and its native window id;
 * displaySurface is a surface the host shows (for the display callback), or null. */
typedef struct QnfxPlatformData {
  void* parentWidget;
  uint64_t parentWindowId;
  QnfxSurface* displaySurface;
} QnfxPlatformData;

typedef struct QnfxFilterRecord QnfxFilterRecord;

struct QnfxFilterRecord {
  uint32_t recordSize; /* sizeof(QnfxFilterRecord) as the host knows it */
  int32_t (*abortProc)(void);
  void (*progressProc)(int32_t done, int32_t total);
  /* The parameter block the editor stores with the effect; newParameters replaces it by a new
   * zero-filled block of size bytes (at most 65535) and returns it, or null. */
  void* parameters;
  uint32_t parameterSize;
  void* (*newParameters)(QnfxFilterRecord* record, uint32_t size);
  int32_t imageWidth, imageHeight;
  int16_t planes; /* 3 */
  QnfxRect filterRect;
  uint8_t backColor[3];
  int32_t maxSpace;
  QnfxRect inRect;
  int16_t inLoPlane, inHiPlane;
  QnfxRect outRect;
  int16_t outLoPlane, outHiPlane;
  void* inData;
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;
  uint32_t hostSig;
  int16_t imageMode;
  QnfxPlatformData* platformData; /* null while rendering */
  void (*processEvent)(void* event);
  /* Draws srcRect of source with its top-left at (dstRow, dstCol) of platformContext, a
   * QnfxSurface, clipped to it; returns 1. */
  int16_t (*displayPixels)(const QnfxPixelMap* source, const QnfxRect* srcRect, int32_t dstRow,
                           int32_t dstCol, void* platformContext);
  /* A plug-in that makes a coverage mask sets these to 'Q' and 'N' and writes its coverage
   * (0..128, one byte a pixel, top row first, maskRowBytes a row) into maskData when it is set. */
  char maskMarker[2];
  uint8_t* maskData;
  int32_t maskRowBytes;
  void* hostData; /* the host's own */
};

typedef void (*QnfxEntryPoint)(int16_t selector, QnfxFilterRecord* record, intptr_t* data,
                               int16_t* result);

/* The names of a filter, as data in the file's section ".qnfx". */
#define QNFX_RESOURCE_MAGIC "QNFXRES"
#define QNFX_RESOURCE_TEXT_BYTES 64
typedef struct QnfxResourceEntry {
  char magic[8];  /* QNFX_RESOURCE_MAGIC */
  char type[8];   /* "PiMI" (category) or "_8BFM" (menu name), zero-padded */
  uint16_t number; /* the filter index */
  uint16_t size;   /* bytes of the resource: head and text with its zero */
  uint8_t head[2];
  char text[QNFX_RESOURCE_TEXT_BYTES];
} QnfxResourceEntry;

#define QNFX_RESOURCE_(n, kind, tag, str)                                                   \
  __attribute__((used, section(".qnfx"))) static const QnfxResourceEntry qnfx_##kind##_##n = { \
      QNFX_RESOURCE_MAGIC, tag, (uint16_t)(n), (uint16_t)(2 + sizeof(str)), {0, 0}, str}

#define QNFX_FILTER(n, category, menuName)          \
  QNFX_RESOURCE_(n, pimi, "PiMI", category);   \
  QNFX_RESOURCE_(n, bfm, "_8BFM", menuName)

#ifdef __cplusplus
}
#endif

#endif /* QNFX_FILTER_H */
