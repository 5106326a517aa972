// Error reporting: compile errors with line and column, the runtime error
// report with the game context and the call stack, the error box, and the
// abort rules.
#pragma once

#include <cstdarg>

#include "Base/Console.h"

class CCode;

// The settings read here (show errors, errors abort, headless) and the
// error state (the last compile error, the last text shown, the
// error-occurred and aborting flags) are g_Code's (Code_State.h).

// Clears the aborting flag, the last texts and the error-occurred flag (a new
// run of the engine; tests).
void Error_Reset();

// Records the first compile error of a compilation at a byte position of the
// code's source text; nothing while g_Code.errorFlag is set.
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
