// Filtered resampling of one image rectangle into another: two separable passes (horizontal, then
// vertical) with one contributor list per output pixel and 14-bit fixed-point weights. The lists
// of the last few size pairs are kept; large images are resized in slices on several threads.
#pragma once

#include <vector>

#include "imaging/rgb_dib.h"

// Filter types: 0 and 1 Hermite, 2 box, 3 triangle, 4 bell, 5 B-spline, 6 Lanczos 3, 7 Mitchell;
// any other type is Hermite.
float HermiteFilter(float t);
float BoxFilter(float t);
float TriangleFilter(float t);
float BellFilter(float t);
float BSplineFilter(float t);
float Lanczos3Filter(float t);
float MitchellFilter(float t);
// The support radius of a filter type.
float FilterSupport(int type);
// The kernel of a filter type.
using FilterKernel = float (*)(float);
FilterKernel FilterKernelFor(int type);

// The left and right ends of a contributor window: floor(float(float(c) / srcLen) x srcLen).
int FloorScaled(float c, int srcLen);

// One source pixel feeding one output pixel.
struct Contributor {
  short index = 0;        // source index, already clamped into the source line
  float weight = 0.0f;    // kernel weight
  short fixedWeight = 0;  // weight / sum of the list in units of 1/16384
};

// The contributors of one output pixel, from the lowest source index to the highest.
struct ContributorList {
  std::vector<Contributor> items;
  // 0, or -1 when memory runs out.
  int Add(int index, float weight);
};

using ContributorLists = std::vector<ContributorList>;

// One list per output pixel of a line of dstLen from a line of srcLen: 0, or -1 when memory runs
// out (the lists are then empty).
int BuildContributors(ContributorLists* lists, int dstLen, int srcLen, int type);
// Writes dstLen pixels (3 bytes apart) from the source line (3 bytes apart) through the lists.
void ApplyContributors(BYTE* dst, const BYTE* src, int dstLen, const ContributorLists& lists);
void FreeContributors(ContributorLists* lists);

// The most threads one resize uses (1: only the caller's; 0: one per core, at most 8, the start
// value); returns the value it replaces. The result is the same for any number.
int SetResampleThreads(int threads);

// Scales the source rectangle into the destination rectangle (both clamped into their images
// first; pixels outside the destination rectangle are not touched, source pixels outside the
// source rectangle never read). 0; -1 no memory; the error of an image or of the intermediate.
int ResampleRect(CRgbDib dst, CRgbDib src, DibRect dstRect, DibRect srcRect, int type);
