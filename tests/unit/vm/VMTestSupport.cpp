/*
 * Sets up the interpreter test fixture and its helpers. The test built-ins are registered once per
 * process. Each SetUp resets memory, globals and code state and points the interpreter at the
 * fixture's fake world. The helpers assemble text through the harness and run it on its dummy
 * instance. Run and Code record an assembly failure as a non-fatal test failure and return an
 * empty value or null. RunText and Global turn a value into its kinded text and free it. RunToEnd
 * captures how a run ended and clears any room change the run asked for.
 */
#include "VMTestSupport.h"

#include <cstdio>

#include "Base/MemoryManager.h"
#include "Game/Room_Change.h"
#include "Code/Code_State.h"

namespace vmtest {

namespace {

// Each built-in writes its result into r, setting the kind together with the payload field that
// the kind selects.
void T_I32(VMValue* r, CInstance*, CInstance*, int, VMValue* args)
{
    r->kind = VALUE_INT32;
    r->v32 = Arg_GetInt32(args, 0);
}

void T_I64(VMValue* r, CInstance*, CInstance*, int, VMValue* args)
{
    r->kind = VALUE_INT64;
    r->v64 = Arg_GetInt64(args, 0);
}

void T_Undef(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    r->kind = VALUE_UNDEFINED;
    r->bits = 0;
}

void T_Ptr(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    r->kind = VALUE_PTR;
    // A fixed non-null address that lets tests recognise a pointer result; nothing here
    // dereferences it.
    r->ptr = (void*)0x1234;
}

void T_Array(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    // r is first marked as an array with no storage and then handed to Array_New. Elements 0 and 1
    // get reals 1 and 2, which gives the one-row [1, 2].
    r->kind = VALUE_ARRAY;
    r->arr = nullptr;
    r->flags = 0;
    VMValue one{}, two{};
    one.real = 1;
    two.real = 2;
    r->arr = Array_New(r);
    Array_StoreElement(r, &one, 0);
    Array_StoreElement(r, &two, 1);
}

void T_Args(VMValue* r, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The text is the count followed by each argument's kinded text, each after a ':'. For
    // example, real 1 and string a give "2:real 1:string a".
    std::string text = std::to_string(argc);
    for (int i = 0; i < argc; ++i) {
        text += ':';
        text += Kinded(args[i]);
    }
    r->kind = VALUE_STRING;
    // The text is duplicated into managed memory because the std::string dies when this returns.
    r->str = MEM_STRDUP(text.c_str());
}

// t_slot(i): argument slot i; t_argc(): the argument count.
void T_Slot(VMValue* r, CInstance*, CInstance*, int, VMValue* args)
{
    int i = Arg_GetInt32(args, 0);
    // An index outside 0..VM_ARGUMENT_SLOTS-1 leaves r as it came in.
    if (i >= 0 && i < VM_ARGUMENT_SLOTS) Value_Copy(r, &Code_ArgumentSlot(i));
}

void T_Argc(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    // Only real is written, so the kind r came in with is kept.
    r->real = g_Code.argumentCount;
}

// t_self() / t_other(): the id of self / other minus 100000 (-1 for none).
void T_Self(VMValue* r, CInstance* self, CInstance*, int, VMValue*)
{
    // For example, an instance with id 100003 gives 3, and a null self gives -1.
    r->real = self != nullptr ? self->id - 100000 : -1;
}

void T_Other(VMValue* r, CInstance*, CInstance* other, int, VMValue*)
{
    r->real = other != nullptr ? other->id - 100000 : -1;
}

// t_report(text): a non-fatal runtime error report of the running code.
void T_Report(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ReportRuntimeError(Arg_GetString(args, 0), false);
}

// t_interrupt(kind): asks for an interrupt of that kind (VMInterrupt).
void T_Interrupt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    VM_RequestInterrupt((VMInterrupt)Arg_GetInt32(args, 0));
}

}  // namespace

void RegisterTestBuiltins()
{
    // The static flag lets every test's SetUp call this, while the built-ins and the print are
    // registered only the first time.
    static bool done = false;
    if (done) return;
    done = true;
    Builtin_Register("t_i32", T_I32, 1);
    Builtin_Register("t_i64", T_I64, 1);
    Builtin_Register("t_undef", T_Undef, 0);
    Builtin_Register("t_ptr", T_Ptr, 0);
    Builtin_Register("t_array", T_Array, 0);
    Builtin_Register("t_args", T_Args, -1);
    Builtin_Register("t_slot", T_Slot, 1);
    Builtin_Register("t_argc", T_Argc, 0);
    Builtin_Register("t_self", T_Self, 0);
    Builtin_Register("t_other", T_Other, 0);
    Builtin_Register("t_report", T_Report, 1);
    Builtin_Register("t_interrupt", T_Interrupt, 1);
    VMHarness::RegisterPrint();
}

void VMTest::SetUp()
{
    // Each test starts from fresh memory, globals and code state, with no pending room change. The
    // shared dummy instance's variables are also emptied, so none carry over from the previous
    // test.
    MemoryManager::Init();
    RegisterTestBuiltins();
    World_Set(&world);
    Globals_Init();
    Code_Reset();
    NewRoomCode = ROOM_CODE_NONE;
    VMHarness::Dummy()->variables->Clear();
}

void VMTest::TearDown()
{
    // silentErrors is turned back off so that one test cannot hide errors in the next. The world
    // is unset because it is a member that dies with the fixture.
    g_Code.silentErrors = false;
    World_Set(nullptr);
}

VMValue VMTest::Run(const std::string& text)
{
    std::string error;
    CCode* code = VMHarness::Assemble(text, &error);
    VMValue result{};
    // On an assembly error the test is marked failed but keeps running, with the error and source
    // printed, and an empty value is returned.
    if (code == nullptr) {
        ADD_FAILURE() << error << "\n" << text;
        return result;
    }
    VMHarness::Run(code, &result);
    // The code object is owned and deleted here; the result value goes to the caller, who frees
    // it.
    delete code;
    return result;
}

std::string VMTest::RunText(const std::string& text)
{
    VMValue v = Run(text);
    std::string s = Kinded(v);
    Value_Free(&v);
    return s;
}

std::string VMTest::Global(const char* name)
{
    VMValue v{};
    // Variable_AddName gives the name's id, which is used to read the global into v before v is
    // turned into text and freed.
    Variable_GetGlobal(Variable_AddName(name), ARRAY_WHOLE, &v);
    std::string s = Kinded(v);
    Value_Free(&v);
    return s;
}

RunEnd VMTest::RunToEnd(const std::string& text)
{
    CCode* code = Code(text);
    // An assembly error gives a default RunEnd; the failure has already been recorded by Code.
    if (code == nullptr) return RunEnd{};
    VMValue result{};
    RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, &result); });
    // A run may ask for a room change, and clearing it keeps that request away from later runs.
    NewRoomCode = ROOM_CODE_NONE;
    Value_Free(&result);
    delete code;
    return end;
}

}  // namespace vmtest

namespace vmtest {

CCode* VMTest::Code(const std::string& text, const char* name)
{
    std::string error;
    // The caller owns the returned object and deletes it. The result is null after an assembly
    // error, which is recorded as a non-fatal failure.
    CCode* code = VMHarness::Assemble(text, &error, false, name);
    if (code == nullptr) ADD_FAILURE() << error << "\n" << text;
    return code;
}

}  // namespace vmtest
