#include "platform/maker/fx/fx_internal.h"

namespace fx {

EffectFn TransformEffect(int) { return nullptr; }

}  // namespace fx
