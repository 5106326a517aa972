// Stand-in bodies of Runner_Seams.h: each is deleted by the area that builds
// the real service.
#include "Runner/Runner_Seams.h"


bool Path_Load(u8*, u32) { return true; }

void Path_Reset() {}


// ---- Start-up services ---------------------------------------------------------




void InitActionFunctions() {}
