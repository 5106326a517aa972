// Stand-ins for graphics services that other areas will supply; none at the
// moment. Each has a
// trivial body in Graphics_Seams.cpp. The area that builds the real service
// moves the declaration to its own header and deletes the stand-in body.
#pragma once

#include "Base/Types.h"
