/*
 * Keeps one global dialog state: a queue of panels answered later through callbacks, whose front
 * is on screen, at most one modal panel that HostDialog_RunModal spins its own loop for, and
 * scripted answers waiting for a panel. Every answer, whether it comes from a script line, a key
 * or a button click, goes through AnswerVisible. AnswerVisible fills in the modal answer if a
 * modal panel is open, or else pops the front queued panel and calls its callback. Whenever a
 * queued panel reaches the front, OfferWaiting feeds it the oldest waiting answer, so a run of
 * script lines can answer a chain of panels at once. The input handlers act only while
 * HostDialog_TakesInput holds, and they edit the visible panel in place.
 */
#include "host/HostDialog.h"

#include <deque>

#include "host/HostApp.h"

namespace {

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
// The pause between modal passes, about 16.7 ms, so the modal loop runs near 60 passes a second
// instead of spinning.
constexpr double kModalPassSeconds = 1.0 / 60.0;

// A queued panel with what its answer is handed back to: the callback gets user and token
// unchanged.
struct QueuedPanel {
    HostDialogPanel panel;
    HostDialogCallback callback;
    void* user;
    int token;
};

// The single state that every function here shares; HostDialog_Reset replaces it whole.
struct DialogState {
    IHostDialogPresenter* presenter = nullptr;
    std::deque<QueuedPanel> queue;  // the front one is on screen
    bool modalOpen = false;
    HostDialogPanel modal;
    // Set by the first answer to the modal panel; later answers are ignored until
    // HostDialog_RunModal clears it.
    bool modalAnswered = false;
    HostDialogAnswer modalAnswer;
    // Scripted answers given while no panel was shown, oldest first.
    std::deque<HostDialogScripted> waiting;
};

DialogState g_Dialog;

// Builds the buttons per kind, left to right, each with the ok value it answers, at most two as
// kHostDialogMaxButtons allows. A text input gets one field and a login two; the other kinds get
// none, so typing does nothing there.
HostDialogPanel MakePanel(const HostDialogRequest& request, bool modal)
{
    HostDialogPanel p;
    p.request = request;
    p.modal = modal;
    auto button = [&p](const std::string& label, bool ok) {
        p.buttons[p.buttonCount] = label;
        p.buttonOk[p.buttonCount++] = ok;
    };
    switch (request.kind) {
    case HostDialogKind::TextInput:
        p.fieldCount = 1;
        button("OK", true);
        break;
    case HostDialogKind::Question:
        button("Yes", true);
        button("No", false);
        break;
    case HostDialogKind::Message:
        button("OK", true);
        break;
    case HostDialogKind::Login:
        p.fieldCount = 2;
        button("Cancel", false);
        button("OK", true);
        break;
    case HostDialogKind::Alert:
        button(request.cancelButton, false);
        button(request.otherButton, true);
        break;
    }
    return p;
}

// An answer that keeps the request's own field texts, with only ok chosen by the caller.
HostDialogAnswer Offered(const HostDialogRequest& request, bool ok)
{
    HostDialogAnswer a;
    a.ok = ok;
    a.field1 = request.field1;
    a.field2 = request.field2;
    return a;
}

// Answers the panel on screen: the modal one, else the oldest queued one
// (which leaves the queue first, so that its callback may queue another).
void AnswerVisible(const HostDialogAnswer& answer);

// A queued panel just came to the front: a waiting answer answers it.
void OfferWaiting()
{
    // Each pass answers and pops the front, which may bring the next panel forward. It stops when
    // the queue or the waiting answers run out, or when a modal panel is open. For example, two
    // waiting lines and three queued panels answer the first two panels and leave the third shown.
    while (!g_Dialog.modalOpen && !g_Dialog.queue.empty() && !g_Dialog.waiting.empty()) {
        HostDialogScripted line = g_Dialog.waiting.front();
        g_Dialog.waiting.pop_front();
        AnswerVisible(HostDialog_ScriptedAnswer(g_Dialog.queue.front().panel.request, line));
    }
}

void AnswerVisible(const HostDialogAnswer& answer)
{
    if (g_Dialog.modalOpen) {
        // Only the first answer counts; the loop in HostDialog_RunModal reads it once it sees
        // modalAnswered.
        if (g_Dialog.modalAnswered) return;
        g_Dialog.modalAnswered = true;
        g_Dialog.modalAnswer = answer;
        return;
    }
    if (g_Dialog.queue.empty()) return;
    // If the callback queues a panel into the now empty queue, HostDialog_Show offers it waiting
    // answers itself; the OfferWaiting below then continues with whatever is at the front.
    QueuedPanel done = std::move(g_Dialog.queue.front());
    g_Dialog.queue.pop_front();
    if (done.callback != nullptr) done.callback(done.user, done.token, answer);
    OfferWaiting();
}

// The panel's own fields with the button's answer.
void PressButton(HostDialogPanel& p, int button)
{
    // Uses the fields as edited in the panel, so typed text reaches the answer; ok is the value
    // MakePanel stored for that button.
    HostDialogAnswer a;
    a.ok = p.buttonOk[button];
    a.field1 = p.request.field1;
    a.field2 = p.request.field2;
    AnswerVisible(a);
}

std::string* FocusedField(HostDialogPanel& p)
{
    // Message, Question and Alert panels have no field; focus 0 means field1 and any other value
    // field2.
    if (p.fieldCount == 0) return nullptr;
    return p.focus == 0 ? &p.request.field1 : &p.request.field2;
}

// Removes one UTF-8 character: continuation bytes (10xxxxxx) go first, then the lead byte, so for
// "é" (C3 A9) A9 is dropped, then C3.
void RemoveLastCharacter(std::string* text)
{
    while (!text->empty() && ((unsigned char)text->back() & 0xC0) == 0x80) text->pop_back();
    if (!text->empty()) text->pop_back();
}

}  // namespace

void HostDialog_SetPresenter(IHostDialogPresenter* presenter)
{
    g_Dialog.presenter = presenter;
}

HostDialogAnswer HostDialog_DefaultAnswer(const HostDialogRequest& request)
{
    // ok is false only for Question, Login and Alert, so a message or a text input defaults to OK
    // with its offered text.
    return Offered(request, request.kind != HostDialogKind::Question && request.kind != HostDialogKind::Login &&
                                request.kind != HostDialogKind::Alert);
}

HostDialogAnswer HostDialog_ScriptedAnswer(const HostDialogRequest& request, const HostDialogScripted& line)
{
    switch (line.kind) {
    case HostDialogScriptKind::Ok: {
        HostDialogAnswer a = Offered(request, true);
        // A script text replaces only a text input's field1; other kinds keep their offered
        // fields.
        if (line.hasText && request.kind == HostDialogKind::TextInput) a.field1 = line.text;
        return a;
    }
    case HostDialogScriptKind::No: {
        bool cancels = request.kind == HostDialogKind::Question || request.kind == HostDialogKind::Login ||
                       request.kind == HostDialogKind::Alert;
        return Offered(request, !cancels);
    }
    case HostDialogScriptKind::Login: {
        HostDialogAnswer a = Offered(request, true);
        if (request.kind == HostDialogKind::Login) {
            a.field1 = line.user;
            a.field2 = line.password;
        }
        return a;
    }
    }
    // Reached only for a kind outside the enum's three values, which answers OK.
    return Offered(request, true);
}

void HostDialog_Show(const HostDialogRequest& request, HostDialogCallback callback, void* user, int token)
{
    g_Dialog.queue.push_back(QueuedPanel{MakePanel(request, false), callback, user, token});
    // Only a panel that lands at the front, that is in an empty queue, is offered a waiting
    // answer; a panel behind others waits its turn.
    if (g_Dialog.queue.size() == 1) OfferWaiting();
}

void HostDialog_Cancel(HostDialogCallback callback, void* user)
{
    // Whether the front matches is taken before erasing, because only then does a new panel reach
    // the screen and need a waiting answer. Cancelled panels get no callback.
    bool front = !g_Dialog.queue.empty() && g_Dialog.queue.front().callback == callback &&
                 g_Dialog.queue.front().user == user;
    std::erase_if(g_Dialog.queue, [&](const QueuedPanel& q) { return q.callback == callback && q.user == user; });
    if (front) OfferWaiting();
}

HostDialogAnswer HostDialog_RunModal(const HostDialogRequest& request)
{
    // Before the game runs (or inside another modal panel) nothing is shown.
    if (g_Dialog.presenter == nullptr || g_Dialog.modalOpen) return HostDialog_DefaultAnswer(request);
    // Waiting script answers are used even without a window, but only once a presenter is set.
    if (!g_Dialog.waiting.empty()) {
        HostDialogScripted line = g_Dialog.waiting.front();
        g_Dialog.waiting.pop_front();
        return HostDialog_ScriptedAnswer(request, line);
    }
    // Without a window no input can answer the panel, so the default comes back at once.
    if (!g_Dialog.presenter->Windowed()) return HostDialog_DefaultAnswer(request);

    g_Dialog.modalOpen = true;
    g_Dialog.modal = MakePanel(request, true);
    g_Dialog.modalAnswered = false;
    // Each pass pumps events, through which key, mouse and script input can set modalAnswered; the
    // check after pumping skips drawing and sleeping once the panel is answered or the application
    // is terminating.
    while (!g_Dialog.modalAnswered && !HostApp_Terminating()) {
        HostApp_PumpEvents();
        if (g_Dialog.modalAnswered || HostApp_Terminating()) break;
        g_Dialog.presenter->ModalPass();
        if (!g_Dialog.modalAnswered) HostClock_Sleep(kModalPassSeconds);
    }
    // If the application ends before an answer, the default is returned.
    HostDialogAnswer answer = g_Dialog.modalAnswered ? g_Dialog.modalAnswer : HostDialog_DefaultAnswer(request);
    // Cleared so the next modal panel starts fresh and HostDialog_Visible falls back to the queued
    // panel.
    g_Dialog.modalOpen = false;
    g_Dialog.modalAnswered = false;
    g_Dialog.modal = HostDialogPanel{};
    return answer;
}

void HostDialog_Script(const HostDialogScripted& line)
{
    // An answer given while a panel is shown goes to it at once, the modal one first, and never
    // waits behind it.
    if (g_Dialog.modalOpen || !g_Dialog.queue.empty()) {
        const HostDialogRequest& shown =
            g_Dialog.modalOpen ? g_Dialog.modal.request : g_Dialog.queue.front().panel.request;
        AnswerVisible(HostDialog_ScriptedAnswer(shown, line));
        return;
    }
    g_Dialog.waiting.push_back(line);
}

int HostDialog_WaitingAnswers()
{
    return (int)g_Dialog.waiting.size();
}

// The pointer refers into the state and stays valid only until the queue or the modal panel
// changes.
HostDialogPanel* HostDialog_Visible()
{
    if (g_Dialog.modalOpen) return &g_Dialog.modal;
    return g_Dialog.queue.empty() ? nullptr : &g_Dialog.queue.front().panel;
}

bool HostDialog_TakesInput()
{
    // Input is taken only while a panel is shown and the presenter reports a window; otherwise the
    // handlers return false and the event goes back to the caller.
    return HostDialog_Visible() != nullptr && g_Dialog.presenter != nullptr && g_Dialog.presenter->Windowed();
}

bool HostDialog_KeyDown(int key)
{
    if (!HostDialog_TakesInput()) return false;
    HostDialogPanel& p = *HostDialog_Visible();
    switch (key) {
    case kKeyEnter:
        // Enter answers ok true with the fields as typed: Yes, OK or an alert's other button.
        AnswerVisible(Offered(p.request, true));
        break;
    case kKeyEscape:
        // Escape answers as a scripted No: false on a question, a login or an alert, OK on a
        // message or a text input.
        AnswerVisible(HostDialog_ScriptedAnswer(p.request, HostDialogScripted(HostDialogScriptKind::No)));
        break;
    case kKeyBackspace:
        if (std::string* field = FocusedField(p)) RemoveLastCharacter(field);
        break;
    case kKeyTab:
        // Tab cycles focus 0, 1, 0 on a login panel; with one field nothing moves.
        if (p.fieldCount > 1) p.focus = (p.focus + 1) % p.fieldCount;
        break;
    default:
        break;
    }
    // Every key counts as taken while a panel takes input, even the ones it ignores.
    return true;
}

bool HostDialog_Text(const char* utf8)
{
    if (!HostDialog_TakesInput()) return false;
    HostDialogPanel& p = *HostDialog_Visible();
    // The bytes of a multi-byte UTF-8 sequence are all 0x80 or above, so they pass the filter
    // whole.
    if (std::string* field = FocusedField(p); field != nullptr && utf8 != nullptr) {
        // Line breaks and other control characters do not go into a field.
        for (const char* c = utf8; *c != '\0'; ++c)
            if ((unsigned char)*c >= 0x20 && *c != 0x7F) field->push_back(*c);
    }
    return true;
}

bool HostDialog_MouseDown(double x, double y)
{
    if (!HostDialog_TakesInput()) return false;
    HostDialogPanel& p = *HostDialog_Visible();
    // A later button or field whose rectangle also holds the point overrides an earlier hit; a
    // field hit sets -2, so the release presses nothing.
    p.pressed = -1;
    for (int i = 0; i < p.buttonCount; ++i)
        if (p.buttonAt[i].Contains(x, y)) p.pressed = i;
    for (int i = 0; i < p.fieldCount; ++i) {
        if (p.fieldAt[i].Contains(x, y)) {
            p.focus = i;
            p.pressed = -2;
        }
    }
    return true;
}

bool HostDialog_MouseUp(double x, double y)
{
    if (!HostDialog_TakesInput()) return false;
    HostDialogPanel& p = *HostDialog_Visible();
    // pressed is cleared before the press, because p may refer to a panel already popped once
    // PressButton has answered it.
    int pressed = p.pressed;
    p.pressed = -1;
    // A button is pressed by going down and up on it.
    if (pressed >= 0 && p.buttonAt[pressed].Contains(x, y)) PressButton(p, pressed);
    return true;
}

void HostDialog_Reset()
{
    // Drops queued panels without calling their callbacks, clears waiting answers and unsets the
    // presenter.
    g_Dialog = DialogState{};
}
