#include "Motion/Motion_Plan.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Base/MathHelpers.h"
#include "Code/VMOpcodes.h"
#include "Motion/Motion_State.h"
#include "Object/Instance_Class.h"
#include "Path/Path_Class.h"
#include "Run/Command_Instance.h"

namespace {

constexpr float kHalfTurn = 180.0f;
constexpr float kFullTurn = 360.0f;
constexpr int kStuckSteps = 99;  // unchanged lengths tolerated after the first

// Whether a plan from the instance to the goal in steps of step could end
// within kMaxPlanSteps steps: every step covers step at most.
bool WithinPlanSteps(const CInstance* self, float gx, float gy, float step)
{
    double dx = (double)gx - self->x, dy = (double)gy - self->y;
    return std::sqrt(dx * dx + dy * dy) / step <= kMaxPlanSteps;
}

bool Free(CInstance* self, float x, float y, int target, bool checkAll)
{
    if (target == VMTARGET_ALL) return Command_PlaceFreeFor(self, x, y, checkAll);
    return !Command_PlaceMeeting(self, x, y, target);
}

// Into 0 <= d < 360.
float Wrap(float d)
{
    d = std::fmod(d, kFullTurn);
    if (d < 0) d += kFullTurn;
    return d >= kFullTurn ? 0.0f : d;
}

// The instance's position and motion, put back after a path is planned.
struct SavedMotion {
    explicit SavedMotion(const CInstance* i)
        : x(i->x), y(i->y), direction(i->direction), hspeed(i->hspeed), vspeed(i->vspeed), speed(i->speed)
    {
    }
    void Restore(CInstance* i) const
    {
        i->SetPosition(x, y);
        i->direction = direction;
        i->hspeed = hspeed;
        i->vspeed = vspeed;
        i->speed = speed;
    }
    float x, y, direction, hspeed, vspeed, speed;
};

// What the potential planner's next step depends on besides the room: a
// state seen again means the steps go round in a circle for good.
struct PlanState {
    explicit PlanState(const CInstance* i) : x(i->x), y(i->y), direction(i->direction) {}
    bool operator==(const PlanState& o) const { return x == o.x && y == o.y && direction == o.direction; }
    float x, y, direction;
};

// The points a planner finds, written into its path (cleared, straight and
// open) once it is done. The length grows as the path's own would.
struct PlannedPath {
    PlannedPath(CPath* target, const CInstance* self) : path(target) { Add(self->x, self->y); }
    ~PlannedPath()
    {
        path->Clear();
        path->SetKind(PATH_KIND_STRAIGHT);
        path->SetClosed(false);
        path->SetPoints(points.data(), (int)points.size());
    }
    void Add(float x, float y)
    {
        if (!points.empty()) {
            float dx = x - points.back().x, dy = y - points.back().y;
            double d = std::sqrt((double)(dx * dx + dy * dy));
            length = (float)(length + d);
            exactLength += d;
            lengthError += FLT_EPSILON * d;
        }
        points.push_back({x, y, PATH_SPEED_FULL});
    }
    CPath* path;
    std::vector<PathPoint> points;
    float length = 0;
    double exactLength = 0;  // summed without rounding each step to single precision
    // The most single precision can have added to exactLength: each step's
    // length is taken from single-precision squares, and each position was
    // rounded (the planner adds how far from where its step aimed).
    double lengthError = 0;
};

}  // namespace

void Motion_SetPotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool rotateOnSpot)
{
    PotentialSettings& s = g_Motion.potential;
    s.maxRotation = maxRotation >= 1 ? maxRotation : 1;
    s.rotationStep = rotationStep >= 1 ? rotationStep : 1;
    s.lookAhead = lookAhead >= 1 ? lookAhead : 1;
    s.rotateOnSpot = rotateOnSpot;
}

const PotentialSettings& Motion_GetPotentialSettings()
{
    return g_Motion.potential;
}

float Motion_DirectionTo(float x, float y, float gx, float gy)
{
    float dx = gx - x, dy = gy - y;
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    float a = std::atan2(dy, dx) * kHalfTurn / MATH_PI_F;
    return a <= 0 ? -a : kFullTurn - a;
}

bool Motion_LinearStep(CInstance* self, int target, bool checkAll, float gx, float gy, float step)
{
    if (self->x == gx && self->y == gy) return true;
    float dx = gx - self->x, dy = gy - self->y;
    float d = std::sqrt(dx * dx + dy * dy);
    bool reached = d <= step;
    float nx = reached ? gx : self->x + dx * step / d;
    float ny = reached ? gy : self->y + dy * step / d;
    if (!Free(self, nx, ny, target, checkAll)) return reached;
    self->SetDirection(Motion_DirectionTo(self->x, self->y, nx, ny));
    self->SetPosition(nx, ny);
    return reached;
}

namespace {

// Motion_PotentialTryDirection, adding to *rounded how far the rounding to
// single precision put the new position from where the step aimed.
bool TryDirection(CInstance* self, float d, float step, int target, bool checkAll, double* rounded)
{
    const PotentialSettings& s = g_Motion.potential;
    float turn = std::fabs(Wrap(self->direction) - Wrap(d));
    if (turn > kHalfTurn) turn = kFullTurn - turn;
    if (turn > s.maxRotation) return false;
    float r = d * MATH_PI_F / kHalfTurn;
    float c = std::cos(r), sn = std::sin(r);
    if (!Free(self, self->x + s.lookAhead * step * c, self->y - s.lookAhead * step * sn, target, checkAll))
        return false;
    double ax = (double)self->x + (double)step * std::cos((double)r);
    double ay = (double)self->y - (double)step * std::sin((double)r);
    float nx = (float)ax, ny = (float)ay;
    if (!Free(self, nx, ny, target, checkAll)) return false;
    self->SetDirection(d);
    self->SetPosition(nx, ny);
    *rounded += std::hypot(nx - ax, ny - ay);
    return true;
}

// Motion_PotentialStep, adding to *rounded as TryDirection does.
bool PotentialStep(CInstance* self, int target, bool checkAll, float gx, float gy, float step, double* rounded)
{
    if (self->x == gx && self->y == gy) return true;
    float dx = gx - self->x, dy = gy - self->y;
    if (std::sqrt(dx * dx + dy * dy) <= step) {
        if (!Free(self, gx, gy, target, checkAll)) return true;
        self->SetDirection(Motion_DirectionTo(self->x, self->y, gx, gy));
        self->SetPosition(gx, gy);
        return true;
    }
    const PotentialSettings& s = g_Motion.potential;
    float g = Motion_DirectionTo(self->x, self->y, gx, gy);
    for (float a = 0; a < kHalfTurn; a += s.rotationStep) {
        if (TryDirection(self, g - a, step, target, checkAll, rounded) ||
            TryDirection(self, g + a, step, target, checkAll, rounded))
            return false;
    }
    if (s.rotateOnSpot) self->SetDirection(self->direction + s.maxRotation);
    return false;
}

}  // namespace

bool Motion_PotentialTryDirection(CInstance* self, float d, float step, int target, bool checkAll)
{
    double rounded = 0;
    return TryDirection(self, d, step, target, checkAll, &rounded);
}

bool Motion_PotentialStep(CInstance* self, int target, bool checkAll, float gx, float gy, float step)
{
    double rounded = 0;
    return PotentialStep(self, target, checkAll, gx, gy, step, &rounded);
}

bool Motion_LinearPath(CInstance* self, CPath* path, int target, bool checkAll, float gx, float gy, float step)
{
    if (path == nullptr || !(step > 0)) return false;
    SavedMotion saved(self);
    PlannedPath planned(path, self);
    if (!WithinPlanSteps(self, gx, gy, step)) return false;
    for (int taken = 0;; ++taken) {
        float x = self->x, y = self->y;
        if (Motion_LinearStep(self, target, checkAll, gx, gy, step)) break;
        if ((self->x == x && self->y == y) || taken == kMaxPlanStepsTaken) {
            saved.Restore(self);
            return false;
        }
        planned.Add(self->x, self->y);
    }
    planned.Add(gx, gy);
    saved.Restore(self);
    return true;
}

bool Motion_PotentialPath(CInstance* self, CPath* path, int target, bool checkAll, float gx, float gy, float step,
                          float factor)
{
    if (!(factor >= 1) || path == nullptr || !(step > 0)) return false;
    SavedMotion saved(self);
    PlannedPath planned(path, self);
    if (!WithinPlanSteps(self, gx, gy, step)) return false;
    float dx = gx - self->x, dy = gy - self->y;
    float straight = std::sqrt(dx * dx + dy * dy);
    float previous = planned.length;
    int unchanged = 0;
    PlanState seen(self);
    s64 sinceSeen = 0, nextLook = 1;
    // The steps as aimed at a clear goal within kMaxPlanSteps steps make a
    // path no longer than that; only single precision lengthens it, by at
    // most lengthError.
    while (!PotentialStep(self, target, checkAll, gx, gy, step, &planned.lengthError)) {
        planned.Add(self->x, self->y);
        float length = planned.length;
        PlanState now(self);
        if (length > factor * straight || (length == previous && unchanged > kStuckSteps) ||
            planned.exactLength - planned.lengthError > kMaxPlanSteps * (double)step ||
            planned.points.size() > (size_t)kMaxPlanStepsTaken ||
            (length != previous && now == seen)) {
            saved.Restore(self);
            return false;
        }
        if (++sinceSeen == nextLook) {
            seen = now;
            sinceSeen = 0;
            nextLook *= 2;
        }
        unchanged = length != previous ? 0 : unchanged + 1;
        previous = length;
    }
    planned.Add(gx, gy);
    saved.Restore(self);
    return true;
}
