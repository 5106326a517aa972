// Error reporting: compile errors with line and column, the error box, and
// the one call that reports an error at run time (the runtime error report
// with the game context and the call stack, and what happens next).
#pragma once

#include <cstdarg>
#include <string>

#include "Base/Console.h"
#include "Base/Types.h"

class CCode;
struct VMExecState;

// The settings read here (show errors, errors abort, headless) and the
// error state (the last compile error, the last text shown, the
// error-occurred and aborting flags) are g_Code's (Code_State.h).

// Clears the aborting flag, the last texts and the error-occurred flag (a new
// run of the engine; tests).
void Error_Reset();

// Records the first compile error of a compilation at a byte position of the
// code's source text; nothing while g_Code.errorFlag is set. When the last
// string closed before the error ran over a line end
// (Lexer_StringOverLineBefore), a line after the message says where it
// opened, in parentheses (Compile_StringHint).
void Compile_SetErrorText(CCode* code, int position, const char* message);

// The words for an error that follows a string running over a line end:
// where the string opened (1-based line and column, as the error's are
// counted) and what is likely missing.
std::string Compile_StringHint(int line, int column);

// Shows the error box (on this platform the message box writes the text to
// the console and answers at once); always answers abort (true).
bool ErrorBox_Show(const char* text, bool ignorable);

// ---- Reporting an error ---------------------------------------------------
//
// Every error the engine shows at run time goes through Error_Report, and
// this is its whole rule.
//
// The text: ErrorForm::Text shows it as given. ErrorForm::Report puts the
// message in the runtime error report of the running code: the event or
// timeline moment, " at" the code's line, the call stack; "FATAL " opens it
// for every outcome but GoOn. When errors are shown the report is followed
// by the dumps of the local, self and global variables.
//
// Showing: nothing at all once the game is aborting (the first aborting
// error wins). Otherwise the error box shows the text (unless headless or
// errors are not shown), the input state is cleared, the text becomes
// error_last, "ERROR!!! :: <text>" is logged (unless errors are silent) and
// error_occurred is set.
//
// The outcome, and whether the caller goes on:
//   GoOn              the caller goes on; the game aborts at the end of the
//                     frame only when the box was shown (its one button
//                     answers abort) or the errors-abort option is set.
//   AbortGame         the caller goes on; the game aborts at the end of the
//                     frame (pending room code -400, exit status 2).
//   Fatal             the caller does not: the run ends (EngineExit with
//                     EXIT_STATUS_RUNTIME_ERROR), shown or not.
//   FatalInterpreter  the same with EXIT_STATUS_VM_ERROR.
// The two fatal outcomes set g_Code.errorFlag first. In silent-error mode
// (the debugger evaluating an expression) they show nothing: after Fatal the
// caller goes on, FatalInterpreter stops the run of `running` (its VM::Exec
// returns; without one the caller goes on).
enum class ErrorForm : u8 { Text, Report };
enum class ErrorOutcome : u8 { GoOn, AbortGame, Fatal, FatalInterpreter };

void Error_Report(ErrorForm form, ErrorOutcome outcome, const char* text, VMExecState* running = nullptr);

// The names the engine's call sites use, each one form and outcome of
// Error_Report (RuntimeError, Code/RuntimeError.h, and VMError, Code/VM.h,
// are its two fatal ones).
inline void ShowError(const char* text, bool abort)
{
    Error_Report(ErrorForm::Text, abort ? ErrorOutcome::AbortGame : ErrorOutcome::GoOn, text);
}
inline void ReportRuntimeError(const char* message, bool fatal)
{
    Error_Report(ErrorForm::Report, fatal ? ErrorOutcome::AbortGame : ErrorOutcome::GoOn, message);
}

// Where the running code is, in the layout of the runtime error report, on
// the error console (ErrorConsole): "<why>: the game code was running in", the event or
// timeline moment, the " at" line and the call stack; then, when the debug
// symbols place the code, "FILE:LINE:COLUMN: NAME: <why>". Nothing without
// running code.
void Error_ShowWhere(const char* why);

// The box text ErrorBox_Show makes of a message (for tests).
char* ErrorBox_Format(const char* text);

// A console that collects text in memory (starts at 102400 bytes).
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    int Query() override { return 1; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Appends a text of any length unformatted.
    void Append(const char* text);

    const char* Text() const { return m_Text; }
    int Length() const { return m_Length; }
    int Capacity() const { return m_Capacity; }

private:
    char* m_Text;
    int m_Length = 0;
    int m_Capacity;
};
