// The host's dialogs: the order panels are shown and answered in, scripted
// answers waiting for panels, modal panels and their defaults, and a panel
// answered with the window's keyboard and mouse.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/HostApp.h"
#include "host/HostDialog.h"
#include "host/HostInput.h"
#include "host/HostState.h"

namespace {

std::string g_Seen;

void Record(void*, int token, const HostDialogAnswer& a)
{
    g_Seen += std::to_string(token) + (a.ok ? "+" : "-") + a.field1 + (a.field2.empty() ? "" : "/" + a.field2) + " ";
}

HostDialogRequest Request(HostDialogKind kind, const std::string& field1 = "", const std::string& field2 = "")
{
    HostDialogRequest r;
    r.kind = kind;
    r.field1 = field1;
    r.field2 = field2;
    r.cancelButton = "Later";
    r.otherButton = "Rate";
    return r;
}

HostDialogScripted Line(HostDialogScriptKind kind, const std::string& text = "", bool hasText = false)
{
    HostDialogScripted l(kind);
    l.text = text;
    l.hasText = hasText;
    return l;
}

HostDialogScripted LoginLine(const std::string& user, const std::string& password)
{
    HostDialogScripted l(HostDialogScriptKind::Login);
    l.user = user;
    l.password = password;
    return l;
}

class Presenter : public IHostDialogPresenter {
public:
    bool windowed = false;
    int passes = 0;
    std::function<void()> onPass;
    bool Windowed() override { return windowed; }
    void ModalPass() override
    {
        ++passes;
        if (onPass) onPass();
    }
};

class KeyRecorder : public IHostInputResponder {
public:
    std::string keys;
    void KeyChanged(int key, bool down) override { keys += std::to_string(key) + (down ? "v " : "^ "); }
    void TextTyped(const char* utf8) override { keys += std::string("'") + utf8 + "' "; }
    void MouseButtonChanged(int, bool) override {}
    void WheelMoved(int) override {}
    void PointerMoved(double, double) override {}
    void KeyboardLost() override {}
};

class HostDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host_Reset();
        g_Seen.clear();
    }
    void TearDown() override { Host_Reset(); }
    Presenter presenter;
};

TEST_F(HostDialogTest, ScriptedAnswersGiveEachKindItsAnswer)
{
    const struct {
        HostDialogKind kind;
        HostDialogScripted line;
        const char* seen;
    } cases[] = {
        {HostDialogKind::TextInput, Line(HostDialogScriptKind::Ok), "0+offer "},
        {HostDialogKind::TextInput, Line(HostDialogScriptKind::Ok, "typed", true), "0+typed "},
        {HostDialogKind::TextInput, Line(HostDialogScriptKind::No), "0+offer "},
        {HostDialogKind::Question, Line(HostDialogScriptKind::Ok), "0+offer "},
        {HostDialogKind::Question, Line(HostDialogScriptKind::No), "0-offer "},
        {HostDialogKind::Message, Line(HostDialogScriptKind::No), "0+offer "},
        {HostDialogKind::Login, Line(HostDialogScriptKind::Ok, "ignored", true), "0+offer/pw "},
        {HostDialogKind::Login, Line(HostDialogScriptKind::No), "0-offer/pw "},
        {HostDialogKind::Login, LoginLine("bob", "secret"), "0+bob/secret "},
        {HostDialogKind::Question, LoginLine("bob", "secret"), "0+offer "},
        {HostDialogKind::Alert, Line(HostDialogScriptKind::Ok), "0+offer "},
        {HostDialogKind::Alert, Line(HostDialogScriptKind::No), "0-offer "},
    };
    for (const auto& c : cases) {
        Host_Reset();
        g_Seen.clear();
        HostDialogRequest r = Request(c.kind, "offer", c.kind == HostDialogKind::Login ? "pw" : "");
        HostDialog_Show(r, Record, nullptr, 0);
        EXPECT_EQ(g_Seen, "") << (int)c.kind;
        HostDialog_Script(c.line);
        EXPECT_EQ(g_Seen, c.seen) << (int)c.kind;
        EXPECT_EQ(HostDialog_Visible(), nullptr);
    }
}

// Queued panels show oldest first; an answer given while none shows waits
// for the next one; a modal panel takes the answers while it is open and
// leaves the queued panel under it unanswered.
TEST_F(HostDialogTest, QueuedPanelsWaitingAnswersAndModalPanelsOverThem)
{
    HostDialog_SetPresenter(&presenter);
    HostDialog_Script(Line(HostDialogScriptKind::No));
    EXPECT_EQ(HostDialog_WaitingAnswers(), 1);
    HostDialog_Show(Request(HostDialogKind::Question), Record, nullptr, 1);  // answered at once
    HostDialog_Show(Request(HostDialogKind::Question), Record, nullptr, 2);
    HostDialog_Show(Request(HostDialogKind::Question), Record, nullptr, 3);
    EXPECT_EQ(g_Seen, "1- ");
    ASSERT_NE(HostDialog_Visible(), nullptr);

    // Offscreen, a modal message answers OK at once and the question stays.
    EXPECT_TRUE(HostDialog_RunModal(Request(HostDialogKind::Message)).ok);
    EXPECT_EQ(g_Seen, "1- ");
    // A waiting answer goes to the modal panel, not to the queued one.
    HostDialog_Cancel(Record, nullptr);
    HostDialog_Script(Line(HostDialogScriptKind::Ok, "42x", true));
    HostDialogAnswer a = HostDialog_RunModal(Request(HostDialogKind::TextInput, "7"));
    EXPECT_EQ(a.field1, "42x");
    EXPECT_EQ(g_Seen, "1- ");
    EXPECT_EQ(HostDialog_Visible(), nullptr);

    // Defaults offscreen: No for a question, the offered text for an input.
    EXPECT_FALSE(HostDialog_RunModal(Request(HostDialogKind::Question)).ok);
    EXPECT_EQ(HostDialog_RunModal(Request(HostDialogKind::TextInput, "1.50")).field1, "1.50");
    // Without a presenter (the game does not run) a waiting answer is kept.
    HostDialog_SetPresenter(nullptr);
    HostDialog_Script(Line(HostDialogScriptKind::Ok));
    EXPECT_FALSE(HostDialog_RunModal(Request(HostDialogKind::Question)).ok);
    EXPECT_EQ(HostDialog_WaitingAnswers(), 1);
}

// In a window the panel takes the keyboard: text into the focused field,
// Backspace, Tab between a login's fields, Enter for OK; the keys it took
// never reach the game, not even their releases.
TEST_F(HostDialogTest, WindowKeyboardFillsTheFieldsAndAnswers)
{
    presenter.windowed = true;
    HostDialog_SetPresenter(&presenter);
    KeyRecorder game;
    HostInput_SetResponder(&game);
    HostInput_Key('Z', true);  // held before the panel opens

    HostDialog_Show(Request(HostDialogKind::Login, "us", "p"), Record, nullptr, 7);
    HostInput_Text("er");
    HostInput_Key(9, true);
    HostInput_Key(9, false);
    HostInput_Text("wé");
    HostInput_Key(8, true);  // removes the two bytes of 'é'
    HostInput_Key(8, false);
    HostInput_Key('Z', false);  // a release of a key the game holds goes through
    EXPECT_EQ(g_Seen, "");
    HostInput_Key(13, true);
    EXPECT_EQ(g_Seen, "7+user/pw ");
    HostInput_Key(13, false);
    EXPECT_EQ(game.keys, "90v 90^ ");

    // Escape is No on a question, and OK on a message.
    HostDialog_Show(Request(HostDialogKind::Question), Record, nullptr, 8);
    HostDialog_Show(Request(HostDialogKind::Message), Record, nullptr, 9);
    HostInput_Key(27, true);
    HostInput_Key(27, false);
    HostInput_Key(27, true);
    EXPECT_EQ(g_Seen, "7+user/pw 8- 9+ ");
    // With no panel the keys are the game's again.
    HostInput_Text("a");
    EXPECT_EQ(game.keys, "90v 90^ 'a' ");
    HostInput_SetResponder(nullptr);
}

// A click is a press and a release on one button; a field clicked takes the
// focus.
TEST_F(HostDialogTest, WindowMouseClicksButtonsAndFocusesFields)
{
    presenter.windowed = true;
    HostDialog_SetPresenter(&presenter);
    HostDialog_Show(Request(HostDialogKind::Login, "u", "p"), Record, nullptr, 3);
    HostDialogPanel* p = HostDialog_Visible();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->buttonCount, 2);
    EXPECT_EQ(p->buttons[0], "Cancel");
    p->fieldAt[1] = HostDialogRect{10, 40, 100, 20};
    p->buttonAt[0] = HostDialogRect{10, 80, 50, 20};
    p->buttonAt[1] = HostDialogRect{70, 80, 50, 20};
    HostInput_MouseDown(1, 20, 45);
    HostInput_MouseUp(1, 20, 45);
    HostInput_Text("!");
    // Pressed on OK, released on Cancel: nothing.
    HostInput_MouseDown(1, 80, 90);
    HostInput_MouseUp(1, 20, 90);
    EXPECT_EQ(g_Seen, "");
    HostInput_MouseDown(1, 80, 90);
    HostInput_MouseUp(1, 80, 90);
    EXPECT_EQ(g_Seen, "3+u/p! ");
}

// A modal panel in a window runs its own passes until answered; the
// application ending gives its default.
TEST_F(HostDialogTest, ModalPanelInAWindowWaitsForItsAnswer)
{
    presenter.windowed = true;
    HostDialog_SetPresenter(&presenter);
    presenter.onPass = [this] {
        if (presenter.passes == 2) HostInput_Text("12");
        if (presenter.passes == 3) HostInput_Key(13, true);
    };
    HostDialogAnswer a = HostDialog_RunModal(Request(HostDialogKind::TextInput, "7"));
    EXPECT_EQ(a.field1, "712");
    EXPECT_EQ(presenter.passes, 3);
    EXPECT_EQ(HostDialog_Visible(), nullptr);

    presenter.passes = 0;
    presenter.onPass = [] { HostApp_Terminate(0); };
    EXPECT_FALSE(HostDialog_RunModal(Request(HostDialogKind::Question)).ok);
    EXPECT_EQ(presenter.passes, 1);
}

}  // namespace
