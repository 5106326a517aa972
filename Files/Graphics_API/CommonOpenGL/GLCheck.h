// The OpenGL ES 2 headers and the error check that follows GL calls of the
// graphics layer: a pending GL error is printed with a label, the line and the
// source file, and drawing carries on.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Prints "OpenGL Error Check: <label>: 0x<error>" and "File: (<line>) <file>"
// when GL holds an error; returns the error (0 for none).
GLenum GR_GLCheck(const char* label, int line, const char* file);

#define GL_CHECK(label) GR_GLCheck((label), __LINE__, __FILE__)
