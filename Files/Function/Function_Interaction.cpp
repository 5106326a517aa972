/*
 * Keyboard, mouse, highscore, dialog and splash built-ins run on top of the IO, highscore and
 * dialog layers, along with stubs for members this platform lacks. Text taken from arguments is a
 * MEM_STRDUP copy, and each built-in frees it after the call it feeds. Blocking dialogs run inside
 * Modal, which brackets them with the debugger's modal hooks, and most dialog and show built-ins
 * then clear input with IO_Clear. Splash and show settings land in g_Interaction, which
 * Interaction_Reset restores. InitInteractionFunctions registers everything and sets the default
 * window caption that dialogs use as their title.
 */
#include "Function/Function_Interaction.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Base/UTF8.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Font/Graphics_Text.h"
#include "Graphics/Graphics_Window.h"
#include "Support/Support_Dialog.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"
#include "Function/Function_GameArgs.h"
#include "IO/IO_Main.h"
#include "Object/Events.h"
#include "Run/Run_Global.h"
#include "Run/Run_Score.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Variable/Variable_BuiltIn.h"

// Holds the splash settings, splash size and show-screen options written by the built-ins below;
// it starts default-constructed and Interaction_Reset returns it to that state.
InteractionState g_Interaction;

namespace {

#define IA_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// This is set as the window caption at registration, and dialogs take their title from the window
// caption.
constexpr const char* kDefaultCaption = "Made with Tarnwick: Vorlan";
// The longest text a number becomes in a dialog.
constexpr int kDialogNumberText = 63;
// Text drawn with the font's line height and without wrapping.
constexpr int kTextDefault = -1;

using namespace gameargs;

// A copy of an argument's text: a string's own (null for none), a number's
// text.
char* TextArg(const VMValue* args, int argc, int i)
{
    // The copy belongs to the caller, who frees it with MEM_FREE; a missing argument or a string
    // without storage gives null, while a number goes through Value_ToNewString.
    if (i >= argc) return nullptr;
    const VMValue& v = args[i];
    if (v.Kind() == VALUE_STRING) return v.str != nullptr ? MEM_STRDUP(v.str) : nullptr;
    return Value_ToNewString(&v);
}

// A string argument with text, else null (no copy).
const char* StringArg(const VMValue* args, int argc, int i)
{
    if (i >= argc || args[i].Kind() != VALUE_STRING || args[i].str == nullptr) return nullptr;
    return args[i].str;
}

void SetText(VMValue* result, const char* text)
{
    // The old value is freed before the string is stored, and null text becomes an empty string,
    // so the result never holds a null string.
    Value_Free(result);
    result->str = MEM_STRDUP(text != nullptr ? text : "");
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// ---- Keyboard ----------------------------------------------------------------------

using KeyTest = bool (*)(int);

void CheckKey(VMValue* result, int key, KeyTest test)
{
    // For the any and none codes every key is scanned, stopping at the first that passes: any
    // yields 1 when some key passes, and none yields 1 when no key passes.
    if (key == KEY_EVENT_NONE || key == KEY_EVENT_ANY) {
        bool any = false;
        for (int k = 0; k < kIOKeys && !any; ++k) any = test(k);
        Value_SetReal(result, any == (key == KEY_EVENT_ANY) ? 1 : 0);
    } else if (key > KEY_EVENT_ANY && key < kIOKeys) {
        Value_SetReal(result, test(key) ? 1 : 0);
    }
}

IA_BUILTIN(F_KeyboardCheck)
{
    CheckKey(result, RoundArg(args, argc, 0), IO_Key_Down);
}

IA_BUILTIN(F_KeyboardCheckPressed)
{
    CheckKey(result, RoundArg(args, argc, 0), IO_Key_Pressed);
}

IA_BUILTIN(F_KeyboardCheckReleased)
{
    CheckKey(result, RoundArg(args, argc, 0), IO_Key_Released);
}

IA_BUILTIN(F_KeyboardSetMap)
{
    IO_SetKeyMap(RoundArg(args, argc, 0), RoundArg(args, argc, 1));
}

IA_BUILTIN(F_KeyboardGetMap)
{
    Value_SetReal(result, IO_GetKeyMap(RoundArg(args, argc, 0)));
}

IA_BUILTIN(F_KeyboardUnsetMap)
{
    IO_ResetKeyMap();
}

IA_BUILTIN(F_KeyboardClear)
{
    // Pending window messages are processed first, so input already queued is applied before the
    // key is cleared.
    ProcessMessages();
    IO_Key_Clear(RoundArg(args, argc, 0));
}

// ---- Mouse ----------------------------------------------------------------------------

using ButtonTest = bool (*)(int, int);

void CheckButton(VMValue* result, int device, int button, ButtonTest test)
{
    // The any and none codes test only left, right and middle, with the same inversion as
    // CheckKey; buttons from left up to kIOButtons inclusive are tested directly, and other codes
    // leave the result untouched.
    if (button == kIOButtonAny || button == kIOButtonNone) {
        bool any = test(kIOButtonLeft, device) || test(kIOButtonRight, device) || test(kIOButtonMiddle, device);
        Value_SetReal(result, any == (button == kIOButtonAny) ? 1 : 0);
    } else if (button >= kIOButtonLeft && button <= kIOButtons) {
        Value_SetReal(result, test(button, device) ? 1 : 0);
    }
}

IA_BUILTIN(F_MouseCheckButton)
{
    Mouse_CheckButton(result, kIOMouseDevice, RoundArg(args, argc, 0));
}

IA_BUILTIN(F_MouseCheckButtonPressed)
{
    Mouse_CheckButtonPressed(result, kIOMouseDevice, RoundArg(args, argc, 0));
}

IA_BUILTIN(F_MouseCheckButtonReleased)
{
    Mouse_CheckButtonReleased(result, kIOMouseDevice, RoundArg(args, argc, 0));
}

IA_BUILTIN(F_MouseWheelUp)
{
    Value_SetReal(result, IO_WheelUp(kIOMouseDevice) ? 1 : 0);
}

IA_BUILTIN(F_MouseWheelDown)
{
    Value_SetReal(result, IO_WheelDown(kIOMouseDevice) ? 1 : 0);
}

IA_BUILTIN(F_MouseClear)
{
    ProcessMessages();
    // With no argument the value is 0. The any test truncates the value, while a single button is
    // rounded.
    double value = argc > 0 ? BuiltinValue_Real(&args[0]) : 0;
    if (Math_TruncToInt32(value) == kIOButtonAny) {
        // Any clears each button from left to kIOButtons on the mouse device.
        for (int b = kIOButtonLeft; b <= kIOButtons; ++b) IO_Button_Clear(b, kIOMouseDevice);
    } else {
        IO_Button_Clear(Math_RoundToInt32(value), kIOMouseDevice);
    }
}

IA_BUILTIN(F_IOClear)
{
    ProcessMessages();
    IO_Clear();
}

IA_BUILTIN(F_IOHandle)
{
    ProcessMessages();
}

IA_BUILTIN(F_DeviceMouseDbclickEnable)
{
    // Only a real argument counts, and only a value above 0.5 enables double taps, so 0.5 itself
    // disables them. Ints and strings leave the setting unchanged.
    if (argc == 1 && args[0].Kind() == VALUE_REAL) IO_SetDoubleTapEnabled(args[0].real > 0.5);
}

// Keyboard, joystick and wait built-ins without effect on this platform.
IA_BUILTIN(F_Nothing) {}

// ---- Highscores --------------------------------------------------------------------------

void SaveHighscores()
{
    // A failed save is only logged, and the built-in still returns normally.
    if (!Highscore_Save()) ErrorConsole->Output("Highscores could not be written to hiscore.dat\n");
}

IA_BUILTIN(F_HighscoreClear)
{
    Highscore_Clear();
    SaveHighscores();
}

IA_BUILTIN(F_HighscoreAdd)
{
    char* name = TextArg(args, argc, 0);
    // The name copy is a number's text when the argument is not a string; it is freed right after
    // Highscore_Add, and every change is saved at once.
    Highscore_Add(name, RoundArg(args, argc, 1));
    MEM_FREE(name);
    SaveHighscores();
}

IA_BUILTIN(F_HighscoreAddCurrent)
{
    // The current score goes in under the name "DEFAULT", and input is cleared afterwards.
    Highscore_Add("DEFAULT", g_Run.score);
    SaveHighscores();
    IO_Clear();
}

IA_BUILTIN(F_HighscoreValue)
{
    Value_SetReal(result, Highscore_Value(RoundArg(args, argc, 0)));
}

IA_BUILTIN(F_HighscoreName)
{
    // A missing name becomes "".
    SetText(result, Highscore_Name(RoundArg(args, argc, 0)));
}

IA_BUILTIN(F_HighscoreSetStrings)
{
    char* caption = TextArg(args, argc, 0);
    char* nobody = TextArg(args, argc, 1);
    char* escape = TextArg(args, argc, 2);
    Highscore_SetStrings(caption, nobody, escape);
    MEM_FREE(caption);
    MEM_FREE(nobody);
    MEM_FREE(escape);
}

IA_BUILTIN(F_HighscoreShow)
{
    Highscore_Show();
    IO_Clear();
}

IA_BUILTIN(F_HighscoreShowExt)
{
    // Argument 0 is not read. Argument 1 is the background, 2 the border flag (on at 0.5 or more),
    // 3 and 4 the colours, and 5 and 6 the font name and size; the font is set only when argument
    // 5 is a string with storage.
    Highscore_SetBackground(RoundArg(args, argc, 1));
    Highscore_SetBorder(argc > 2 && BuiltinValue_Real(&args[2]) >= 0.5);
    Highscore_SetColourNew(RoundArg(args, argc, 3));
    Highscore_SetColourOther(RoundArg(args, argc, 4));
    if (const char* font = StringArg(args, argc, 5); font != nullptr)
        Highscore_SetFont(MEM_STRDUP(font), RoundArg(args, argc, 6));
    Highscore_Show();
    IO_Clear();
}

IA_BUILTIN(F_HighscoreSetBackground)
{
    Highscore_SetBackground(RoundArg(args, argc, 0));
}

IA_BUILTIN(F_HighscoreSetBorder)
{
    Highscore_SetBorder(argc > 0 && BuiltinValue_Real(&args[0]) >= 0.5);
}

IA_BUILTIN(F_HighscoreSetColors)
{
    Highscore_SetColourBack(RoundArg(args, argc, 0));
    Highscore_SetColourNew(RoundArg(args, argc, 1));
    Highscore_SetColourOther(RoundArg(args, argc, 2));
}

IA_BUILTIN(F_HighscoreSetFont)
{
    char* name = TextArg(args, argc, 0);
    // A missing or empty name changes nothing.
    if (name == nullptr || name[0] == '\0') {
        MEM_FREE(name);
        return;
    }
    Highscore_SetFont(name, RoundArg(args, argc, 1));
    WarningConsole->Output("Function F_HighscoreSetFont has no implementation.\n\n");
}

IA_BUILTIN(F_DrawHighscore)
{
    // Missing corners count as 0.
    double x1 = argc > 0 ? GameArg_Real(args, 0) : 0, y1 = argc > 1 ? GameArg_Real(args, 1) : 0;
    double x2 = argc > 2 ? GameArg_Real(args, 2) : 0, y2 = argc > 3 ? GameArg_Real(args, 3) : 0;
    Highscore_Draw(x1, y1, x2, y2);
}

}  // namespace

void Highscore_Draw(double x1, double y1, double x2, double y2)
{
    // Whole pixels, summed as reals: corners near int's bound go past it.
    double left = Math_RoundToInt32(x1), top = Math_RoundToInt32(y1);
    // Row height is the box height over kHighscoreEntries, rounded: with y1 0, y2 100 and 10
    // entries, rows are 10 apart.
    double rowHeight = Math_RoundToInt32((y2 - y1) / kHighscoreEntries);
    // The width is rounded apart from left: x1 10.4 and x2 210.4 give left 10 and right 210.
    double right = left + Math_RoundToInt32(x2 - x1);
    for (int k = 0; k < kHighscoreEntries; ++k) {
        float y = (float)(top + k * rowHeight);
        // Highscore positions are 1-based, so row k shows entry k+1.
        const char* name = Highscore_Name(k + 1);
        GR_Text_Draw(name != nullptr ? name : "", kTextDefault, kTextDefault, (float)left, y);
        char score[16];
        std::snprintf(score, sizeof score, "%d", Highscore_Value(k + 1));
        // Scores are right-aligned: a score 30 wide is drawn from right - 30 so that it ends at
        // right.
        GR_Text_Draw(score, kTextDefault, kTextDefault, (float)(right - GR_Text_Width(score, kTextDefault, kTextDefault)),
                     y);
    }
}

namespace {

// ---- Dialogs ---------------------------------------------------------------------------

// A string without text: null or "".
bool NoText(const VMValue* args, int argc, int i)
{
    // Only a string counts, so a missing argument or a number is never "no text".
    return i < argc && args[i].Kind() == VALUE_STRING && (args[i].str == nullptr || args[i].str[0] == '\0');
}

bool IsString(const VMValue* args, int argc, int i)
{
    return i < argc && args[i].Kind() == VALUE_STRING;
}

// A number as its dialog text.
enum class NumberText { WholeOrTwoPlaces, TwoPlaces, Rounded };
char* FormatNumber(double value, NumberText form)
{
    // Output longer than kDialogNumberText characters is cut by snprintf.
    char text[kDialogNumberText + 1];
    // A whole value within int range prints as an integer and everything else with two decimals.
    // Under WholeOrTwoPlaces, 3 gives "3", 3.5 gives "3.50" and 3e10 gives "30000000000.00";
    // TwoPlaces gives "3.00" for 3; Rounded gives "3" for 3.4. The range test keeps whole values
    // too large for int away from "%d".
    if (form == NumberText::Rounded || (form == NumberText::WholeOrTwoPlaces && value == std::floor(value) &&
                                        std::fabs(value) < 2147483648.0))
        std::snprintf(text, sizeof text, "%d", Math_RoundToInt32(value));
    else std::snprintf(text, sizeof text, "%.2f", value);
    return MEM_STRDUP(text);
}

// A shown text: a string's copy with '#' made line breaks, or a number as
// form gives it (null for a missing argument).
char* ShownText(const VMValue* args, int argc, int i, NumberText form)
{
    if (i >= argc) return nullptr;
    // Numbers are formatted rather than converted to text, so '#' replacement never applies to
    // them.
    if (args[i].Kind() != VALUE_STRING) return FormatNumber(BuiltinValue_Real(&args[i]), form);
    char* text = MEM_STRDUP(args[i].str != nullptr ? args[i].str : "");
    String_HashToNewline(text);
    return text;
}

// A prompt: a number as string() gives it, then '#' made line breaks.
char* PromptText(const VMValue* args, int argc, int i)
{
    // Unlike ShownText, a number here goes through Value_ToNewString, and a missing argument
    // yields "".
    char* text = TextArg(args, argc, i);
    if (text == nullptr) text = MEM_STRDUP("");
    String_HashToNewline(text);
    return text;
}

// A text input's default: a string as it is, a number as form gives it.
char* DefaultText(const VMValue* args, int argc, int i, NumberText form)
{
    // A default's text never has '#' replaced.
    if (i >= argc) return MEM_STRDUP("");
    if (args[i].Kind() != VALUE_STRING) return FormatNumber(BuiltinValue_Real(&args[i]), form);
    return MEM_STRDUP(args[i].str != nullptr ? args[i].str : "");
}

const char* Caption()
{
    const char* caption = GR_Window_GetCaption();
    return caption != nullptr ? caption : "";
}

// A modal dialog keeps an attached debugger's link served while it waits.
template <typename F>
auto Modal(F show)
{
    // The hooks are used only when a debugger is attached and modalBegin is set; modalEnd is
    // checked separately at the end.
    bool debugger = g_Code.debuggerAttached && Code_DebuggerHooks().modalBegin != nullptr;
    if (debugger) Code_DebuggerHooks().modalBegin(nullptr);
    // The guard's destructor runs when show returns or unwinds, so modalEnd follows modalBegin on
    // every exit.
    struct End {
        bool debugger;
        ~End()
        {
            if (debugger && Code_DebuggerHooks().modalEnd != nullptr) Code_DebuggerHooks().modalEnd();
        }
    } end{debugger};
    return show();
}

void Free(char* a, char* b = nullptr, char* c = nullptr)
{
    MEM_FREE(a);
    MEM_FREE(b);
    MEM_FREE(c);
}

IA_BUILTIN(F_ShowMessage)
{
    // The result is 1 even when nothing is shown; a missing argument or an empty string returns at
    // once without clearing input.
    Value_SetReal(result, 1);
    if (argc < 1 || NoText(args, argc, 0)) return;
    char* text = ShownText(args, argc, 0, NumberText::WholeOrTwoPlaces);
    Modal([&] { return ShowMessage(text); });
    MEM_FREE(text);
    IO_Clear();
}

IA_BUILTIN(F_ShowMessageAsync)
{
    Value_SetReal(result, 1);
    if (argc < 1 || NoText(args, argc, 0)) return;
    char* text = ShownText(args, argc, 0, NumberText::WholeOrTwoPlaces);
    // The preset 1 is replaced by what the async dialog call returns.
    Value_SetReal(result, Dialog_ShowMessageAsync(Caption(), text));
    MEM_FREE(text);
    IO_Clear();
}

IA_BUILTIN(F_ShowQuestion)
{
    char* text = PromptText(args, argc, 0);
    int answer = Modal([&] { return Dialog_ShowQuestionModal(Caption(), text); });
    MEM_FREE(text);
    Value_SetReal(result, answer);
    IO_Clear();
}

IA_BUILTIN(F_ShowQuestionAsync)
{
    char* text = PromptText(args, argc, 0);
    Value_SetReal(result, Dialog_ShowQuestionAsync(Caption(), text));
    MEM_FREE(text);
    IO_Clear();
}

IA_BUILTIN(F_GetString)
{
    SetText(result, "");
    // An empty string default returns "" without showing a dialog, while a missing default still
    // shows one offering "".
    if (NoText(args, argc, 1)) return;
    char* offered = DefaultText(args, argc, 1, NumberText::TwoPlaces);
    char* prompt = PromptText(args, argc, 0);
    char* typed = nullptr;
    Modal([&] { return Dialog_GetStringModal(Caption(), prompt, offered, &typed); });
    // A dialog that gives no text leaves the result as "", because SetText turns null into "".
    SetText(result, typed);
    Free(offered, prompt, typed);
    IO_Clear();
}

IA_BUILTIN(F_GetInteger)
{
    // The result starts as the rounded default, or 0 when the default is a string or missing, and
    // keeps that value when the dialog gives no text: a default of 7.6 with nothing typed answers
    // 8.
    Value_SetReal(result, IsString(args, argc, 1) || argc < 2 ? 0 : Math_RoundToInt32(GameArg_Real(args, 1)));
    char* offered = DefaultText(args, argc, 1, NumberText::Rounded);
    char* prompt = PromptText(args, argc, 0);
    char* typed = nullptr;
    Modal([&] { return Dialog_GetStringModal(Caption(), prompt, offered, &typed); });
    // Typed text is read for its leading number by Dialog_LeadingNumber.
    if (typed != nullptr) Value_SetReal(result, Dialog_LeadingNumber(typed));
    Free(offered, prompt, typed);
    IO_Clear();
}

// get_string_async and get_integer_async.
IA_BUILTIN(F_GetStringAsync)
{
    Value_SetReal(result, 0);
    if (NoText(args, argc, 1)) return;
    // Both async inputs format a numeric default as a rounded integer, so 4.2 is offered as "4".
    char* offered = DefaultText(args, argc, 1, NumberText::Rounded);
    char* prompt = PromptText(args, argc, 0);
    Value_SetReal(result, Dialog_GetStringAsync(Caption(), prompt, offered));
    Free(offered, prompt);
}

IA_BUILTIN(F_GetLoginAsync)
{
    Value_SetReal(result, 0);
    // Anything other than exactly two strings returns 0 without a dialog; null strings are sent as
    // "".
    if (argc != 2 || !IsString(args, argc, 0) || !IsString(args, argc, 1)) return;
    const char* user = args[0].str != nullptr ? args[0].str : "";
    const char* password = args[1].str != nullptr ? args[1].str : "";
    Value_SetReal(result, Dialog_GetLoginAsync(user, password));
}

IA_BUILTIN(F_ShowError)
{
    char* text = TextArg(args, argc, 0);
    // The error is fatal only when a second argument is at least 0.5.
    bool fatal = argc > 1 && GameArg_Real(args, 1) >= 0.5;
    // The report may unwind: the text goes first.
    std::string message = text != nullptr ? text : "";
    MEM_FREE(text);
    ReportRuntimeError(message.c_str(), fatal);
}

// ---- Splash and show screens -----------------------------------------------------------

// The splash setters of one value, in the order of g_Interaction.splash.
const char* const kSplashSetters[kSplashSettings] = {
    "splash_set_caption", "splash_set_fullscreen", "splash_set_border",    "splash_set_adapt",
    "splash_set_top",     "splash_set_color",      "splash_set_main",      "splash_set_scale",
    "splash_set_cursor",  "splash_set_interrupt",  "splash_set_stop_key", "splash_set_stop_mouse",
};

template <int Setter>
void SplashSet(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Each setter stores its first argument, or 0 without one, at its own index of
    // g_Interaction.splash.
    g_Interaction.splash[Setter] = argc > 0 ? GameArg_Real(args, 0) : 0;
}

// The fold registers one SplashSet instance per index, so the names and the slots share the order
// of kSplashSetters.
template <int... Setters>
void RegisterSplashSetters(std::integer_sequence<int, Setters...>)
{
    (Builtin_Register(kSplashSetters[Setters], SplashSet<Setters>, 1, true), ...);
}

IA_BUILTIN(F_SplashSetSize)
{
    g_Interaction.splashWidth = RoundArg(args, argc, 0);
    g_Interaction.splashHeight = RoundArg(args, argc, 1);
}

IA_BUILTIN(F_ShowNothing)
{
    IO_Clear();
}

IA_BUILTIN(F_ShowImage)
{
    // Fullscreen is on for a second argument of 1 or more; nothing is shown, and only input is
    // cleared.
    g_Interaction.showFullscreen = argc > 1 && GameArg_Real(args, 1) >= 1;
    IO_Clear();
}

IA_BUILTIN(F_ShowText)
{
    g_Interaction.showFullscreen = argc > 1 && GameArg_Real(args, 1) >= 1;
    // Argument 2 is the text colour, rounded.
    g_Interaction.showTextColour = RoundArg(args, argc, 2);
    IO_Clear();
}

// ---- Built-ins without effect on this platform ------------------------------------------

struct NotHereRow {
    const char* name;
    int argCount;
    const char* line;
    bool clearsInput;
    bool emptyText;  // the result is "", else the real 0 or, for show_message_ext, 1
};

// The lines are the system's own, typos included.
const NotHereRow kNotHere[] = {
    {"show_info", 0, "show_info(str) not supported\n", true, false},
    {"load_info", 1, "load_info(str) not supported\n", false, false},
    {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", true, false},  // 1
    {"message_background", 1, "message_background(back) not impleneted\n", false, false},
    {"message_button", 1, "message_button(spr) not impleneted\n", false, false},
    {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", false, false},
    {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", false, false},
    {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", false, false},
    {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", false, false},
    {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", false, false},
    {"message_input_color", 1, "message_input_color(col) not impleneted\n", false, false},
    {"message_position", 2, "message_position(x,y) not impleneted\n", false, false},
    {"message_size", 2, "message_size(w,h)not impleneted\n", false, false},
    {"message_caption", 2, "message_caption(show,str) not impleneted\n", false, false},
    {"show_menu", 2, "show_menu(str,default) not implemented.\n", true, false},
    {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", true, false},
    {"get_color", 1, "get_color(def) is not implemented\n", true, false},
    {"get_directory", 1, "get_directory(dname) not implemented.\n", true, true},
    {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", true, true},
};

// This is the index of show_message_ext in kNotHere, the one row whose real result is 1.
constexpr int kShowMessageExtRow = 2;

template <int Row>
void NotHere(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // Each instance prints its row's line as a warning and sets the row's result before the
    // optional input clear.
    const NotHereRow& row = kNotHere[Row];
    WarningConsole->Output("%s", row.line);
    if (row.emptyText) SetText(result, "");
    else Value_SetReal(result, Row == kShowMessageExtRow ? 1 : 0);
    if (row.clearsInput) IO_Clear();
}

// One NotHere instance per row is registered under that row's name and argument count.
template <int... Rows>
void RegisterNotHere(std::integer_sequence<int, Rows...>)
{
    (Builtin_Register(kNotHere[Rows].name, NotHere<Rows>, kNotHere[Rows].argCount), ...);
}

// The file choosers: this platform has none, so no path comes back.
IA_BUILTIN(F_GetFileName)
{
    // The result is always "", so no path is returned to the script.
    SetText(result, "");
    IO_Clear();
}

}  // namespace

void Mouse_CheckButton(VMValue* result, int device, int button)
{
    // Exported so that other code can test a button on any device with the same any and none
    // rules.
    CheckButton(result, device, button, IO_Button_Down);
}

void Mouse_CheckButtonPressed(VMValue* result, int device, int button)
{
    CheckButton(result, device, button, IO_Button_Pressed);
}

void Mouse_CheckButtonReleased(VMValue* result, int device, int button)
{
    CheckButton(result, device, button, IO_Button_Released);
}

int Interaction_ShowMessage(const char* text)
{
    // Shows a message from outside the built-ins with the same debugger bracketing.
    return Modal([&] { return ShowMessage(text); });
}

int Interaction_ShowQuestion(const char* caption, const char* text)
{
    return Modal([&] { return Dialog_ShowQuestionModal(caption, text); });
}

void InitInteractionFunctions()
{
    // Keyboard and mouse.
    Builtin_Register("keyboard_check", F_KeyboardCheck, 1);
    Builtin_Register("keyboard_check_pressed", F_KeyboardCheckPressed, 1);
    Builtin_Register("keyboard_check_released", F_KeyboardCheckReleased, 1);
    Builtin_Register("keyboard_set_map", F_KeyboardSetMap, 2);
    Builtin_Register("keyboard_get_map", F_KeyboardGetMap, 1);
    Builtin_Register("keyboard_unset_map", F_KeyboardUnsetMap, 0);
    Builtin_Register("keyboard_clear", F_KeyboardClear, 1);
    Builtin_Register("mouse_check_button", F_MouseCheckButton, 1);
    Builtin_Register("mouse_check_button_pressed", F_MouseCheckButtonPressed, 1);
    Builtin_Register("mouse_check_button_released", F_MouseCheckButtonReleased, 1);
    Builtin_Register("mouse_wheel_up", F_MouseWheelUp, 0);
    Builtin_Register("mouse_wheel_down", F_MouseWheelDown, 0);
    Builtin_Register("mouse_clear", F_MouseClear, 1);
    Builtin_Register("io_clear", F_IOClear, 0);
    Builtin_Register("io_handle", F_IOHandle, 0);
    Builtin_Register("device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 1);
    Builtin_Register("keyboard_get_numlock", F_Nothing, 0);
    Builtin_Register("keyboard_set_numlock", F_Nothing, 1);
    Builtin_Register("keyboard_key_press", F_Nothing, 1);
    Builtin_Register("keyboard_key_release", F_Nothing, 1);
    Builtin_Register("keyboard_check_direct", F_Nothing, 1);
    static const char* const kJoystick[] = {
        "joystick_exists", "joystick_direction", "joystick_name", "joystick_axes",   "joystick_buttons",
        "joystick_has_pov", "joystick_xpos",     "joystick_ypos", "joystick_zpos",   "joystick_rpos",
        "joystick_upos",   "joystick_vpos",      "joystick_pov",
    };
    for (const char* name : kJoystick) Builtin_Register(name, F_Nothing, 1);
    Builtin_Register("joystick_check_button", F_Nothing, 2);
    Builtin_Register("keyboard_wait", F_Nothing, 0);
    Builtin_Register("mouse_wait", F_Nothing, 0);
    Builtin_Register("browser_input_capture", F_Nothing, 1);

    // Highscores.
    Builtin_Register("highscore_show", F_HighscoreShow, 1);
    Builtin_Register("highscore_set_background", F_HighscoreSetBackground, 1);
    Builtin_Register("highscore_set_border", F_HighscoreSetBorder, 1);
    Builtin_Register("highscore_set_font", F_HighscoreSetFont, 3);
    Builtin_Register("highscore_set_strings", F_HighscoreSetStrings, 3);
    Builtin_Register("highscore_set_colors", F_HighscoreSetColors, 3);
    Builtin_Register("highscore_show_ext", F_HighscoreShowExt, 7);
    Builtin_Register("highscore_clear", F_HighscoreClear, 0);
    Builtin_Register("highscore_add", F_HighscoreAdd, 2);
    Builtin_Register("highscore_add_current", F_HighscoreAddCurrent, 0);
    Builtin_Register("highscore_value", F_HighscoreValue, 1);
    Builtin_Register("highscore_name", F_HighscoreName, 1);
    Builtin_Register("draw_highscore", F_DrawHighscore, 4);

    // Dialogs; their title is the window caption.
    GR_Window_SetCaption(kDefaultCaption, false);
    Builtin_Register("show_message", F_ShowMessage, 1);
    Builtin_Register("show_message_async", F_ShowMessageAsync, 1);
    Builtin_Register("show_question", F_ShowQuestion, 1);
    Builtin_Register("show_question_async", F_ShowQuestionAsync, 1);
    Builtin_Register("get_string", F_GetString, 2);
    Builtin_Register("get_integer", F_GetInteger, 2);
    Builtin_Register("get_string_async", F_GetStringAsync, 2);
    // get_integer_async shares the body of get_string_async.
    Builtin_Register("get_integer_async", F_GetStringAsync, 2);
    Builtin_Register("get_login_async", F_GetLoginAsync, 2);
    Builtin_Register("show_error", F_ShowError, 2);

    // Splash and show screens.
    RegisterSplashSetters(std::make_integer_sequence<int, kSplashSettings>());
    // splash_set_size stores both sizes rounded, and the splash_show members below only clear
    // input.
    Builtin_Register("splash_set_size", F_SplashSetSize, 2, true);
    Builtin_Register("splash_show_video", F_ShowNothing, 2, true);
    Builtin_Register("splash_show_image", F_ShowNothing, 2, true);
    Builtin_Register("splash_show_text", F_ShowNothing, 2, true);
    Builtin_Register("show_image", F_ShowImage, 3, true);
    Builtin_Register("show_video", F_ShowImage, 3, true);
    Builtin_Register("show_text", F_ShowText, 4, true);

    // Message settings, menus, colour and directory choosers, file choosers.
    RegisterNotHere(std::make_integer_sequence<int, (int)std::size(kNotHere)>());
    // The file choosers are registered after every kNotHere row, each with its own argument count.
    Builtin_Register("get_open_filename", F_GetFileName, 2);
    Builtin_Register("get_save_filename", F_GetFileName, 2);
    Builtin_Register("get_open_filename_ext", F_GetFileName, 4);
    Builtin_Register("get_save_filename_ext", F_GetFileName, 4);
}

void Interaction_Reset()
{
    // Value-initialization returns every field to its default.
    g_Interaction = InteractionState{};
}
