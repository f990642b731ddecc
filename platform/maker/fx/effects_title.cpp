#include "platform/maker/fx/fx_internal.h"

namespace fx {

EffectFn TitleEffect(int) { return nullptr; }

}  // namespace fx
