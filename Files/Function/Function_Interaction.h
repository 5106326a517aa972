// The interaction group: the keyboard_*, mouse_*, joystick_* and io_*
// built-ins over the input state (IO/IO_Main.h), the highscore built-ins
// (Run/Run_Score.h) with draw_highscore, the mouse wheel; the dialogs, modal
// (Platform/iPad/iPad_Platform.h) and asynchronous (Support/Support_Dialog.h),
// titled with the window caption; the splash and show_* screens, the
// message_* settings, menus and choosers, which show nothing here. Numbers
// are read as reals without a kind check and rounded to the nearest integer,
// ties to even; a number where a text is expected is its string() text.
#pragma once

struct VMValue;

// Registers the group and sets the window caption to the default title.
void InitInteractionFunctions();

// What the splash and show_* built-ins store; nothing on this platform reads
// it.
constexpr int kSplashSettings = 12;
struct InteractionState {
    // splash_set_caption, _fullscreen, _border, _adapt, _top, _color, _main,
    // _scale, _cursor, _interrupt, _stop_key, _stop_mouse
    double splash[kSplashSettings] = {};
    int splashWidth = 0;
    int splashHeight = 0;
    bool showFullscreen = false;
    int showTextColour = 0;
};
extern InteractionState g_Interaction;
void Interaction_Reset();

// Button checks of one device: -1 (mb_any) any of buttons 1..3, 0 (mb_none)
// none of them, 1..3 that button; result 1 or 0 (left as it was for any other
// button). Also the device_mouse_* built-ins' checks.
void Mouse_CheckButton(VMValue* result, int device, int button);
void Mouse_CheckButtonPressed(VMValue* result, int device, int button);
void Mouse_CheckButtonReleased(VMValue* result, int device, int button);

// draw_highscore's table: the ten names from the left edge and their scores
// ending at the right edge, one row per tenth of the height.
void Highscore_Draw(double x1, double y1, double x2, double y2);
// The modal message (ShowMessage) and question (Yes 1, No 0) as the dialog
// built-ins show them, keeping an attached debugger served while they wait.
int Interaction_ShowMessage(const char* text);
int Interaction_ShowQuestion(const char* caption, const char* text);
