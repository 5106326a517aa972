// Helpers shared by the two files of the byte buffer.
#pragma once

#include "Base/Types.h"
#include "Code/VMValue.h"

// v's old content is released and v becomes a string holding text (taken
// over).
void Buffer_SetString(VMValue* v, char* text);
// x folded into 0..m-1 (m > 0).
s64 Buffer_Fold(s64 x, s64 m);
// A number data type (1-6, 8-10, 12) encoded as Write does; false for the
// others.
bool Buffer_EncodeNumber(int type, const VMValue* value, u8 out[8], int* length);
