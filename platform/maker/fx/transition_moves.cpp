// Moves: A and B shifted, scaled or turned by the progress.
#include "platform/maker/fx/transition_internal.h"

namespace fx {

bool DrawMove(int, const TransitionJob&) { return false; }
bool Draw3D(int, const TransitionJob&) { return false; }

}  // namespace fx
