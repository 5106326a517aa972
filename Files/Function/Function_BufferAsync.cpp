// The asynchronous buffer save and load built-ins: read the arguments with
// the typed readers, apply the group rules (misuse is a fatal runtime error)
// and hand the work to Buffer/Buffer_Async.h.
#include "Base/Console.h"
#include "Support/Support_BufferAsync.h"
#include "Buffer/Buffer_Table.h"
#include "Code/RuntimeError.h"
#include "Function/Function_Buffer.h"

namespace {

// A string argument's text ("" for a string without text); another kind
// reports the reader's message and gives null.
const char* TextArg(const VMValue* args, int i)
{
    // A string value with no text is turned into "" here, before Arg_GetString sees it, so only
    // values of another kind reach the reader's error path.
    if (args[i].Kind() == VALUE_STRING && args[i].str == nullptr) return "";
    return Arg_GetString(args, i);
}

// The group name used for a save or load issued with no group open, so each such call is queued at
// once on its own.
constexpr const char* kDefaultGroup = "default";

}  // namespace

void F_BUFFER_Save_Async(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The result starts at -1 and stays there on every error return, and also while a group is
    // open, since then the request only joins the pending group until buffer_async_group_end
    // queues it.
    Value_SetReal(result, -1);
    int handle = Arg_GetInt32(args, 0);
    const char* name = TextArg(args, 1);
    int offset = Arg_GetInt32(args, 2);
    int size = Arg_GetInt32(args, 3);
    // A group holds only saves or only loads, so a save is refused while loads are pending. All
    // four arguments are read before this check.
    if (BufferAsync_LoadsPending()) {
        RuntimeError("mixing async save and loads in the same group");
        return;
    }
    BufferAsync_AddSave(Buffer_Get(handle), name, offset, size);
    // With no group open, the save just added is queued under "default" and the queue's id becomes
    // the result.
    if (BufferAsync_GroupName() == nullptr) result->real = BufferAsync_QueuePending(kDefaultGroup);
}

void F_BUFFER_Load_Async(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Value_SetReal(result, -1);
    int handle = Arg_GetInt32(args, 0);
    const char* name = TextArg(args, 1);
    int offset = Arg_GetInt32(args, 2);
    int size = Arg_GetInt32(args, 3);
    // This is the same one-direction rule as for saves, seen from the load side.
    if (BufferAsync_SavesPending()) {
        RuntimeError("mixing async save and loads in the same group");
        return;
    }
    BufferAsync_AddLoad(Buffer_Get(handle), name, offset, size);
    if (BufferAsync_GroupName() == nullptr) result->real = BufferAsync_QueuePending(kDefaultGroup);
}

void F_BUFFER_Async_Group_Begin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Value_SetReal(result, 0);
    // Only one group may be open at a time. This test comes before the name is read, so a second
    // begin is reported even when its name is bad.
    if (BufferAsync_GroupName() != nullptr) {
        RuntimeError("only one buffer group at a time");
        return;
    }
    const char* name = TextArg(args, 0);
    // A non-string name has already been reported by the reader; no group opens and the result
    // stays 0.
    if (name == nullptr) return;
    if (!BufferAsync_ValidGroupName(name)) {
        RuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    BufferAsync_OpenGroup(name);
}

void F_BUFFER_Async_Group_End(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Value_SetReal(result, -1);
    const char* group = BufferAsync_GroupName();
    if (group == nullptr) {
        RuntimeError("no matching buffer_group_begin");
        return;
    }
    // Queueing happens before closing, and the group is closed even when nothing was queued, so a
    // failed end never leaves the group open. A negative id means the group had no content.
    int id = BufferAsync_QueuePending(group);
    BufferAsync_CloseGroup();
    if (id < 0) {
        RuntimeError("no content in group to save");
        return;
    }
    result->real = id;
}

void F_BUFFER_Async_Group_Option(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Value_SetReal(result, 0);
    // A non-string option name silently gives 0. An unknown name is only logged to the error
    // console, and the result keeps what BufferAsync_SetOption returned.
    if (args[0].Kind() != VALUE_STRING) return;
    const char* option = args[0].str != nullptr ? args[0].str : "";
    bool known = false;
    result->real = BufferAsync_SetOption(option, &args[1], &known);
    if (!known) ErrorConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
}
