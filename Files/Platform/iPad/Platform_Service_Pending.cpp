// Stand-in bodies of the later services Platform_Service.h declares: each is
// deleted by the area that builds the real one.
#include "Platform/iPad/Platform_Service.h"

// No achievement queue yet: nothing to send.
void AchievementQueue_Update() {}

// No alert service yet (the dialogs' area builds it): every alert is
// answered at once with its cancel button (0).
void Platform_ShowAlert(const char*, const char*, const char*, void (*answer)(int button))
{
    if (answer != nullptr) answer(0);
}
