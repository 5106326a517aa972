// The game group of built-ins ("Game.."): its room and game control members
// (Function_Game.cpp). The motion, placement, path, collision and instance
// members join it with their areas.
#pragma once

// Registers the group's built-ins.
void InitGameFunctions();
