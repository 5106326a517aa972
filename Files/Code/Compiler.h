// The compiler's entry points besides CCode_Compile.
#pragma once

#include "Code/VMValue.h"

class CCode;

// The value of a constant expression text (a number, a quoted text, named
// constants and operators); a null or blank text gives real 0. out (an
// initialised value) receives it. False when the text does not compile to
// one constant.
bool Compile_ConstantText(const char* text, VMValue* out);
