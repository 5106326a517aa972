// The game group of built-ins ("Game.."): the motion and placement members
// (Function_Motion.cpp), the collision, instance and activation members and
// the geometry tests (Function_Instance.cpp), the room and game control
// members (Function_Game.cpp). The path and planning members join it with
// their areas.
#pragma once

// Registers the group's built-ins in that order.
void InitGameFunctions();
void InitMotionFunctions();
void InitInstanceFunctions();
