// Helpers shared by the two files of the byte buffer.
#pragma once

#include "Base/Types.h"
#include "Code/VMValue.h"

// out becomes the real d, or the string text (taken over); the old content
// is not released.
void Buffer_SetReal(VMValue* v, double d);
void Buffer_SetString(VMValue* v, char* text);
// x folded into 0..m-1 (m > 0).
s64 Buffer_Fold(s64 x, s64 m);
// A number data type (1-6, 8-10, 12) encoded as Write does; false for the
// others.
bool Buffer_EncodeNumber(int type, const VMValue* value, u8 out[8], int* length);
