// The sprite_* built-ins of the resource group (Function_ResourceSprite.cpp).
#pragma once

// Registers the sprite family in its order: queries, setters, then creation,
// copies, deletion and saving (the later argument forms).
void InitSpriteResourceFunctions();
