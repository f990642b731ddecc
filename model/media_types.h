// Media types of clips from their file extensions, and the kind tests on types and extensions.
#pragma once

#include <cstdint>
#include <string_view>

struct TimelineEvent;

// The timeline's MediaType of an extension with its dot (".avi" 101 ... ".psd" 215, ".wav" 301,
// ".snd" 302, ".mdi"/".mid" 303), compared on its first four characters without regard to
// case; any other extension is an image sequence (501).
std::int16_t MediaTypeOfExtension(std::string_view extension);
// Sets the clip's mediaType from the extension of its file.
void SetMediaTypeFromExtension(TimelineEvent* clip);

// Four-character extensions with their dot, any letter case.
bool IsImageFile(std::string_view extension);  // .BMP .TIF .TGA .PCX .JPG .GIF .WPG .PCT .DIB .PCD
bool IsVideoFile(std::string_view extension);  // .AVI .FLC .FLI
bool IsAudioFile(std::string_view extension);  // .WAV

bool IsImageMediaType(std::int16_t type);  // 201-207, 211, 212, 214: the images with miniatures
bool IsVideoMediaType(std::int16_t type);  // 101-103
bool IsWaveMediaType(std::int16_t type);   // 301
bool IsImageSequenceMediaType(std::int16_t type);  // 501
