// The graphics group of built-ins (InitGraphicFunctions): the families of
// the drawing, texture, text, sprite, surface and tile built-ins in their
// fixed order. Families whose areas are not built yet register nothing.
#pragma once

// Registers the group's built-ins.
void InitGraphicFunctions();
