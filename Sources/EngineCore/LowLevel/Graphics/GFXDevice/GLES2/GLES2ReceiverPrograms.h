#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The GLSL ES sources of the shadow receivers: vertex programs that carry the eye position and
// up to four projected depth-map coordinates (with the eye normal, or skinned), and fragment
// programs that test the pixel against one to four depth maps, plain or packed in four bytes,
// with one, four or eight samples, a distance fade and a light term. Empty for other numbers.
class GLES2ReceiverPrograms {
public:
    static const char* Vertex(u64 number);
    static const char* Fragment(u64 number);
};

} // namespace Corvane::EngineCore
