// The compiler's phases for CCode_Compile. Until the compiler is in place,
// compiling source text fails with a compile error.
#include "Code/Code.h"
#include "Code/ErrorReport.h"

bool Code_CompileSource(CCode* code)
{
    Compile_SetErrorText(code, 0, "The compiler is not available.");
    return false;
}
