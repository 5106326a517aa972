// The GL back end's reset: the transform stack, the frame timing, the shapes,
// the lights, the shader table, the vertex formats, the vertex batch and the
// texture store back to their process-start values. What the device keeps
// of GL (capabilities, applied states, the view) lives with the context.
#pragma once

void GraphicsAPI_Reset();
