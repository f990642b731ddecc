// The transition engine: draws one of the built-in transitions between two pictures A and B of
// the working size, exact at both ends (A at 0 % and below, B at 100 % and above).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/maker/fx/effects.h"

// One run.
struct TransitionRequest {
  EffectPicture a;
  EffectPicture b;
  EffectPicture output;             // always filled
  EffectPicture scratch;            // a picture the engine may use, or empty
  float percent = 0.0f;             // transition progress, clamped to 0..100
  const FilterNode* chain = nullptr;  // the transition node first
  float position = 0.0f;            // position percent through the clip
  LONG layerTime = 0;
  int fps = 0;
  const BRL_CALLBACK_PROCS* callbacks = nullptr;
};

// Results besides those of the effect engine: the first node was no transition (a dissolve was
// drawn and the rest of the list must be skipped).
constexpr int kTransitionNotATransition = 1;

// 0 done; 1 the first node is no transition (drawn as Cross Dissolve); -2 stopped by the abort
// call; -1 scratch memory failed (a cut at 50 %).
int RunTransition(const TransitionRequest& request);

// The entry points as the renderers call them. The compression word is accepted, not used.
short WIPEFXSHELL(WORD compressionType, short id, float percent, void* a, void* b, void* output,
                  void* unused1, void* unused2, const BRL_FILTERS* chain, float position, LONG time,
                  short fps, const BRL_CALLBACK_PROCS* callbacks);
short WIPEFXSHELLX(WORD compressionType, short id, float percent, void* a, void* b, void* output,
                   void* mask, const BRL_FILTERS* chain, float position, LONG time, short fps,
                   const BRL_MEM_DISK_PARA* record, const BRL_CALLBACK_PROCS* callbacks);

// One row of the transition table: id, kind, the string ids of its name and description, and
// the id of its icon.
struct TransitionRow {
  std::int16_t id;
  std::int16_t kind;
  std::int16_t nameString;
  std::int16_t descriptionString;
  std::int16_t icon;
};
// The 85 rows in table order.
const TransitionRow* TransitionRows(int* count);
// The first row of an id, or null.
const TransitionRow* FindTransitionRow(int id);
// The text of a name or description string id, or null when no row uses it.
const char* TransitionString(int stringId);
// The icon of an icon id, drawn on demand: the first row's transition at 40 % from a dark field
// to a light one, as a packed 24-bit DIB of 32 x 20 pixels. Empty when no row uses the id.
std::vector<BYTE> TransitionIcon(int iconId);
constexpr int kTransitionIconWidth = 32;
constexpr int kTransitionIconHeight = 20;

// The slots a transition's set-up edits (slot, range, default, interpolated between the begin and
// end records): border, its colour and softness for all but the blends, Mosaic and 999; cells
// across and down where the shape has cells; the centre where it has one; the block size of Mosaic.
std::vector<EffectSlot> TransitionSheet(int id);

// The values a new transition record starts with (the model's InitTransitionParams writes the
// same into its records).
void DefaultTransitionParams(FilterParam* param);
