#include "platform/maker/fx/fx_internal.h"

namespace fx {

EffectFn LightEffect(int) { return nullptr; }

}  // namespace fx
