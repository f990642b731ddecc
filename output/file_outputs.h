// The compile's outputs besides the AVI file: a WAV file of the range's audio, a numbered image
// sequence (one file per frame, or per pair of fields in the field modes) and an FLI/FLC
// animation with the range's optimized palette. Each replaces the user's file only with finished
// output; stopped or failed runs keep what the user had (image files already saved remain).
#pragma once

#include <string>

#include "output/normal_compile.h"

// The outputs as the compile's hooks run them; the dialog's result.
int RunWavOutput(NormalCompile& compile);
int RunImageSequenceOutput(NormalCompile& compile);
int RunAnimationOutput(NormalCompile& compile);

// The file name of image number n: the prefix path, four digits and the file type's extension.
std::string ImageSequenceName(const std::string& prefix, unsigned long number, WORD fileType);
// The save code of the file type and compression (-1: by the extension).
int ImageSaveCode(WORD fileType, WORD compression);

// The compile's outputs with these three and the display-only replay added to the ones given.
CompileOutputs WithFileOutputs(CompileOutputs outputs);
// Adds them to the outputs installed now (the application does it at start-up).
void InstallFileOutputs();
