// Following a path: the start and the per-step advance with the end actions.
#include <cmath>

#include "Base/MathHelpers.h"
#include "Object/Instance_Class.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"

namespace {

// path_endaction values.
enum PathEndAction : int {
    PATH_END_STOP = 0,
    PATH_END_RESTART = 1,
    PATH_END_CONTINUE = 2,
    PATH_END_REVERSE = 3,
};

// The path to follow: it exists and has a length.
const CPath* FollowedPath(int index)
{
    const CPath* path = Path_Data(index);
    return path != nullptr && path->GetLength() > 0 ? path : nullptr;
}

}  // namespace

void CInstance::StartPath(int path, bool relative, int endAction, float speed, float scale, float orientation)
{
    pathIndex = path;
    if (path < 0) return;
    const CPath* p = FollowedPath(path);
    if (p == nullptr) {
        pathIndex = -1;
        return;
    }
    pathSpeed = speed;
    pathPosition = pathPositionPrevious = speed < 0 ? 1.0f : 0.0f;
    pathScale = scale;
    if (scale < 0) {
        pathIndex = -1;
        return;
    }
    pathOrientation = orientation;
    pathEndAction = endAction;
    if (relative) {
        pathOriginX = x;
        pathOriginY = y;
    } else {
        float px, py, ps;
        p->GetPosition(pathPosition, &px, &py, &ps);
        SetPosition(px, py);
        p->GetPosition(0.0f, &pathOriginX, &pathOriginY, &ps);
    }
}

bool CInstance::StepPath()
{
    if (pathIndex < 0) return false;
    const CPath* p = FollowedPath(pathIndex);
    if (p == nullptr) return false;

    float factor = p->GetSpeed(pathPosition) / (pathScale * PATH_SPEED_FULL);
    float advanced = pathPosition + factor * pathSpeed / p->GetLength();
    // A scale of 0 makes no finite step: the position stays (the instance
    // sits at the origin, where a path of no size is).
    bool finite = std::isfinite(advanced);
    if (finite) pathPosition = advanced;

    float a = Math_DegToRadF(pathOrientation);
    float c = std::cos(a), s = std::sin(a);
    // The end reached is the one the instance travels towards (a negative
    // scale or point speed turns the way round), whatever the sign of the
    // position: a step landing exactly on 0 going back is at the start.
    // Without speed no end is reached.
    bool forward = (pathSpeed > 0.0f) != (factor < 0.0f);
    bool ended = false;
    if (finite && pathSpeed != 0.0f && (forward ? pathPosition >= 1.0f : pathPosition <= 0.0f)) {
        ended = true;
        // How far past the end reached the step went, in path lengths (a step
        // may be longer than the path: several ends are passed then). (0 -
        // position: a start reached exactly is 0 past it, not -0.)
        float past = forward ? pathPosition - 1.0f : 0.0f - pathPosition;
        switch (pathEndAction) {
        case PATH_END_STOP:
            pathIndex = -1;
            pathPosition = 1.0f;
            break;
        case PATH_END_RESTART:
        case PATH_END_CONTINUE: {
            // Back by whole lengths: the fraction of a length past the last
            // end passed, on from the start (forward) or the end (back).
            float rest = std::fmod(past, 1.0f);
            float lengths = past - rest + 1.0f;
            pathPosition = forward ? rest : 1.0f - rest;
            if (pathEndAction == PATH_END_RESTART) break;
            // The origin moves a path's offset for each length passed.
            float dx = p->GetX(1.0f) - p->GetX(0.0f), dy = p->GetY(1.0f) - p->GetY(0.0f);
            float mx = pathScale * (dx * c + dy * s), my = pathScale * (dy * c - dx * s);
            if (!forward) lengths = -lengths;
            pathOriginX += lengths * mx;
            pathOriginY += lengths * my;
            break;
        }
        case PATH_END_REVERSE: {
            // Back and forth between the ends: after an odd number of ends
            // the way back from the end reached, after an even number the way
            // on from the other.
            float rest = std::fmod(past, 2.0f);
            bool turned = rest < 1.0f;
            if (!turned) rest -= 1.0f;
            pathPosition = forward == turned ? 1.0f - rest : rest;
            if (turned) pathSpeed = -pathSpeed;
            break;
        }
        default:
            pathIndex = -1;
            pathPosition = 1.0f;
            break;
        }
    }

    float px, py, ps, sx, sy, ss;
    p->GetPosition(pathPosition, &px, &py, &ps);
    p->GetPosition(0.0f, &sx, &sy, &ss);
    float dx = px - sx, dy = py - sy;
    float nx = pathOriginX + pathScale * (dx * c + dy * s);
    float ny = pathOriginY + pathScale * (dy * c - dx * s);

    SetHspeed(nx - x);
    SetVspeed(ny - y);
    if (speed != 0.0f) SetSpeed(0.0f);
    SetPosition(nx, ny);
    return ended;
}
