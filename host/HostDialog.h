// The dialogs of the host, standing in for the phone's alert views and input
// panels: messages, yes/no questions, text input, a login panel and two-button
// alerts.
//
// Panels come two ways. A queued panel (HostDialog_Show) answers later
// through its callback; queued panels are shown one at a time, oldest first.
// A modal panel (HostDialog_RunModal) is answered before the call returns and
// sits above a queued one, which stays on screen and keeps its answer.
//
// Answers come from:
// - the input script (HostDialog_Script): an answer given while a panel is
//   shown answers it (the modal one first); otherwise it waits, and the next
//   panel to appear takes the oldest waiting answer at once;
// - the window: while a panel is shown in a window it takes the keyboard and
//   the mouse (host/HostInput.cpp hands them over): typed text goes into the
//   focused field, Backspace removes its last character, Tab moves between a
//   login panel's fields, Enter is OK or Yes (an alert's other button), Escape
//   as a scripted "no" (below), and a click on a field focuses it, on a
//   button presses it. The presenter (the application shell) draws the
//   panel and tells where its fields and buttons are;
// - else a modal panel answers at once with its default: OK for a message,
//   No for a question, the offered text for a text input.
// A modal panel in a window waits in its own loop (the window's events, the
// presenter's pass) until answered or the application ends; no timer of the
// run loop fires meanwhile. Before a presenter is installed (the game does
// not run yet) a modal panel answers its default at once and takes no
// waiting answer.
//
// A scripted answer: Ok (OK or Yes; with a text, that text replaces a text
// input's field), No (No on a question, Cancel on a login panel, an alert's
// cancel button, OK elsewhere) or Login (OK on a login panel with the user
// name and password given; OK elsewhere). Main thread only.
#pragma once

#include <string>

enum class HostDialogKind {
    TextInput = 0,
    Question = 1,
    Message = 2,
    Login = 3,
    Alert = 4,
};

struct HostDialogRequest {
    HostDialogKind kind = HostDialogKind::Message;
    std::string title;
    std::string text;    // the message, the question or the text input's label
    std::string field1;  // the offered text, or the login's user name
    std::string field2;  // the login's password
    // An alert's buttons: [0] its cancel button, [1] its other button.
    std::string cancelButton;
    std::string otherButton;
};

struct HostDialogAnswer {
    // OK, Yes or an alert's other button; false: No, Cancel or an alert's
    // cancel button.
    bool ok = true;
    std::string field1;
    std::string field2;
};

// The answer of a queued panel; user and token as given to HostDialog_Show.
using HostDialogCallback = void (*)(void* user, int token, const HostDialogAnswer& answer);

enum class HostDialogScriptKind { Ok, No, Login };
struct HostDialogScripted {
    HostDialogScripted() = default;
    explicit HostDialogScripted(HostDialogScriptKind k) : kind(k) {}
    HostDialogScriptKind kind = HostDialogScriptKind::Ok;
    bool hasText = false;
    std::string text;      // Ok: a text input's new field
    std::string user;      // Login
    std::string password;  // Login
};

// What the application shell supplies: whether panels are drawn and take
// input (a window), one pass of a modal panel's loop (draw it over the window
// and show it), and scripted input that arrives while a modal panel waits.
class IHostDialogPresenter {
public:
    virtual ~IHostDialogPresenter() = default;
    virtual bool Windowed() = 0;
    virtual void ModalPass() = 0;
};

void HostDialog_SetPresenter(IHostDialogPresenter* presenter);

// Queues a panel; its answer comes through callback (possibly before the
// call returns, from a waiting scripted answer).
void HostDialog_Show(const HostDialogRequest& request, HostDialogCallback callback, void* user, int token);
// Removes every queued panel of callback and user without an answer.
void HostDialog_Cancel(HostDialogCallback callback, void* user);
// Shows a modal panel and returns its answer.
HostDialogAnswer HostDialog_RunModal(const HostDialogRequest& request);

// The answer a panel gives by default (see above).
HostDialogAnswer HostDialog_DefaultAnswer(const HostDialogRequest& request);
// The answer a script line gives a panel.
HostDialogAnswer HostDialog_ScriptedAnswer(const HostDialogRequest& request, const HostDialogScripted& line);

// A line of the input script.
void HostDialog_Script(const HostDialogScripted& line);
int HostDialog_WaitingAnswers();

// ---- The panel on screen, for the presenter ----
struct HostDialogRect {
    double x = 0, y = 0, w = 0, h = 0;  // points
    bool Contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
constexpr int kHostDialogMaxButtons = 2;
constexpr int kHostDialogMaxFields = 2;
struct HostDialogPanel {
    HostDialogRequest request;
    bool modal = false;
    int focus = 0;  // the field typed into
    int buttonCount = 0;
    std::string buttons[kHostDialogMaxButtons];  // left to right
    bool buttonOk[kHostDialogMaxButtons] = {};   // what each answers
    int fieldCount = 0;
    // Where the presenter drew them (nothing is hit before it says).
    HostDialogRect buttonAt[kHostDialogMaxButtons];
    HostDialogRect fieldAt[kHostDialogMaxFields];
    int pressed = -1;  // the button the left mouse button went down on, -2 a field
};
// The panel on screen (the modal one, else the oldest queued one); null for
// none.
HostDialogPanel* HostDialog_Visible();
// Whether the panel on screen is drawn and takes the window's input.
bool HostDialog_TakesInput();

// ---- The window's input while a panel takes it (host/HostInput.cpp) ----
// Each returns true when the panel took the event.
bool HostDialog_KeyDown(int key);
bool HostDialog_Text(const char* utf8);
bool HostDialog_MouseDown(double x, double y);
bool HostDialog_MouseUp(double x, double y);

void HostDialog_Reset();
