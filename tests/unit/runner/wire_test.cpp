// The seam table: the shell's wiring leaves no seam empty, a shell that
// leaves some out is named seam by seam, and start-up refuses to run then.
#include <gtest/gtest.h>

#include <string>

#include "Base/MemoryManager.h"
#include "Runner/Engine_Wire.h"
#include "Runner/Tarnwick.h"
#include "iPad/RunnerShell.h"

namespace {

// Fills all nine seams with do-nothing functions, so a case can clear just the seams it tests and
// every other seam counts as wired.
ShellSeams FullShell()
{
    ShellSeams s;
    s.setupExtensions = [] {};
    s.gameLoaded = [] {};
    s.option = [](const char*) -> char* { return nullptr; };
    s.requestViewSize = [](int, int) {};
    s.setViewCaption = [](const char*, bool) {};
    s.showPicker = [](int) {};
    s.presentGameService = [](const char*) {};
    s.installChallengeHandler = [] {};
    s.stopSignal = [] {};
    return s;
}

// The shell's real wiring is checked: a missing seam would fail the case and print its name.
TEST(Wire, TheShellsWiringLeavesNoSeamEmpty)
{
    Shell_InstallEngineHooks();
    std::string missing;
    EXPECT_TRUE(Engine_Wired(&missing)) << missing;
    EXPECT_EQ(missing, "");
}

TEST(Wire, EmptySeamsAreNamed)
{
    struct Case {
        void (*clear)(ShellSeams* s);
        const char* missing;
    };
    // Each case clears some seams and gives the names expected, joined by ", " in a fixed order
    // that is not the order of assignment; an empty text means every seam is wired.
    const Case cases[] = {
        {[](ShellSeams*) {}, ""},
        {[](ShellSeams* s) { s->showPicker = nullptr; }, "picture picker"},
        {[](ShellSeams* s) { s->option = nullptr; }, "platform options"},
        {[](ShellSeams* s) {
             s->gameLoaded = nullptr;
             s->setViewCaption = nullptr;
         },
         "game loaded, view caption"},
        {[](ShellSeams* s) { *s = ShellSeams{}; },
         "extension objects, game loaded, stop signal, platform options, view size, view caption, picture picker, "
         "game service views, challenge handler"},
    };
    for (const Case& c : cases) {
        ShellSeams shell = FullShell();
        c.clear(&shell);
        std::string missing, still;
        // Wiring succeeds only when no name is reported, and Engine_Wired must then report the
        // same names.
        EXPECT_EQ(Engine_Wire(&shell, &missing), *c.missing == '\0') << c.missing;
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(Engine_Wired(&still), *c.missing == '\0');
        EXPECT_EQ(still, c.missing);
        // A world without the shell leaves the shell's seams as they were.
        still.clear();
        // Wiring with no shell returns true, and the check after it shows the seams from the
        // previous wiring are kept.
        EXPECT_TRUE(Engine_Wire(nullptr));
        Engine_Wired(&still);
        EXPECT_EQ(still, c.missing);
    }
}

TEST(Wire, StartUpRefusesToRunWhileASeamIsEmpty)
{
    MemoryManager::Init();
    ShellSeams shell = FullShell();
    shell.presentGameService = nullptr;
    Engine_Wire(&shell);
    testing::internal::CaptureStdout();
    // One empty seam makes early start-up return 0 and print the missing seam's name.
    EXPECT_EQ(Runner_EarlyInit(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Seams not installed: game service views\n");
}

}  // namespace
