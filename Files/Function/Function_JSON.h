// json_encode and json_decode. The file group registers them by calling
// InitJSONFunctions in their place.
#pragma once

#include "Code/Builtin.h"

// json_encode(map): the map's JSON text; a handle (truncated) naming no map
// gives a string value without text. No message either way.
void F_JsonEncode(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// json_decode(text or real): the handle of a new map, or -1. No message.
void F_JsonDecode(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);

// Registers json_encode (1 argument) and json_decode (1), in that order.
void InitJSONFunctions();
