// Pixel-format conversion and large-block fill.
#pragma once

#include "platform/win/win_types.h"

// Converts rows x width 16-bit little-endian 5-5-5 pixels into 24-bit pixels (blue, green, red;
// each 5-bit value times 8; bit 15 ignored). Rows are contiguous in both buffers: 2 x width bytes
// per source row and 3 x width bytes per target row, without padding. A width or row count of 0
// or less converts nothing.
void Rgb555ToRgb24(const void* source, void* target, int width, int rows);

// Sets count bytes of block to value, in pieces of at most 64000 bytes.
void FillHuge(void* block, BYTE value, DWORD count);
