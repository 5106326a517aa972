// The particle built-ins (Function_Particle.cpp).
#pragma once

// Registers the 61 particle and effect built-ins in their fixed order and
// gives the effects the current room's speed and size and the frame rate.
void InitParticleFunctions();
