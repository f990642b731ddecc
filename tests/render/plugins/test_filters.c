/* Filter plug-ins of the tests. Each call appends what it saw to the file named by
 * QNFX_TEST_LOG. QNFX_TEST_CANCEL=1 cancels at the parameters call; QNFX_TEST_AMOUNT=n stores n in
 * a 4-byte parameter block there; QNFX_TEST_BAD_RECT=1 asks for a rectangle outside the picture. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/plugins/qnfx_filter.h"

/* The number declared here is the one the matching entry point passes to Run. The categories of 1
   and 3 differ only in case, which the dialog test relies on. */
QNFX_FILTER(1, "Test Filters", "Invert");
QNFX_FILTER(2, "Test Filters", "Per Plane");
QNFX_FILTER(3, "test filters", "Half Mask");

#ifdef QNFX_TEST_MARKER_VARIANT
/* A constructor function runs when the shared library is loaded, before any entry point is called,
   so the file appears even if no filter is run. */
__attribute__((constructor)) static void WriteMarker(void) {
  const char* path = getenv("QNFX_TEST_MARKER_FILE");
  if (path != NULL) {
    FILE* f = fopen(path, "w");
    if (f != NULL) fclose(f);
  }
}
#endif

static int EnvFlag(const char* name) {
  const char* v = getenv(name);
  return v != NULL && strcmp(v, "1") == 0;
}

/* Opens the log for appending and closes it again on every call, so the lines of several runs add
   up and can be read as soon as a call returns. Without the variable nothing is written. */
static void Log(int index, int16_t selector, const QnfxFilterRecord* r, const intptr_t* data) {
  const char* path = getenv("QNFX_TEST_LOG");
  if (path == NULL) return;
  FILE* f = fopen(path, "a");
  if (f == NULL) return;
  /* Stays -1 when there is no block of at least 4 bytes, which tells a missing block from a stored
     0. */
  int32_t amount = -1;
  if (r->parameters != NULL && r->parameterSize >= 4) memcpy(&amount, r->parameters, 4);
  fprintf(f,
          "filter=%d sel=%d data=%ld size=%dx%d planes=%d sig=%08x mode=%d back=%d,%d,%d maxspace=%d "
          "widget=%d params=%u amount=%d filterrect=%d,%d,%d,%d in=%d,%d,%d,%d/%d-%d out=%d,%d,%d,%d/%d-%d "
          "rowbytes=%d,%d mask=%d",
          index, selector, (long)*data, r->imageWidth, r->imageHeight, r->planes, (unsigned)r->hostSig,
          r->imageMode, r->backColor[0], r->backColor[1], r->backColor[2], r->maxSpace,
          r->platformData != NULL && r->platformData->parentWidget != NULL, (unsigned)r->parameterSize, amount,
          r->filterRect.top, r->filterRect.left, r->filterRect.bottom, r->filterRect.right, r->inRect.top,
          r->inRect.left, r->inRect.bottom, r->inRect.right, r->inLoPlane, r->inHiPlane, r->outRect.top,
          r->outRect.left, r->outRect.bottom, r->outRect.right, r->outLoPlane, r->outHiPlane, r->inRowBytes,
          r->outRowBytes, r->maskData != NULL);
  /* Pixels are read only at the Continue call, and only when the host has supplied input data. */
  if (selector == qnfxSelectorContinue && r->inData != NULL) {
    const uint8_t* p = (const uint8_t*)r->inData;
    fprintf(f, " first=%d,%d,%d", p[0], p[1], p[2]);
  }
  fputc('\n', f);
  fclose(f);
}

/* Asks for the same area and planes of input and output, so Run can walk both with one set of
   counters. The plane range includes both ends. */
static void SetRects(QnfxFilterRecord* r, QnfxRect rect, int16_t lo, int16_t hi) {
  r->inRect = rect;
  r->outRect = rect;
  r->inLoPlane = r->outLoPlane = lo;
  r->inHiPlane = r->outHiPlane = hi;
}

static void Parameters(QnfxFilterRecord* r, int16_t* result) {
  if (EnvFlag("QNFX_TEST_CANCEL")) {
    *result = -128;
    return;
  }
  const char* amount = getenv("QNFX_TEST_AMOUNT");
  if (amount != NULL) {
    /* The block comes from the host's allocator, and the host keeps it in the record for later
       runs. */
    void* block = r->newParameters(r, 4);
    if (block == NULL) {
      *result = -108;
      return;
    }
    int32_t v = atoi(amount);
    memcpy(block, &v, 4);
  }
}

/* Logs the call, then acts on its selector. Start names the first rectangle and planes wanted;
   Continue works on the buffers for them and then names the next, or an empty rectangle when
   finished. */
static void Run(int index, int16_t selector, QnfxFilterRecord* r, intptr_t* data, int16_t* result) {
  *result = 0;
  Log(index, selector, r, data);
  const QnfxRect empty = {0, 0, 0, 0};
  switch (selector) {
    case qnfxSelectorParameters:
      Parameters(r, result);
      /* Counts accepted parameters calls; a cancelled or failed one leaves the data word alone. */
      if (*result == 0) *data += 1;
      return;
    case qnfxSelectorStart:
      if (EnvFlag("QNFX_TEST_BAD_RECT")) {
        QnfxRect bad = {0, 0, r->imageHeight + 5, r->imageWidth};
        SetRects(r, bad, 0, 2);
      } else if (index == 2) {
        /* The order is top, left, bottom, right, so this leaves out column 0. */
        QnfxRect part = {0, 1, r->imageHeight, r->imageWidth};
        SetRects(r, part, 0, 0);
      } else {
        SetRects(r, r->filterRect, 0, 2);
      }
      return;
    case qnfxSelectorContinue: {
      const int planes = r->inHiPlane - r->inLoPlane + 1;
      const int rows = r->inRect.bottom - r->inRect.top;
      /* Counts bytes, not pixels: 8 columns of planes 0 to 2 make 24. Row starts come from the row
         byte counts, which may be larger. */
      const int cols = (r->inRect.right - r->inRect.left) * planes;
      for (int y = 0; y < rows; ++y) {
        const uint8_t* in = (const uint8_t*)r->inData + (size_t)y * (size_t)r->inRowBytes;
        uint8_t* out = (uint8_t*)r->outData + (size_t)y * (size_t)r->outRowBytes;
        for (int x = 0; x < cols; ++x) out[x] = (uint8_t)(index == 3 ? in[x] : 255 - in[x]);
      }
      /* The mask has one byte per pixel and is filled over the whole picture, whatever rectangle
         was asked for. */
      if (index == 3 && r->maskData != NULL) {
        for (int y = 0; y < r->imageHeight; ++y) memset(r->maskData + (size_t)y * (size_t)r->maskRowBytes, 64, (size_t)r->imageWidth);
      }
      /* These two letters tell the host that the filter makes a mask; they are set even when no
         mask buffer was given. */
      if (index == 3) {
        r->maskMarker[0] = 'Q';
        r->maskMarker[1] = 'N';
      }
      /* Moves on from plane 0 to 1 to 2, which makes three Continue calls; after plane 2 the empty
         rectangle ends the run. */
      if (index == 2 && r->inLoPlane < 2) {
        SetRects(r, r->inRect, (int16_t)(r->inLoPlane + 1), (int16_t)(r->inLoPlane + 1));
      } else {
        SetRects(r, empty, 0, 0);
      }
      return;
    }
    /* The other selectors, such as 2 and 5, need no work and are just logged. */
    default:
      return;
  }
}

void ENTRYPOINT1(int16_t selector, QnfxFilterRecord* r, intptr_t* data, int16_t* result);
void ENTRYPOINT2(int16_t selector, QnfxFilterRecord* r, intptr_t* data, int16_t* result);
void ENTRYPOINT3(int16_t selector, QnfxFilterRecord* r, intptr_t* data, int16_t* result);
/* The call does not carry the filter's number, so each entry point adds its own before joining the
   shared code. */
void ENTRYPOINT1(int16_t selector, QnfxFilterRecord* r, intptr_t* data, int16_t* result) {
  Run(1, selector, r, data, result);
}
void ENTRYPOINT2(int16_t selector, QnfxFilterRecord* r, intptr_t* data, int16_t* result) {
  Run(2, selector, r, data, result);
}
void ENTRYPOINT3(int16_t selector, QnfxFilterRecord* r, intptr_t* data, int16_t* result) {
  Run(3, selector, r, data, result);
}
