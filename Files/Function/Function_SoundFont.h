// The sound_* and font_* built-ins of the resource group, registered at
// their places by InitResourceFunctions (sounds, then fonts, before the
// scripts).
#pragma once

void InitSoundResourceFunctions();
void InitFontResourceFunctions();
