#include "host/HostTouch.h"

namespace {
IHostTouchResponder* s_responder = nullptr;
}  // namespace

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
    s_responder = responder;
}

IHostTouchResponder* HostTouch_Responder()
{
    return s_responder;
}
