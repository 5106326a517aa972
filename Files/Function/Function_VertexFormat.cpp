// The vertex_format_* built-ins: the format builder of VertexFormat.h. Their
// messages ("<name>(): ...") are runtime errors that do not end the game,
// except vertex_format_delete's.
#include <string>

#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Function/Function_GameArgs.h"
#include "Function/Function_Vertex.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"

namespace {

// The highest usage code that vertex_format_add_custom accepts. Codes 1 to 14 pass; 0 and 15 are
// refused as "illegal usage".
constexpr int kMaxCustomUsage = 14;

// Builds the message by prefixing the built-in's name. For example, Report("vertex_format_end",
// "x") reports "vertex_format_end(): x".
void Report(const char* name, const char* what)
{
    ReportRuntimeError((std::string(name) + "(): " + what).c_str(), false);
}

// True only on the exact count. On any other count it reports "Illegal argument count" under the
// built-in's name and returns false, so the caller does no work.
bool CountIs(const char* name, int argc, int count)
{
    if (argc == count) return true;
    Report(name, "Illegal argument count");
    return false;
}

// Forwards to the format builder and turns its two failure results into named messages. A
// successful add reports nothing.
void Add(const char* name, u32 kind, u32 usage)
{
    switch (VertexFormat_BuilderAdd(kind, usage)) {
    case VFA_Added: break;
    case VFA_NotStarted: Report(name, "haven't started a new format."); break;
    case VFA_TooMany: Report(name, "Too many elements"); break;
    }
}

// An add_* built-in of a fixed kind and usage.
#define FIXED_ADD(fn, builtin, kind, usage)                \
    GAME_GROUP_BUILTIN(fn)                                 \
    {                                                      \
        Value_SetReal(result, -1);                         \
        if (CountIs(builtin, argc, 0)) Add(builtin, kind, usage); \
    }

// Each of these takes no arguments and always leaves -1 as its result. For example,
// vertex_format_add_position adds one two-float element with the position usage.
FIXED_ADD(F_VertexFormatAddPosition, "vertex_format_add_position", VK_Float2, VU_Position)
FIXED_ADD(F_VertexFormatAddPosition3D, "vertex_format_add_position_3d", VK_Float3, VU_Position)
FIXED_ADD(F_VertexFormatAddNormal, "vertex_format_add_normal", VK_Float3, VU_Normal)
FIXED_ADD(F_VertexFormatAddColour, "vertex_format_add_colour", VK_Colour, VU_Colour)
FIXED_ADD(F_VertexFormatAddTextcoord, "vertex_format_add_textcoord", VK_Float2, VU_TexCoord)

#undef FIXED_ADD

GAME_GROUP_BUILTIN(F_VertexFormatBegin)
{
    // The result is set to -1 before any check, so every path, including the error paths, returns
    // -1.
    Value_SetReal(result, -1);
    const char* name = "vertex_format_begin";
    // The builder is asked to begin only after the count check passes. A begin while another
    // format is still open is refused and reported.
    if (CountIs(name, argc, 0) && !VertexFormat_Begin())
        Report(name, "Can't start a new format, still creating another one.");
}

GAME_GROUP_BUILTIN(F_VertexFormatAddCustom)
{
    Value_SetReal(result, -1);
    const char* name = "vertex_format_add_custom";
    if (!CountIs(name, argc, 2)) return;
    // A non-real argument is only reported here; the call continues, and the truncated values
    // still face the range checks below.
    if (args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_REAL) Report(name, "incorrect formats.");
    int kind = GameArg_Trunc(args, 0);
    int usage = GameArg_Trunc(args, 1);
    // The kind must lie in VK_Float..VK_UByte4 inclusive and the usage in 1..14. For example,
    // usage 0 reports "illegal usage" and adds nothing.
    if (kind < (int)VK_Float || kind > (int)VK_UByte4) return Report(name, "illegal types");
    if (usage < 1 || usage > kMaxCustomUsage) return Report(name, "illegal usage");
    Add(name, (u32)kind, (u32)usage);
}

GAME_GROUP_BUILTIN(F_VertexFormatEnd)
{
    Value_SetReal(result, -1);
    const char* name = "vertex_format_end";
    if (!CountIs(name, argc, 0)) return;
    // A negative id from VertexFormat_End means no format was being built. Otherwise the new
    // format's id replaces the -1 as a real.
    s64 id = VertexFormat_End();
    if (id < 0) return Report(name, "Can't end format, you haven't started one yet.");
    Value_SetReal(result, (double)id);
}

GAME_GROUP_BUILTIN(F_VertexFormatDelete)
{
    Value_SetReal(result, -1);
    if (argc != 1) return RuntimeError("vertex_format_delete(): Illegal argument count");
    if (args[0].Kind() != VALUE_REAL) return RuntimeError("vertex_format_delete(): Illegal argument type");
    // A number past 32 bits names no format (never by its low 32 bits).
    s64 id = Math_TruncToInt64(args[0].real);
    // Negative ids are skipped without a message, as are those past 32 bits. For example, -1 and
    // 4294967296 both delete nothing.
    if (id >= 0 && id <= (s64)UINT32_MAX) VertexFormat_Delete((u32)id);
}

}  // namespace

void VertexFormat_InitFunctions()
{
    // Each row gives a name, its function and its argument count. Only add_custom (2) and delete
    // (1) take arguments.
    const BuiltinRegistration rows[] = {
        {"vertex_format_begin", F_VertexFormatBegin, 0},
        {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
        {"vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0},
        {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
        {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
        {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0},
        {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
        {"vertex_format_end", F_VertexFormatEnd, 0},
        {"vertex_format_delete", F_VertexFormatDelete, 1},
    };
    Builtin_RegisterAll(rows);
}
