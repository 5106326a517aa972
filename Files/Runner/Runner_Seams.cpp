// Stand-in bodies of Runner_Seams.h: each is deleted by the area that builds
// the real service.
#include "Runner/Runner_Seams.h"


// ---- Start-up services ---------------------------------------------------------

