/*
 * Creates and reference-counts touches and keeps the touch responder in g_Host; a touch is deleted
 * when Release drops its count to zero.
 */
#include "host/HostTouch.h"
#include "host/HostState.h"

HostTouch* HostTouch_Create(double x, double y)
{
    return new HostTouch{HostTouchPhase::Began, x, y, 1};
}

void HostTouch_Retain(HostTouch* touch)
{
    if (touch != nullptr) ++touch->references;
}

void HostTouch_Release(HostTouch* touch)
{
    if (touch != nullptr && --touch->references == 0) delete touch;
}

void HostTouch_SetResponder(IHostTouchResponder* responder)
{
    g_Host.touchResponder = responder;
}

IHostTouchResponder* HostTouch_Responder()
{
    return g_Host.touchResponder;
}
