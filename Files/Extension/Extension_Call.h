// Carrying out extension calls: platform-native functions become method
// calls on the extension objects, chosen by selector prefix, argument count
// and argument kinds. External libraries (external_define and native-library
// extension files) bind nothing on this platform (DLL_Define and DLL_Call,
// Platform/iPad/iPad_Platform.h).
#pragma once

#include <string>

struct VMValue;

// The platform-native call of function id: each argument to a real or a text
// by its value's kind (arrays, undefined and pointers pass neither), then
// Extension_CallIOS with the package's class and the external name. The
// result becomes the answer's text (copied) or its real. An invalid id is
// printed and leaves the result; more than 16 arguments are logged and call
// nothing (real 0).
void Extension_CallPlatform(int id, int argc, VMValue* args, VMValue* result);

// The object-runtime side: the first extension object of the class (or a
// class derived from it), then the first of the class's own methods whose
// argument count is argc, whose selector begins with the method name and
// whose parameters take texts exactly where the declared kinds are strings;
// the arguments converted to its parameter types. Each failure logs one
// line and leaves the outputs (real 0, no text).
struct ExtensionAnswer {
    double real = 0;
    bool hasText = false;
    std::string text;
};
void Extension_CallIOS(const char* className, const char* methodName, int argc, const double* reals,
                       const char* const* texts, const int* declaredKinds, ExtensionAnswer* answer);
