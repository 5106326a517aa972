// Touches of the host, as the phone OS hands them to the GL view: touch
// objects with a phase and a location in the view (points), counted
// references, and a responder that hears the touches of each event. On the
// desktop the left mouse button of the window is one touch: pressing begins
// it, moving while pressed moves it, releasing ends it.
#pragma once

enum class HostTouchPhase {
    Began,
    Moved,
    Stationary,
    Ended,
    Cancelled,
};

struct HostTouch {
    HostTouchPhase phase;
    double x;  // location in the view, points
    double y;
    int references;
};

// A new touch in phase Began with one reference (the caller's).
HostTouch* HostTouch_Create(double x, double y);
void HostTouch_Retain(HostTouch* touch);
// Drops a reference; the touch is freed with the last one.
void HostTouch_Release(HostTouch* touch);

// Hears every touch of an event (touches[0 .. count - 1]).
class IHostTouchResponder {
public:
    virtual ~IHostTouchResponder() = default;
    virtual void TouchesBegan(HostTouch* const* touches, int count) = 0;
    virtual void TouchesMoved(HostTouch* const* touches, int count) = 0;
    virtual void TouchesEnded(HostTouch* const* touches, int count) = 0;
    virtual void TouchesCancelled(HostTouch* const* touches, int count) = 0;
};

// The responder the window's touches go to (null: none).
void HostTouch_SetResponder(IHostTouchResponder* responder);
IHostTouchResponder* HostTouch_Responder();
