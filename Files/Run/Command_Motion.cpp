#include "Run/Command_Motion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/MathHelpers.h"
#include "Base/Random.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Command_Instance.h"

namespace {

// The step count of the contact and outside moves.
int StepCount(float maxdist)
{
    return maxdist > 0 ? Math_RoundToInt32(maxdist) : 1000;
}

// v snapped to a multiple of snap (single precision).
float Snapped(float v, float snap)
{
    return std::nearbyint(v / snap) * snap;
}

// Whether steps of (c, -s) from self's position go anywhere: a direction or
// a position that is no finite number has no step that ends (a NaN step
// never leaves the position unchanged), and the move does nothing.
bool Steppable(const CInstance* self, float c, float s)
{
    return std::isfinite(c) && std::isfinite(s) && std::isfinite(self->x) && std::isfinite(self->y);
}

bool HasShape(const CInstance* inst)
{
    return Sprite_Exists(inst->spriteIndex) || Sprite_Exists(inst->maskIndex);
}

// One coordinate of move_random: lo plus a draw below hi - lo (an empty
// range draws 0), snapped down to snap when it is at least 1.
s64 RandomCoordinate(s64 lo, s64 hi, int snap)
{
    s64 range = hi - lo;
    if (range > INT32_MAX) range = INT32_MAX;
    if (range < -INT32_MAX) range = -INT32_MAX;
    s64 c = lo + (range == 0 ? 0 : (s64)Random_Int((int)range));
    if (snap >= 1) c = (s64)std::floor((double)c / snap) * snap;
    return c;
}

// Where a move one step of (dx, dy) at a time can still be blocked: only
// where self's box, shifted with the position, meets the box of an instance
// it could meet. The steps before the nearest box can be reached need no
// test, and an instance passed (or one the move's directions never reach)
// needs none again: a long move past far instances tests a few steps only.
class MoveReach {
public:
    MoveReach(CInstance* self, bool all, float dx, float dy) : m_dx(dx), m_dy(dy), m_x(self->x), m_y(self->y)
    {
        self->UpdateBoundingBox();
        m_left = self->bboxLeft;
        m_top = self->bboxTop;
        m_right = self->bboxRight;
        m_bottom = self->bboxBottom;
        Command_ObstacleBoxes(self, all, &m_boxes);
    }
    // Whether self at (x, y), the next step, may meet an instance. Steps
    // follow one another: a step known to meet none lets the next ones the
    // boxes could not reach go untested.
    bool MayMeet(float x, float y)
    {
        if (m_untested > 0) {
            --m_untested;
            return false;
        }
        double sx = (double)x - m_x, sy = (double)y - m_y;
        double left = m_left + sx - kMargin, right = m_right + sx + kMargin;
        double top = m_top + sy - kMargin, bottom = m_bottom + sy + kMargin;
        double soonest = INFINITY;
        for (size_t i = 0; i < m_boxes.size();) {
            const ObstacleBox& o = m_boxes[i];
            double steps = std::max(StepsTo(o.left - right, left - o.right, m_dx),
                                    StepsTo(o.top - bottom, top - o.bottom, m_dy));
            if (!(steps < INFINITY)) {
                m_boxes[i] = m_boxes.back();
                m_boxes.pop_back();
                continue;
            }
            soonest = std::min(soonest, steps);
            ++i;
        }
        if (soonest <= 0) return true;
        m_untested = soonest < (double)kMostUntested ? (long)std::ceil(soonest) - 1 : kMostUntested;
        return false;
    }

private:
    // Pixels a box may shift by beyond the position's: it is rounded.
    static constexpr double kMargin = 2;
    // A single-precision step of d moves a coordinate by at most twice d
    // (rounded to the nearest); twice that again for safety.
    static constexpr double kStepBound = 4;
    static constexpr long kMostUntested = 1L << 40;

    // The steps of d per step before an axis's gap can close: ahead the gap
    // before the box (in the direction of growing coordinates), behind the
    // gap after it; 0 when the box spans the axis there, infinity when it
    // is never reached.
    static double StepsTo(double ahead, double behind, float d)
    {
        if (ahead > 0) return d > 0 ? ahead / (kStepBound * d) : INFINITY;
        if (behind > 0) return d < 0 ? behind / (kStepBound * -(double)d) : INFINITY;
        return 0;
    }

    float m_dx, m_dy;
    double m_x, m_y;
    double m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    std::vector<ObstacleBox> m_boxes;
    long m_untested = 0;
};

}  // namespace

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    float x = self->x, y = self->y;
    if (hsnap > 0) x = Snapped(x, hsnap);
    if (vsnap > 0) y = Snapped(y, vsnap);
    self->SetPosition(x, y);
}

void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical)
{
    if (g_Room.current == nullptr) return;
    SpriteGeometry g;
    float w = 0, h = 0;
    if (Sprite_GetGeometry(self->spriteIndex, &g)) {
        w = (float)g.width * self->imageXScale;
        h = (float)g.height * self->imageYScale;
    }
    float x = self->x, y = self->y;
    float rw = (float)g_Room.current->width, rh = (float)g_Room.current->height;
    if (horizontal) {
        if (self->hspeed < 0 && x < 0) x = x + rw + w;
        if (self->hspeed > 0 && x >= rw) x = x - rw - w;
    }
    if (vertical) {
        if (self->vspeed < 0 && y < 0) y = y + rh + h;
        if (self->vspeed > 0 && y >= rh) y = y - rh - h;
    }
    self->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    self->SetHspeed(x - self->x);
    self->SetVspeed(y - self->y);
    self->SetSpeed(speed);
}

void Command_MoveContact(CInstance* self, bool all, float direction, float maxdist)
{
    int steps = StepCount(maxdist);
    float r = direction * MATH_PI_F / 180.0f;
    float s = std::sin(r), c = std::cos(r);
    if (!Steppable(self, c, s) || !Command_PlaceFreeFor(self, self->x, self->y, all)) return;
    // Past every instance it could meet the steps need no test, and once a
    // step no longer changes the position the rest change nothing either.
    MoveReach reach(self, all, c, -s);
    float x = self->x, y = self->y;
    for (int i = 0; i < steps; ++i) {
        float nx = x + c, ny = y - s;
        if (nx == x && ny == y) break;
        if (reach.MayMeet(nx, ny) && !Command_PlaceFreeFor(self, nx, ny, all)) break;
        x = nx;
        y = ny;
    }
    if (x != self->x || y != self->y) self->SetPosition(x, y);
}

void Command_MoveOutside(CInstance* self, bool all, float direction, float maxdist)
{
    int steps = StepCount(maxdist);
    double r = (double)direction * M_PI / 180.0;
    float s = (float)std::sin(r), c = (float)std::cos(r);
    if (!Steppable(self, c, s) || Command_PlaceFreeFor(self, self->x, self->y, all)) return;
    for (int i = 0; i < steps; ++i) {
        float nx = self->x + c, ny = self->y - s;
        if (nx == self->x && ny == self->y) break;  // no step moves it any more
        self->SetPosition(nx, ny);
        if (Command_PlaceFreeFor(self, self->x, self->y, all)) break;
    }
}

void Command_MoveBounce(CInstance* self, bool precise, bool all)
{
    bool due = false;
    if (!Command_PlaceFreeFor(self, self->x, self->y, all)) {
        self->SetPosition(self->xprevious, self->yprevious);
        due = true;
    }
    if (precise) {
        double x = self->x, y = self->y, speed = self->speed;
        auto freeAt = [&](double degrees) {
            double r = degrees * MATH_PI_AS_REAL / 180.0;
            return Command_PlaceFreeFor(self, (float)(x + speed * std::cos(r)), (float)(y - speed * std::sin(r)),
                                        all);
        };
        double base = std::nearbyint((double)self->direction / 10.0) * 10.0;
        double a1 = base, a2 = base;
        for (int i = 1; i <= 35; ++i) {
            a1 = base - 10.0 * i;
            if (freeAt(a1)) break;
            due = true;
        }
        bool found = false;
        for (int i = 1; i <= 35 && !found; ++i) {
            a2 = base + 10.0 * i;
            found = freeAt(a2);
            if (!found) due = true;
        }
        if (found && !due) return;
        self->SetDirection((float)(a1 + a2 + 180.0 - base));
        return;
    }
    float x = self->x, y = self->y, hs = self->hspeed, vs = self->vspeed;
    bool h = Command_PlaceFreeFor(self, x + hs, y, all);
    bool v = Command_PlaceFreeFor(self, x, y + vs, all);
    bool d = Command_PlaceFreeFor(self, x + hs, y + vs, all);
    if ((!h && !v) || (h && v && !d)) {
        self->SetHspeed(-hs);
        self->SetVspeed(-vs);
    } else if (!h) {
        self->SetHspeed(-hs);
    } else if (!v) {
        self->SetVspeed(-vs);
    }
}

void Motion_WrapInRoom(CInstance* self, bool hor, bool vert, float margin)
{
    if (g_Room.current == nullptr) return;
    float x = self->x, y = self->y;
    if (hor) {
        float span = (float)g_Room.current->width + 2 * margin;
        if (x < -margin) x += span;
        if (x > (float)g_Room.current->width + margin) x -= span;
    }
    if (vert) {
        float span = (float)g_Room.current->height + 2 * margin;
        if (y < -margin) y += span;
        if (y > (float)g_Room.current->height + margin) y -= span;
    }
    self->SetPosition(x, y);
}

void Motion_MoveRandom(CInstance* self, int hsnap, int vsnap, int attempts)
{
    if (g_Room.current == nullptr) return;
    s64 xmin = 0, xmax = g_Room.current->width, ymin = 0, ymax = g_Room.current->height;
    if (HasShape(self)) {
        self->UpdateBoundingBox();
        double x = self->x, y = self->y;
        xmin = Math_RoundToInt32(x - self->bboxLeft);
        xmax = Math_RoundToInt32(g_Room.current->width + x - self->bboxRight);
        ymin = Math_RoundToInt32(y - self->bboxTop);
        ymax = Math_RoundToInt32(g_Room.current->height + y - self->bboxBottom);
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        s64 cx = RandomCoordinate(xmin, xmax, hsnap);
        s64 cy = RandomCoordinate(ymin, ymax, vsnap);
        if (Command_PlaceFree(self, (float)cx, (float)cy)) {
            self->SetPosition((float)cx, (float)cy);
            return;
        }
    }
}

bool Motion_PlaceSnapped(const CInstance* self, double hsnap, double vsnap)
{
    if (hsnap > 0) {
        double k = std::nearbyint(self->x / hsnap);
        if (std::fabs(self->x - hsnap * k) >= 0.001) return false;
    }
    if (vsnap > 0) {
        double k = std::nearbyint(self->y / vsnap);
        if (std::fabs(self->y - vsnap * k) >= 0.001) return false;
    }
    return true;
}

double Motion_DistanceToPoint(CInstance* self, float x, float y)
{
    self->UpdateBoundingBox();
    double dx = 0, dy = 0;
    if (x < (float)self->bboxLeft) dx = (double)x - self->bboxLeft;
    else if (x > (float)self->bboxRight) dx = (double)x - self->bboxRight;
    if (y < (float)self->bboxTop) dy = (double)y - self->bboxTop;
    else if (y > (float)self->bboxBottom) dy = (double)y - self->bboxBottom;
    return std::sqrt(dx * dx + dy * dy);
}
