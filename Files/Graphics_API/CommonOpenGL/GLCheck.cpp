/*
 * Reads one pending GL error and, when there is one, prints its label, hex code, line and file as
 * warnings before returning it.
 */
#include "Graphics_API/CommonOpenGL/GLCheck.h"

#include "Base/Console.h"

GLenum GR_GLCheck(const char* label, int line, const char* file)
{
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        WarningConsole->Output("OpenGL Error Check: %s: 0x%04X\n", label, (unsigned)error);
        WarningConsole->Output("File: (%d) %s\n\n", line, file);
    }
    return error;
}
