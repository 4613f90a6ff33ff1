// One GL program from a vertex and a fragment stage, for the renderer and the
// smoothing pass alike.
#pragma once

#include <string>

#include "platform/backend/desktop/gl.h"

namespace eng::desktop {

// The linked program, or 0 with `error` saying which stage failed and why (the
// driver's log, on one line). Nothing is left behind on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace eng::desktop
