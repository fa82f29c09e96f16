#pragma once

#include <cstdlib>

namespace PinnedMesa {

// Mesa's software rasteriser with one thread: pixels are then the same run after run. Called
// before the first EGL display is made; true.
inline bool Pin()
{
    setenv("LP_NUM_THREADS", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    return true;
}

} // namespace PinnedMesa
