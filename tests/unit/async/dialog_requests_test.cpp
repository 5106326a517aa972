// Asynchronous dialogs as requests: the maps of their events, the login's
// answers, the order they show and answer in, and how answers are read as
// numbers.
#include "AsyncTest.h"
#include "Support/Support_Dialog.h"
#include "host/HostDialog.h"
#include "host/HostState.h"

namespace asynctest {
namespace {

class DialogRequests : public AsyncTest {
protected:
    void SetUp() override
    {
        AsyncTest::SetUp();
        Host_Reset();
    }
    void TearDown() override
    {
        AsyncTest::TearDown();
        Host_Reset();
    }
    static void Answer(HostDialogScriptKind kind, const std::string& text = "", bool hasText = false)
    {
        HostDialogScripted line;
        line.kind = kind;
        line.text = text;
        line.hasText = hasText;
        HostDialog_Script(line);
    }
    static void Login(const std::string& user, const std::string& password)
    {
        HostDialogScripted line;
        line.kind = HostDialogScriptKind::Login;
        line.user = user;
        line.password = password;
        HostDialog_Script(line);
    }
    std::string Events()
    {
        std::string text;
        for (const Delivery& d : deliveries) text += std::to_string(d.sub) + " " + d.map + "\n";
        deliveries.clear();
        return text;
    }
};

// The login's status is the user name's length in bytes plus one after OK
// with a user name; an empty user name and a cancel give 0, the cancel with
// empty fields. A password may hold the separator.
TEST_F(DialogRequests, LoginAnswersAndTheirMaps)
{
    const struct {
        std::function<void()> answer;
        const char* map;
    } cases[] = {
        {[] { Login("bob", "pw"); }, "id=0 password='pw' status=4 username='bob'"},
        {[] { Login("é", "a#b"); }, "id=0 password='a#b' status=3 username='é'"},
        {[] { Login("", "pw"); }, "id=0 password='pw' status=0 username=''"},
        {[] { Answer(HostDialogScriptKind::No); }, "id=0 password='' status=0 username=''"},
        {[] { Answer(HostDialogScriptKind::Ok); }, "id=0 password='p' status=2 username='u'"},
    };
    for (const auto& c : cases) {
        ResetTables();
        Host_Reset();
        AsyncEvent_SetDispatch(Record);
        ASSERT_EQ(Dialog_GetLoginAsync("u", "p"), 0);
        c.answer();
        ProcessAsyncEvents();
        EXPECT_EQ(Events(), std::string("63 ") + c.map + "\n");
    }
}

// Dialogs show oldest first: the next shows only once the previous one's
// event has been delivered, so an answer given meanwhile waits for it.
TEST_F(DialogRequests, OneAtATimeOldestFirst)
{
    int input = Dialog_GetStringAsync("caption", "name", "bob");
    int message = Dialog_ShowMessageAsync("caption", "hi");
    ASSERT_NE(HostDialog_Visible(), nullptr);
    EXPECT_EQ(HostDialog_Visible()->request.text, "name");
    EXPECT_EQ(HostDialog_Visible()->request.field1, "bob");
    EXPECT_EQ(Dialog_ShownId(), input);
    Answer(HostDialogScriptKind::Ok, "-1.5e2x", true);
    // Answered but not delivered: the message is not shown yet.
    EXPECT_EQ(HostDialog_Visible(), nullptr);
    Answer(HostDialogScriptKind::Ok);
    EXPECT_EQ(HostDialog_WaitingAnswers(), 1);
    ProcessAsyncEvents();
    EXPECT_EQ(Events(), "63 id=0 result='-1.5e2x' status=1 value=-150\n");
    // The message took the waiting answer as it showed; its event comes in
    // the next stage.
    EXPECT_EQ(HostDialog_WaitingAnswers(), 0);
    EXPECT_EQ(Dialog_PendingCount(), 1);
    ProcessAsyncEvents();
    EXPECT_EQ(Events(), "63 id=" + std::to_string(message) + " status=0\n");
    EXPECT_EQ(Dialog_PendingCount(), 0);
    EXPECT_EQ(Dialog_ShownId(), -1);
}

// A reset drops the dialogs without events and takes their panels down.
TEST_F(DialogRequests, ResetForgetsPendingDialogs)
{
    Dialog_ShowQuestionAsync("c", "one?");
    Dialog_ShowQuestionAsync("c", "two?");
    ResetTables();
    AsyncEvent_SetDispatch(Record);
    EXPECT_EQ(Dialog_PendingCount(), 0);
    EXPECT_EQ(HostDialog_Visible(), nullptr);
    Answer(HostDialogScriptKind::Ok);
    ProcessAsyncEvents();
    EXPECT_EQ(Events(), "");
    // An answer for an id that is gone completes nothing.
    Dialog_SetResult(5, 1, nullptr);
}

TEST(DialogNumbers, LeadingDecimalNumberOfAnAnswer)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12ab", 12}, {" 42", 42}, {"-3.5", -3.5}, {".5", 0.5}, {"1e2", 100}, {"1e", 1},
        {"abc", 0},   {"", 0},     {"0x10", 0},    {"inf", 0},  {"nan", 0},   {"+", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Dialog_LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace asynctest
