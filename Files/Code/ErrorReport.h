// Error reporting: compile errors with line and column, the runtime error
// report with the game context and the call stack, the error box, and the
// abort rules.
#pragma once

#include <cstdarg>

#include "Base/Console.h"

class CCode;

// ---- Settings read here (set by the options and the command line) -------
extern bool g_ShowErrors;    // on by default; "-noerrors" clears it
extern bool g_ErrorsAbort;   // game option
extern bool g_Headless;      // "-headless": no error box

// ---- State ----------------------------------------------------------------
// The text of the last compile error (a manager block), or null.
extern char* Code_LastCompileError;
// The last text shown by ShowError (error_last), and the error_occurred flag.
extern char* g_ErrorLast;
extern bool g_ErrorOccurred;
// Set by the first aborting error; then nothing more is shown or reported.
extern bool g_ErrorAborting;

// Clears the aborting flag, the last texts and the error-occurred flag (a new
// run of the engine; tests).
void Error_Reset();

// Records the first compile error of a compilation at a byte position of the
// code's source text; nothing while Code_ErrorFlag is set.
void Compile_SetErrorText(CCode* code, int position, const char* message);

// Shows the error box (on this platform the message box writes the text to
// the console and answers at once); always answers abort (true).
bool ErrorBox_Show(const char* text, bool ignorable);

// Shows, logs ("ERROR!!! :: %s\n") and remembers an error; aborts the game
// (pending room code -400) when the box is shown, or when abort or the
// errors-abort option asks for it.
void ShowError(const char* text, bool abort);

// Builds the runtime error report of the running code (context, location,
// call stack) and passes it to ShowError; then dumps the variables.
void ReportRuntimeError(const char* message, bool fatal);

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
