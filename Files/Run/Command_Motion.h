// The motion commands under the game built-ins: snapping, wrapping, moving
// towards a point, moving to contact or out of collision, bouncing, random
// placement. Positions change through CInstance::SetPosition and speeds
// through the instance's speed setters, so the box and the speed, direction
// and components stay consistent. "Free" means Command_PlaceFreeFor
// (Command_Instance.h): free of solid instances, or of all when all is set.
#pragma once

class CInstance;

// x := nearest(x / hsnap) × hsnap when hsnap > 0 (the quotient in single
// precision, halves to even); the same for y with vsnap.
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
// Wrapping by the direction of motion, one sprite size beyond the room: with
// w = sprite width × image_xscale (0 without a sprite), x < 0 moving left
// gains room width + w, then x >= room width moving right loses it; the
// same for y with the height.
void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical);
// hspeed := x - self x, vspeed := y - self y, then speed := speed.
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// From a free position, moves one pixel at a time in direction while the
// next position is free, at most maxdist rounded (1000 when maxdist <= 0)
// pixels; from a blocked position nothing happens.
void Command_MoveContact(CInstance* self, bool all, float direction, float maxdist);
// From a blocked position, moves one pixel at a time in direction until the
// position is free or the step count (as above) is used; at least one step.
// From a free position nothing happens.
void Command_MoveOutside(CInstance* self, bool all, float direction, float maxdist);
// Bounces off what blocks it. A blocked position first returns to the
// previous position. precise: the free directions around the current one
// (10-degree steps, 35 each way) give the new direction; else the blocked
// axes reverse hspeed and / or vspeed.
void Command_MoveBounce(CInstance* self, bool precise, bool all);

// move_wrap: with hor, x < -margin gains room width + 2 × margin, then
// x > room width + margin loses it; the same for y with vert.
void Motion_WrapInRoom(CInstance* self, bool hor, bool vert, float margin);
// move_random: up to attempts (move_random's 100) random free positions in
// the room (keeping a sprite's box inside), snapped down to hsnap / vsnap
// when at least 1; the first free one is taken, else the instance stays.
constexpr int kMoveRandomAttempts = 100;
void Motion_MoveRandom(CInstance* self, int hsnap, int vsnap, int attempts = kMoveRandomAttempts);
// place_snapped: x and y lie on the grid (within 0.001); a snap of 0 or
// less is not tested.
bool Motion_PlaceSnapped(const CInstance* self, double hsnap, double vsnap);
// distance_to_point: from the refreshed box to the point (0 inside).
double Motion_DistanceToPoint(CInstance* self, float x, float y);
