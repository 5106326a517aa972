// Motion planning: the linear planner steps straight at a goal and stops
// when blocked; the potential planner steers around obstacles, trying
// directions ever further from the goal's within a limited turn. Each runs
// one step on an instance, or runs its steps ahead into a path and puts the
// instance back.
//
// Obstacles: target -3 means every instance, a position being free when
// no solid instance (with checkAll no instance at all) is met there; any
// other target is an object index or instance id, a position being free
// when the instance placed there meets none of it.
#pragma once

class CInstance;
class CPath;

// The potential planner's settings (kept for the whole run).
struct PotentialSettings {
    float maxRotation = 30;   // largest turn of one step, degrees
    float rotationStep = 10;  // between tried directions, degrees
    float lookAhead = 3;      // step sizes ahead that must be free
    bool rotateOnSpot = true; // turn by maxRotation when nothing works
};

// mp_potential_settings: each number at least 1.
void Motion_SetPotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool rotateOnSpot);
const PotentialSettings& Motion_GetPotentialSettings();

// The direction from (x, y) to (gx, gy) in degrees, 0..360 (0 for the point
// itself), single precision.
float Motion_DirectionTo(float x, float y, float gx, float gy);

// One step of at most step pixels straight at the goal, taken only when the
// new position is free (the direction turns to the move). True when the
// instance is on the goal or the goal lay within the step (also when it
// was blocked).
bool Motion_LinearStep(CInstance* self, int target, bool checkAll, float gx, float gy, float step);
// Moves step pixels in direction d when the turn from the current direction
// is within the maximum, the look-ahead point and the step point are free.
bool Motion_PotentialTryDirection(CInstance* self, float d, float step, int target, bool checkAll);
// One step of the potential planner; true when on the goal (or the goal,
// within the step, is blocked), else false (also after a move).
bool Motion_PotentialStep(CInstance* self, int target, bool checkAll, float gx, float gy, float step);
// A goal farther than this many steps in a straight line is not planned:
// the planners fail at once.
constexpr int kMaxPlanSteps = 1000000;
// The most steps a plan takes. Positions are single precision, so a step
// covers a little less or more than its size (a step of 1.49 of the
// position's last place covers one): a goal within kMaxPlanSteps takes more
// steps than that. On a slant, steps just over half the last place of one
// coordinate come near this many: that coordinate stays put until the path
// is almost parallel to its axis (steps of 0.00391 from (120000, 0) to
// (123386.16, 1955), 1,000,000 steps away, take about 3,530,000).
constexpr int kMaxPlanStepsTaken = 4 * kMaxPlanSteps;

// The steps of the planner run ahead from the instance's position and
// written into path (cleared, straight, open; points at speed 100): the
// start, each position reached, the goal. The instance is put back. False
// (path holding the points so far) when the planner gets stuck (linear), or
// the path grows longer than factor times the straight distance or than
// kMaxPlanSteps steps and what rounding its positions to single precision
// added (the zigzag of rounded steps lengthens even a straight path), stops
// growing for 100 steps, or comes back to a place it had, heading as it had
// (potential: it would go round for good), or after kMaxPlanStepsTaken
// steps; false at once for a null path, a step of 0 or less, a factor below
// 1, or a goal more than kMaxPlanSteps steps away in a straight line.
bool Motion_LinearPath(CInstance* self, CPath* path, int target, bool checkAll, float gx, float gy, float step);
bool Motion_PotentialPath(CInstance* self, CPath* path, int target, bool checkAll, float gx, float gy, float step,
                          float factor);
