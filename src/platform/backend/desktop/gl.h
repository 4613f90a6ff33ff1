// OpenGL 3.3 core entry points. Linux's GL dispatch library exports them all,
// so the prototypes are used directly instead of a loader.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
