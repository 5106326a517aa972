// Stand-in bodies of the later services Platform_Service.h declares: each is
// deleted by the area that builds the real one.
#include "Platform/iPad/Platform_Service.h"

// No achievement queue yet: nothing to send.
void AchievementQueue_Update() {}
