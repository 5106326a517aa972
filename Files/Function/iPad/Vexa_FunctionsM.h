// The platform's group of device and OS built-ins ("Vexa.."). Only the timer
// is in it so far; the group's other families join it with their areas.
#pragma once

// Registers the group's built-ins.
void InitVexaFunctions();
