/*
 * Registers the miscellaneous built-ins and holds their bodies: running events on the calling
 * instance, defining and calling external library functions, printing debug text, reading and
 * writing variables by name, and stubs that do nothing. Numbers come through RoundArg and strings
 * through TextArg, and problems go through Report as non-fatal runtime errors. The
 * variable-by-name built-ins are templates on Global that share NameId, the Index1 or Index2
 * bounds checks and Read or Write, so each global form and its local form differ only in which
 * table is used. InitMiscFunctions adds the external_* group only while
 * g_Code.externalLibrarySwitch is off, and ends by registering the date group.
 */
#include "Function/Function_Misc.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VMValue.h"
#include "Code/World.h"
#include "Function/Function_Date.h"
#include "Function/Function_GameArgs.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Game/Runner_State.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Code/VariableAccess.h"
#include "Code/VariableNames.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// Every built-in here takes the game group's parameters (result, self, other, argc, args), and its
// body may ignore any of them.
#define MISC_BUILTIN(name) GAME_GROUP_BUILTIN(name)

using namespace gameargs;

// external_call accepts at most this many arguments after the function id, so argc may be at most
// one more than this.
constexpr int kExternalArgs = 17;       // the argument block of a call
// external_define refuses a declared argument count above this, before any argument kind is read.
constexpr int kExternalMaxDeclared = 16;

// Yields null when i is at or past argc, when the argument is not a string, or when the string
// itself is null, so callers get one test for all three cases.
const char* TextArg(const VMValue* args, int argc, int i)
{
    return i < argc && args[i].Kind() == VALUE_STRING ? args[i].str : nullptr;
}

void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

// ---- Events ------------------------------------------------------------------------

MISC_BUILTIN(F_EventInherited)
{
    // The object whose event is running comes from the shared event context, and the same event
    // type and sub-event of its parent are run on self. Nothing runs without self, without a
    // current object, or when the parent index names no existing object, as with an object that
    // has no parent.
    CObject* object = Object_Data(g_Code.eventContext.objectIndex);
    if (self == nullptr || object == nullptr || !Object_Exists(object->parentIndex)) return;
    PerformEvent(self, other, object->parentIndex, g_Code.eventContext.eventType, g_Code.eventContext.subEvent);
}

MISC_BUILTIN(F_EventPerform)
{
    // Argument 0 is the event type and argument 1 is the sub-event, both rounded, run on self with
    // other passed through.
    if (self != nullptr) PerformEventOnInstance(self, other, RoundArg(args, argc, 0), RoundArg(args, argc, 1));
}

MISC_BUILTIN(F_EventUser)
{
    // The event number saturates at the int range's top (an event no object has).
    s64 sub = std::min<s64>((s64)OTHER_USER0 + RoundArg(args, argc, 0), INT_MAX);
    // The sum is taken in 64 bits, so a huge argument cannot wrap before the clamp. For example,
    // argument 2 runs the sub-event OTHER_USER0 + 2.
    if (self != nullptr) PerformEventOnInstance(self, other, EVENT_OTHER, (int)sub);
}

MISC_BUILTIN(F_EventPerformObject)
{
    // Argument 0 picks the object whose event (type argument 1, sub-event argument 2) is run, with
    // self as the acting instance.
    if (self != nullptr)
        PerformEvent(self, other, RoundArg(args, argc, 0), RoundArg(args, argc, 1), RoundArg(args, argc, 2));
}

// ---- External libraries ----------------------------------------------------------------

// The definition with n argument kinds (1 string, 0 real); reports a refused
// definition.
void Define(VMValue* result, const char* library, const char* name, int callType, int n, const int* kinds,
            int resultType)
{
    // A result type of 1 is passed as 1 and any other value as 0. The result is set to
    // DLL_Define's answer even after the report, so a refused definition returns -1.
    int id = DLL_Define(library, name, callType, n, kinds, resultType == 1 ? 1 : 0);
    if (id == -1) Report("Error defining an external function.");
    Value_SetReal(result, id);
}

MISC_BUILTIN(F_ExternalDefine)
{
    // Argument 4 is the declared count, read only when it exists, and it must match the kinds that
    // follow exactly. For example, argc 7 needs a count of 2, with the kinds at arguments 5 and 6.
    int n = argc >= 5 ? RoundArg(args, argc, 4) : -1;
    if (argc < 5 || n < 0 || argc - 5 != n) {
        Report("Wrong number of arguments to external_define()");
        return;
    }
    if (n > kExternalMaxDeclared) {
        Report("DLL functions can have at most 16 arguments");
        return;
    }
    int kinds[kExternalMaxDeclared] = {};
    for (int i = 0; i < n; ++i) {
        int type = RoundArg(args, argc, 5 + i);
        // From 5 declared arguments on, any kind other than 0 is refused, a value of 2 included.
        // Below 5, a value of 2 is simply taken as real.
        if (n >= 5 && type != 0) {
            Report("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        kinds[i] = type == 1 ? 1 : 0;
    }
    // Argument 0 is the library, 1 the name, 2 the call type and 3 the result type.
    Define(result, TextArg(args, argc, 0), TextArg(args, argc, 1), RoundArg(args, argc, 2), n, kinds,
           RoundArg(args, argc, 3));
}

// external_define0..4: library, name, n argument types, result type.
template <int N>
MISC_BUILTIN(F_ExternalDefineN)
{
    // The array has at least one slot because C++ allows no zero-length array, and for N 0 no slot
    // is read. Kinds sit at arguments 2 to 1+N and the result type at 2+N. For example,
    // external_define2 reads kinds at 2 and 3 and the result type at 4, which matches its
    // registered count of 5.
    int kinds[N > 0 ? N : 1] = {};
    for (int i = 0; i < N; ++i) kinds[i] = RoundArg(args, argc, 2 + i) == 1 ? 1 : 0;
    Define(result, TextArg(args, argc, 0), TextArg(args, argc, 1), 0, N, kinds, RoundArg(args, argc, 2 + N));
}

// external_define5..8: library, name, result type; N real arguments.
template <int N>
MISC_BUILTIN(F_ExternalDefineReals)
{
    // Every kind stays 0, so all N arguments are reals, and the call type is fixed at 0. Argument
    // 2 is the result type.
    int kinds[N] = {};
    Define(result, TextArg(args, argc, 0), TextArg(args, argc, 1), 0, N, kinds, RoundArg(args, argc, 2));
}

MISC_BUILTIN(F_ExternalCall)
{
    // With external calls switched off the result is left as it was, and nothing is reported.
    if (g_Runner.noExternalCalls) return;
    if (argc < 1 || argc - 1 > kExternalArgs) {
        Report("external_call: Illegal argument count");
        return;
    }
    // The block borrows the arguments' bytes; the call only reads them.
    VMValue block[kExternalArgs] = {};
    // Arguments after the function id are copied into the block by value, and any slot not filled
    // stays a zero value.
    for (int i = 0; i + 1 < argc && i < kExternalArgs; ++i) block[i] = args[i + 1];
    // Argument 0 is the function id, and the count passed is the number of arguments after it.
    DLL_Call(RoundArg(args, argc, 0), argc - 1, block, result);
}

template <int N>
MISC_BUILTIN(F_ExternalCallN)
{
    if (g_Runner.noExternalCalls) return;
    VMValue block[kExternalArgs] = {};
    // Up to N arguments after the id are copied, and N is passed as the count whatever argc is, so
    // unfilled slots go to the call as zero values.
    for (int i = 0; i + 1 < argc && i < N; ++i) block[i] = args[i + 1];
    DLL_Call(RoundArg(args, argc, 0), N, block, result);
}

MISC_BUILTIN(F_ExternalFree)
{
    // A non-string or missing name is ignored without a report.
    if (const char* name = TextArg(args, argc, 0); name != nullptr) DLL_Free(name);
}

// ---- Debug output ------------------------------------------------------------------------

MISC_BUILTIN(F_ShowDebugMessage)
{
    if (argc < 1) return;
    if (args[0].Kind() == VALUE_STRING) {
        GameConsole->Output("%s\n", args[0].str != nullptr ? args[0].str : "");
        return;
    }
    // Other kinds are turned into text in a 256-byte heap buffer. The buffer and its capacity are
    // passed by address so Value_ToText may replace them, which is why the pointer freed
    // afterwards is the one it leaves in buffer.
    int capacity = 256;
    char* buffer = (char*)MEM_ALLOC(capacity);
    char* cursor = buffer;
    Value_ToText(&cursor, &buffer, &capacity, &args[0]);
    GameConsole->Output("%s\n", buffer != nullptr ? buffer : "");
    MEM_FREE(buffer);
}

MISC_BUILTIN(F_ShowDebugOverlay)
{
    // Only a call with exactly one real argument has any effect.
    if (argc != 1 || args[0].Kind() != VALUE_REAL) return;
    // Values above 0.5 switch the frame-rate display on. For example, 1 turns it on, while 0.5 or
    // 0 turns it off.
    GR_Debug_SetFlag(DF_FrameRate, args[0].real > 0.5);
}

// Shared by the window, priority, title and clipboard built-ins, and leaves the result untouched.
MISC_BUILTIN(F_Nothing) {}

// ---- Variables by name ------------------------------------------------------------------------

// The variable id of the name argument; -1 (with the reader's report) when
// it is not a string.
int NameId(const VMValue* args)
{
    const char* name = Arg_GetString(args, 0);
    return name != nullptr ? Variable_FindOrAddId(name) : -1;
}

// Index of [i] or [i, j]; false (reported) when a bound is passed.
bool Index1(const VMValue* args, int argc, int at, int* index)
{
    // An index at or past ARRAY_ROW_STRIDE is refused, but a negative index is passed on as it is.
    int i = RoundArg(args, argc, at);
    if (i >= ARRAY_ROW_STRIDE) {
        Report("Array index >= 32000");
        return false;
    }
    *index = i;
    return true;
}

bool Index2(const VMValue* args, int argc, int at, int* index)
{
    int i = RoundArg(args, argc, at), j = RoundArg(args, argc, at + 1);
    if (i > ARRAY_ROW_STRIDE - 1 || j >= ARRAY_ROW_STRIDE) {
        Report("Array index >= 32000");
        return false;
    }
    // Row times stride plus column is computed in 64 bits, so it cannot overflow. For example, i 2
    // and j 5 give 2 * ARRAY_ROW_STRIDE + 5. The upper checks leave large negative rows free,
    // which is why the result can fall below the int range.
    s64 flat = (s64)i * ARRAY_ROW_STRIDE + j;
    // Negative indexes stay negative (out of range) and never name the whole
    // value.
    *index = flat <= (s64)INT32_MIN ? -1 : (int)flat;
    return true;
}

// Reads (global or self's) into result; the read's success flag.
bool Read(bool global, CInstance* self, int id, int index, VMValue* result)
{
    // The global table is indexed by id alone, while a local read goes through self.
    if (global) return Variable_GetGlobal(id, index, result);
    return Variable_GetValue(self, id, index, result);
}

void Write(bool global, CInstance* self, int id, int index, const VMValue* value)
{
    if (global) Variable_SetGlobal(id, index, value);
    else Variable_SetValue(self, id, index, value);
}

template <bool Global>
MISC_BUILTIN(F_VariableExists)
{
    int id = NameId(args);
    if (id < 0) return;
    VMValue v{};
    // The whole value is read into a temporary only to learn whether it exists, and it is freed
    // right away. A name that is not a string leaves the result untouched.
    bool found = Read(Global, self, id, ARRAY_WHOLE, &v);
    Value_Free(&v);
    Value_SetReal(result, found ? 1 : 0);
}

template <bool Global>
MISC_BUILTIN(F_VariableGet)
{
    int id = NameId(args);
    // The read goes straight into result, so on a failed read the result holds whatever
    // Variable_GetGlobal or Variable_GetValue left there.
    if (id >= 0) Read(Global, self, id, ARRAY_WHOLE, result);
}

template <bool Global>
MISC_BUILTIN(F_VariableArrayGet)
{
    int id = NameId(args), index;
    if (id >= 0 && Index1(args, argc, 1, &index)) Read(Global, self, id, index, result);
}

template <bool Global>
MISC_BUILTIN(F_VariableArray2Get)
{
    int id = NameId(args), index;
    if (id >= 0 && Index2(args, argc, 1, &index)) Read(Global, self, id, index, result);
}

template <bool Global>
MISC_BUILTIN(F_VariableSet)
{
    int id = NameId(args);
    // The value to store is argument 1, and without it nothing is written.
    if (id >= 0 && argc > 1) Write(Global, self, id, ARRAY_WHOLE, &args[1]);
}

template <bool Global>
MISC_BUILTIN(F_VariableArraySet)
{
    int id = NameId(args), index;
    // The name comes first and then the index, and the value at argument 2 is written only after
    // both pass.
    if (id >= 0 && argc > 2 && Index1(args, argc, 1, &index)) Write(Global, self, id, index, &args[2]);
}

template <bool Global>
MISC_BUILTIN(F_VariableArray2Set)
{
    int id = NameId(args), index;
    // Arguments 1 and 2 are the row and column, and argument 3 is the value.
    if (id >= 0 && argc > 3 && Index2(args, argc, 1, &index)) Write(Global, self, id, index, &args[3]);
}

// external_define and external_call are registered with -1 and check argc themselves.
// external_defineN takes N + 3 arguments, external_define5 to 8 take 3, and external_callN takes N
// + 1.
void RegisterExternals()
{
    Builtin_Register("external_define", F_ExternalDefine, -1);
    Builtin_Register("external_call", F_ExternalCall, -1);
    Builtin_Register("external_free", F_ExternalFree, 1);
    Builtin_Register("external_define0", F_ExternalDefineN<0>, 3);
    Builtin_Register("external_define1", F_ExternalDefineN<1>, 4);
    Builtin_Register("external_define2", F_ExternalDefineN<2>, 5);
    Builtin_Register("external_define3", F_ExternalDefineN<3>, 6);
    Builtin_Register("external_define4", F_ExternalDefineN<4>, 7);
    Builtin_Register("external_define5", F_ExternalDefineReals<5>, 3);
    Builtin_Register("external_define6", F_ExternalDefineReals<6>, 3);
    Builtin_Register("external_define7", F_ExternalDefineReals<7>, 3);
    Builtin_Register("external_define8", F_ExternalDefineReals<8>, 3);
    Builtin_Register("external_call0", F_ExternalCallN<0>, 1);
    Builtin_Register("external_call1", F_ExternalCallN<1>, 2);
    Builtin_Register("external_call2", F_ExternalCallN<2>, 3);
    Builtin_Register("external_call3", F_ExternalCallN<3>, 4);
    Builtin_Register("external_call4", F_ExternalCallN<4>, 5);
    Builtin_Register("external_call5", F_ExternalCallN<5>, 6);
    Builtin_Register("external_call6", F_ExternalCallN<6>, 7);
    Builtin_Register("external_call7", F_ExternalCallN<7>, 8);
    Builtin_Register("external_call8", F_ExternalCallN<8>, 9);
}

}  // namespace

void InitMiscFunctions()
{
    Builtin_Register("event_inherited", F_EventInherited, 0);
    Builtin_Register("event_perform", F_EventPerform, 2);
    Builtin_Register("event_user", F_EventUser, 1);
    Builtin_Register("event_perform_object", F_EventPerformObject, 3);
    // While the switch is on, the external_* names are never registered.
    if (!g_Code.externalLibrarySwitch) RegisterExternals();
    Builtin_Register("window_handle", F_Nothing, 0);
    Builtin_Register("window_device", F_Nothing, 0);
    Builtin_Register("show_debug_message", F_ShowDebugMessage, 1);
    Builtin_Register("show_debug_overlay", F_ShowDebugOverlay, 1);
    Builtin_Register("set_program_priority", F_Nothing, 1);
    Builtin_Register("set_application_title", F_Nothing, 1);
    Builtin_Register("variable_global_exists", F_VariableExists<true>, 1);
    Builtin_Register("variable_global_get", F_VariableGet<true>, 1);
    Builtin_Register("variable_global_array_get", F_VariableArrayGet<true>, 2);
    Builtin_Register("variable_global_array2_get", F_VariableArray2Get<true>, 3);
    Builtin_Register("variable_global_set", F_VariableSet<true>, 2);
    Builtin_Register("variable_global_array_set", F_VariableArraySet<true>, 3);
    Builtin_Register("variable_global_array2_set", F_VariableArray2Set<true>, 4);
    Builtin_Register("variable_local_exists", F_VariableExists<false>, 1);
    Builtin_Register("variable_local_get", F_VariableGet<false>, 1);
    Builtin_Register("variable_local_array_get", F_VariableArrayGet<false>, 2);
    Builtin_Register("variable_local_array2_get", F_VariableArray2Get<false>, 3);
    Builtin_Register("variable_local_set", F_VariableSet<false>, 2);
    Builtin_Register("variable_local_array_set", F_VariableArraySet<false>, 3);
    Builtin_Register("variable_local_array2_set", F_VariableArray2Set<false>, 4);
    Builtin_Register("clipboard_has_text", F_Nothing, 0);
    Builtin_Register("clipboard_get_text", F_Nothing, 0);
    Builtin_Register("clipboard_set_text", F_Nothing, 1);
    // The date built-ins are registered last, through their own group.
    InitDateFunctions();
}
