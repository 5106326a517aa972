// The graphics group of built-ins (InitGraphicFunctions): the families of
// the drawing, texture, text, sprite, tile, surface and skeleton built-ins in
// their fixed order.
#pragma once

// Registers the group's built-ins.
void InitGraphicFunctions();
