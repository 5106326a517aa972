// The sound group: the older sound_* built-ins over the older sound layer
// (Sound/Sound_Main.h), the cd_* built-ins over the CD-audio back end,
// MCI_command, and the registration of all 135 sound, audio, CD and MCI
// built-ins (InitSoundFunctions, "Sound.."). The audio_* built-ins are
// declared in Function_Audio.h.
#pragma once

#include "Code/Builtin.h"

// Registers the group, in its fixed order.
void InitSoundFunctions();

// Checks a built-in's arguments before it does anything: argc must equal
// expected (else "Illegal argument count" is reported), then each argument's
// whole kind word must equal the expected kind that follows, in order, as
// int arguments (VALUE_REAL, VALUE_STRING, ...; else "Illegal argument type").
// Reports are not fatal; at most one per call. 1 when the arguments pass,
// else 0.
int Function_CheckArguments(int argc, const VMValue* args, int expected, ...);

// One registry entry of the group.
struct SoundFunctionEntry {
    const char* name;
    BuiltinFunction function;
    int argCount;
    bool flag;
};
// The group's entries in registration order, and their count.
const SoundFunctionEntry* SoundFunctions_Table(int* count);
