#include "platform/maker/fx/fx_internal.h"

namespace fx {

EffectFn KeyEffect(int) { return nullptr; }

}  // namespace fx
