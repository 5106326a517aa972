#include "Code/ErrorReport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Lexer.h"
#include "Code/LineTable.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// The error form: the text it shows and whether it may be ignored.
struct CErrorForm {
    char* text = nullptr;
    bool ignorable = false;

    // Shows the text in the message box; the form always answers abort. The
    // box's console line is left out: Show logs the same text.
    bool Show()
    {
        ShowMessageModal(text);
        return true;
    }
} g_errorForm;

char g_scratch[16384];

constexpr int kRuleLength = 92;

void Rule(tagIConsole* console, char c)
{
    char line[kRuleLength + 2];
    std::memset(line, c, kRuleLength);
    line[kRuleLength] = '\n';
    line[kRuleLength + 1] = 0;
    console->Output("%s", line);
}

bool HasLineTable(const VMBuffer* table)
{
    return table != nullptr && table->data != nullptr && table->size >= 8;
}

// The value of the decimal digits that end name (0 when it ends otherwise),
// for names of object event code ("twl_Object...").
bool ActionFromName(const char* name, int* action)
{
    if (name == nullptr || std::strncmp(name, "twl_Object", 10) != 0) return false;
    const char* end = name + std::strlen(name);
    const char* p = end;
    while (p > name && p[-1] >= '0' && p[-1] <= '9') --p;
    *action = p < end ? std::atoi(p) : 0;
    return true;
}

}  // namespace

void Error_Reset()
{
    g_Code.errorAborting = false;
    g_Code.errorOccurred = false;
    MEM_FREE(g_Code.errorLast);
    g_Code.errorLast = nullptr;
    MEM_FREE(g_Code.lastCompileError);
    g_Code.lastCompileError = nullptr;
    MEM_FREE(g_errorForm.text);
    g_errorForm.text = nullptr;
}

// ---- TErrStreamConsole ---------------------------------------------------------

TErrStreamConsole::TErrStreamConsole()
{
    m_Capacity = 102400;
    m_Text = (char*)MEM_ALLOC(m_Capacity);
    if (m_Text == nullptr) m_Capacity = 0;
}

TErrStreamConsole::~TErrStreamConsole()
{
    MEM_FREE(m_Text);
}

void TErrStreamConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(g_scratch, sizeof g_scratch, format, args);
    va_end(args);
    if (n < 0) return;
    Append(g_scratch);
}

void TErrStreamConsole::Append(const char* text)
{
    if (text == nullptr) return;
    int length = (int)std::strlen(text);
    if (m_Capacity <= m_Length + length + 2) {
        // At least doubles: a report of many frames grows in few steps.
        int grown = m_Capacity + length + 1024;
        if (grown < 2 * m_Capacity) grown = 2 * m_Capacity;
        char* text = (char*)MEM_REALLOC(m_Text, grown);
        if (text == nullptr) return;
        m_Text = text;
        m_Capacity = grown;
    }
    std::memcpy(m_Text + m_Length, text, length + 1);
    m_Length += length;
}

// ---- Compile errors ------------------------------------------------------------

std::string Compile_StringHint(int line, int column)
{
    return "the string opened at " + std::to_string(line) + ":" + std::to_string(column) +
           " runs over a line end; is a closing quote missing?";
}

void Compile_SetErrorText(CCode* code, int position, const char* message)
{
    if (g_Code.errorFlag) return;
    g_Code.errorFlag = true;
    MEM_FREE(g_Code.lastCompileError);
    g_Code.lastCompileError = nullptr;

    const char* text = CCode_GetText(code);
    if (text == nullptr) text = "";
    if (message == nullptr) message = "";
    int length = (int)std::strlen(text);
    int p = position < 0 ? 0 : (position > length ? length : position);
    int line = 1, column = 0, lineStart = 0;
    // Where a string that ran over a line end before the error opened.
    int stringOpen = Lexer_StringOverLineBefore(text, p);
    int stringLine = 0, stringColumn = 0;
    for (int i = 0; i < p; ++i) {
        if (i == stringOpen) {
            stringLine = line;
            stringColumn = column + 1;
        }
        if (text[i] == '\n') {
            ++line;
            column = 0;
            lineStart = i + 1;
        } else if (text[i] != '\r') {
            ++column;
        }
    }
    int lineEnd = lineStart;
    while (text[lineEnd] != 0 && text[lineEnd] != '\n') ++lineEnd;
    std::string hintText = stringLine > 0 ? "\n(" + Compile_StringHint(stringLine, stringColumn) + ")" : "";
    const char* hint = hintText.c_str();

    const char* format;
    int size;
    if (code != nullptr && code->kind == CODE_STATEMENTS) {
        format = "Error in code at line %d:\n   %.*s\n\nat position %d: %s%s";
        size = std::snprintf(nullptr, 0, format, line, lineEnd - lineStart, text + lineStart, column + 1, message,
                             hint);
    } else {
        format = "Error in expression: %s\n position %d: %s%s";
        size = std::snprintf(nullptr, 0, format, text, column + 1, message, hint);
    }
    char* out = (char*)MEM_ALLOC_RAW(size + 1);
    if (out == nullptr) return;
    if (code != nullptr && code->kind == CODE_STATEMENTS)
        std::snprintf(out, size + 1, format, line, lineEnd - lineStart, text + lineStart, column + 1, message, hint);
    else
        std::snprintf(out, size + 1, format, text, column + 1, message, hint);
    g_Code.lastCompileError = out;
}

// ---- The error box ---------------------------------------------------------------

char* ErrorBox_Format(const char* text)
{
    if (text == nullptr) text = "";
    int length = (int)std::strlen(text);
    int capacity = 2 * length + 256;
    char* box = (char*)MEM_ALLOC(capacity);
    char* line = (char*)MEM_ALLOC(capacity);
    if (box == nullptr || line == nullptr) {
        MEM_FREE(line);
        return box;
    }
    int boxLength = 0, lineLength = 0;
    auto append = [&](const char* s, int n) {
        if (n > capacity - 1 - boxLength) n = capacity - 1 - boxLength;
        std::memcpy(box + boxLength, s, n);
        boxLength += n;
    };
    append("\r\n", 2);
    for (int i = 0; i < 43; ++i) append("_", 1);
    append("\r\n", 2);
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            append(line, lineLength);
            append("\r\n", 2);
            lineLength = 0;
            if (text[i + 1] == '\n' || text[i + 1] == '\r') ++i;
        } else if (c == '\t') {
            for (int k = 0; k < 7 && lineLength < capacity - 1; ++k) line[lineLength++] = ' ';
        } else if (lineLength < capacity - 1) {
            line[lineLength++] = c;
        }
    }
    append(line, lineLength);
    box[boxLength] = 0;
    MEM_FREE(line);
    return box;
}

bool ErrorBox_Show(const char* text, bool ignorable)
{
    char* box = ErrorBox_Format(text);
    MEM_FREE(g_errorForm.text);
    g_errorForm.text = box;
    g_errorForm.ignorable = ignorable;
    bool abort;
    const VMDebuggerHooks& debugger = Code_DebuggerHooks();
    if (g_Code.debuggerAttached && debugger.modalBegin != nullptr) {
        // The IDE sees the text and keeps its link while the box is up.
        debugger.modalBegin(box);
        abort = g_errorForm.Show();
        if (debugger.modalEnd != nullptr) debugger.modalEnd();
    } else {
        abort = g_errorForm.Show();
    }
    return abort;
}

// ---- Reporting an error ----------------------------------------------------------

namespace {

// Shows, logs and remembers text; the game aborts when abort, the box or the
// errors-abort option says so.
void Show(const char* text, bool abort)
{
    if (g_Code.errorAborting) return;
    abort = abort || g_Code.errorsAbort;
    if (!g_Code.headless && g_Code.showErrors) {
        if (abort) ErrorBox_Show(text, false);
        else abort = ErrorBox_Show(text, true);
    }
    World_Get()->ClearInput();
    MEM_FREE(g_Code.errorLast);
    g_Code.errorLast = text != nullptr ? MEM_STRDUP(text) : nullptr;
    if (!g_Code.silentErrors) ErrorConsole->Output("ERROR!!! :: %s\n", text != nullptr ? text : "");
    g_Code.errorOccurred = true;
    if (abort) {
        g_Code.errorAborting = true;
        World_Get()->AbortGame();
    }
}

// The variable dumps after a report: the running call's locals, its self
// instance's variables and the globals, each when there are any.
void DumpVariables(const VMExecState* state)
{
    if (state != nullptr && state->locals != nullptr && state->locals->count > 0) {
        Rule(ErrorConsole, '-');
        ErrorConsole->Output("Local Variables : \n");
        state->locals->DebugDump(ErrorConsole);
    }
    if (state != nullptr && state->self != nullptr && state->selfVariables != nullptr &&
        state->selfVariables->count > 0) {
        Rule(ErrorConsole, '-');
        ErrorConsole->Output("Self Variables : \n");
        state->selfVariables->DebugDump(ErrorConsole);
    }
    if (Globals()->count > 0) {
        Rule(ErrorConsole, '-');
        ErrorConsole->Output("Global Variables : \n");
        Globals()->DebugDump(ErrorConsole);
    }
}

// Where the running code stands in the game's own files, when the debug
// symbols place it: "FILE:LINE:COLUMN: NAME: TEXT" with the first line of
// text, as the packer reports a compile error. An error line: it is shown
// wherever the report is.
void ShowSourcePlace(const VMExecState* state, const LineTablePair* pair, const char* text)
{
    CodeSourcePlace place;
    if (state == nullptr || pair == nullptr) return;
    const char* name = VM_CodeName(state, *state);
    if (!Code_SourcePlace(name, VM_CodeSource(state, *state), pair->sourceOffset, &place)) return;
    int length = (int)std::strcspn(text, "\r\n");
    ErrorConsole->Output("%s:%d:%d: %s: %.*s\n", place.file, place.line, place.column, name, length, text);
}

// Call frames a report lists from the innermost and from the outermost end.
constexpr int kReportInnerFrames = 100;
constexpr int kReportOuterFrames = 20;

// Where the running code is, as reports name it: the action number, the
// line (with a "#line" directive's name), the line-table pair and the call
// stack text.
struct RunningPlace {
    VMExecState* state = g_Code.currentState;
    int action = g_Code.eventContext.actionNumber + 1;
    bool table = false;
    int line = 0;
    char* directive = nullptr;
    const LineTablePair* pair = nullptr;
    const char* codeName = "";
    TErrStreamConsole stack;

    RunningPlace();
    ~RunningPlace() { std::free(directive); }
    RunningPlace(const RunningPlace&) = delete;
    RunningPlace& operator=(const RunningPlace&) = delete;

    // "action number N\nof EVENT\nfor object OBJECT", or the timeline
    // moment's form.
    std::string Context() const;
    // The " at" line of running code.
    void AppendAt(TErrStreamConsole* out) const;
};

RunningPlace::RunningPlace()
{
    table = state != nullptr && HasLineTable(VM_CodeLineTable(state, *state));
    if (table) {
        pair = LineTable_Find(VM_CodeLineTable(state, *state), (int)state->currentPosition);
        line = LineTable_SourceLine(pair, VM_CodeSource(state, *state), &directive);
        ActionFromName(directive, &action);
    }
    if (state != nullptr) {
        const char* name = VM_CodeName(state, *state);
        codeName = directive != nullptr ? directive : (name != nullptr ? name : "");
    }
    if (state == nullptr || state->callDepth < 1) return;
    Rule(&stack, '-');
    stack.Output("stack frame is\n%s (line %d)\n", codeName, table ? line : 0);
    const u8* frameAddress = state->frame;
    // A runaway recursion holds a hundred thousand frames and more: the
    // innermost and the outermost are listed, the rest counted.
    int depth = state->callDepth;
    for (int i = 0; i < depth; ++i) {
        VMCallFrame frame;
        std::memcpy(&frame, frameAddress, sizeof frame);
        if (frame.caller.codeBuffer == nullptr) break;
        bool listed = i < kReportInnerFrames || i >= depth - kReportOuterFrames;
        if (i == kReportInnerFrames && depth > kReportInnerFrames + kReportOuterFrames)
            stack.Output("... %d frames ...\n", depth - kReportInnerFrames - kReportOuterFrames);
        const char* frameName = VM_CodeName(state, frame.caller);
        if (frameName == nullptr) frameName = "";
        VMBuffer* frameLines = VM_CodeLineTable(state, frame.caller);
        if (!HasLineTable(frameLines)) {
            if (listed) stack.Output("%s\n", frameName);
        } else {
            char* frameDirective = nullptr;
            const char* frameSource = VM_CodeSource(state, frame.caller);
            const LineTablePair* fp = LineTable_Find(frameLines, (int)frame.CallPosition());
            int frameLine = LineTable_SourceLine(fp, frameSource, &frameDirective);
            ActionFromName(frameDirective, &action);
            if (listed)
                stack.Output("called from - %s (line %d) - %s\n", frameDirective != nullptr ? frameDirective : frameName,
                             frameLine, LineTable_SourceText(fp, frameSource));
            std::free(frameDirective);
        }
        frameAddress = VMCallFrame::CallerFrame(frameAddress, frame.callerFrameOffset);
    }
}

std::string RunningPlace::Context() const
{
    const EventContext& e = g_Code.eventContext;
    auto name = [](const char* s) { return std::string(s != nullptr ? s : "(null)"); };
    std::string text = "action number " + std::to_string(action) + "\n";
    if (e.eventType == EVENT_CONTEXT_TIMELINE)
        return text + "at time step" + std::to_string(e.subEvent) + "\nof time line " +
               name(World_Get()->TimeLineName(e.objectIndex));
    return text + "of " + name(World_Get()->EventName(e.eventType, e.subEvent)) + "\nfor object " +
           name(World_Get()->ObjectName(e.objectIndex));
}

void RunningPlace::AppendAt(TErrStreamConsole* out) const
{
    if (state == nullptr) return;
    if (table) out->Output(" at %s (line %d) - %s\n", codeName, line, LineTable_SourceText(pair, VM_CodeSource(state, *state)));
    else out->Output("at %s\n", codeName);  // no line table: no directive, the code's name
}

// The runtime error report of the running code around message, shown as
// Show does; then the variable dumps and the place in the game's files.
void ShowReport(const char* message, bool fatal)
{
    // Once the run is ending for an error no report is shown: code still
    // looping then reports at no cost.
    if (g_Code.errorAborting) return;
    if (message == nullptr) message = "";
    RunningPlace place;
    static char context[32768];
    std::snprintf(context, sizeof context, "%sERROR in\n%s:\n\n\n%s", fatal ? "FATAL " : "", place.Context().c_str(),
                  message);

    TErrStreamConsole report;
    Rule(&report, '#');
    report.Append(context);
    report.Append("\n");
    place.AppendAt(&report);
    Rule(&report, '#');
    report.Append(place.stack.Text());

    Show(report.Text(), fatal);
    if (g_Code.showErrors) DumpVariables(place.state);
    if (!g_Code.silentErrors) ShowSourcePlace(place.state, place.pair, message);
}

}  // namespace

void Error_Report(ErrorForm form, ErrorOutcome outcome, const char* text, VMExecState* running)
{
    bool fatal = outcome == ErrorOutcome::Fatal || outcome == ErrorOutcome::FatalInterpreter;
    if (fatal) {
        g_Code.errorFlag = true;
        if (g_Code.silentErrors) {
            if (outcome == ErrorOutcome::FatalInterpreter && running != nullptr) VM_StopRun(running);
            return;
        }
    }
    bool abort = outcome != ErrorOutcome::GoOn;
    if (form == ErrorForm::Report) ShowReport(text, abort);
    else Show(text, abort);
    if (fatal) Engine_Exit(outcome == ErrorOutcome::Fatal ? EXIT_STATUS_RUNTIME_ERROR : EXIT_STATUS_VM_ERROR);
}

void Error_ShowWhere(const char* why)
{
    RunningPlace place;
    if (place.state == nullptr) return;
    TErrStreamConsole text;
    text.Output("%s: the game code was running in\n", why);
    text.Append(place.Context().c_str());
    text.Append("\n");
    place.AppendAt(&text);
    text.Append(place.stack.Text());
    // A line at a time: a console entry holds 1024 bytes, a deep stack more.
    for (const char* line = text.Text(); *line != '\0';) {
        int length = (int)std::strcspn(line, "\n");
        ErrorConsole->Output("%.*s\n", length, line);
        line += length + (line[length] == '\n' ? 1 : 0);
    }
    ShowSourcePlace(place.state, place.pair, why);
}
