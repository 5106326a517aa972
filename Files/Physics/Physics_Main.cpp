/*
 * Keeps the physics area's process-wide state and puts it back on reset. Once reporting is
 * switched on, a failed library precondition becomes a non-fatal runtime error carrying the
 * expression text.
 */
#include "Physics/Physics_Main.h"

#include <cstdio>

#include "Code/ErrorReport.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_World.h"

PhysicsState g_Physics;

void Physics_Reset()
{
    g_Physics.fixtures.ForEach([](int, CPhysicsFixture* fixture) { delete fixture; });
    g_Physics.fixtures.Clear();
    g_Physics.lastFixtureId = 0;
    PhysicsJoint_ForgetAll();
    g_Physics.lastJointId = 0;
    g_Physics.reportAsserts = false;
}

void Physics_InstallAssertHandler()
{
    g_Physics.reportAsserts = true;
}

void Physics_ReportAssert(bool condition, const wchar_t* expression)
{
    if (condition || !g_Physics.reportAsserts) return;
    // The context text is empty.
    char text[512];
    // A null expression prints as an empty string. The second %s is always given the empty context
    // text, so the message is the expression followed by one blank.
    std::snprintf(text, sizeof text, "%ls %s", expression != nullptr ? expression : L"", "");
    ReportRuntimeError(text, false);
}
