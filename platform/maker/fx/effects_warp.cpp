#include "platform/maker/fx/fx_internal.h"

namespace fx {

EffectFn WarpEffect(int) { return nullptr; }

}  // namespace fx
