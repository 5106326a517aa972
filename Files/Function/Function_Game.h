// The game group of built-ins ("Game.."): the motion and placement members
// (Function_Motion.cpp), the collision, instance and activation members and
// the geometry tests (Function_Instance.cpp), the room and game control
// members (Function_Game.cpp); the path-following, planning and grid members
// (Function_Planning.cpp) come after the motion members.
#pragma once

// Registers the group's built-ins in that order.
void InitGameFunctions();
void InitMotionFunctions();
void InitPlanningFunctions();
void InitInstanceFunctions();
