#pragma once
// OpenGL 4.5 core entry points (glvnd's libOpenGL exports them all).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
