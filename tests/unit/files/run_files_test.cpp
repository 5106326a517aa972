// The run's files: an output never writes a file the run reads or the file
// of another output, whatever name reaches it (a link, a hard link, "..",
// a linked folder), whether the file is there yet or not, nor anything
// beneath a folder the run reads whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Base/Base_State.h"
#include "Base/OutputFile.h"
#include "support/TempFolder.h"

namespace {

class RunFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Base_Reset();
        ASSERT_NE(folder.path, "");
        dir = folder.path + "/";
        WriteRaw(dir + "game.ios", "game");
        ASSERT_EQ(mkdir((dir + "save").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
        ASSERT_EQ(symlink("sub", (dir + "linked").c_str()), 0);
        ASSERT_EQ(symlink("game.ios", (dir + "link-to-game").c_str()), 0);
        ASSERT_EQ(link((dir + "game.ios").c_str(), (dir + "hard-game").c_str()), 0);
        ASSERT_EQ(symlink("nothing-yet", (dir + "link-to-nothing").c_str()), 0);
    }
    void TearDown() override { Base_Reset(); }

    ScratchFolder folder{"run-files"};
    std::string dir;
};

TEST_F(RunFilesTest, AnOutputNeverWritesAReadFileOrAnotherOutputsFile)
{
    OutputFile_ListRead(dir + "game.ios");
    OutputFile_ListRead(dir + "options.ini");  // not there: nothing to spoil
    OutputFile_ListOutput("--audio-out", dir + "out.wav");
    OutputFile_ListOutput("--screenshot", dir + "sub/shot.png");
    OutputFile_ListOutput("--screenshot", dir + "shot.png");
    OutputFile_ListOutput("-record", dir + "save/rec");
    OutputFile_ListOutput("-profiledump", dir + "dump.txt");
    OutputFile_ListOutput("--services-log", dir + "nothing-yet");
    const struct {
        const char* option;
        std::string path;
        const char* why;
    } cases[] = {
        {"-profiledump", dir + "game.ios", "the run reads it"},
        {"-profiledump", dir + "link-to-game", "the run reads it"},
        {"-profiledump", dir + "hard-game", "the run reads it"},
        {"-record", dir + "save/../game.ios", "the run reads it"},
        {"-record", dir + "linked/../game.ios", "the run reads it"},
        // Not there yet: made there, the run would read it.
        {"-record", dir + "options.ini", "the run reads it"},
        {"-record", dir + "linked/../options.ini", "the run reads it"},
        {"-record", dir + "options.ini2", ""},
        {"-profiledump", dir + "out.wav", "--audio-out names it too"},
        {"-profiledump", dir + "save/../out.wav", "--audio-out names it too"},
        {"-profiledump", dir + "linked/shot.png", "--screenshot names it too"},
        {"-profiledump", dir + "./shot.png", "--screenshot names it too"},
        {"-profiledump", dir + "link-to-nothing", "--services-log names it too"},
        {"-profiledump", dir + "save/rec", "-record names it too"},
        {"-record", dir + "save/../dump.txt", "-profiledump names it too"},
        {"-profiledump", dir + "dump.txt", ""},
        {"-profiledump", dir + "save/dump.txt", ""},
        {"-profiledump", dir + "sub/out.wav", ""},
        {"--screenshot", dir + "shot.png", ""},
    };
    const auto before = Snapshot(folder.path);
    for (const auto& c : cases) EXPECT_EQ(OutputFile_Refusal(c.option, c.path), c.why) << c.option << " " << c.path;
    EXPECT_EQ(Snapshot(folder.path), before) << "only looked at";

    // Once there, an output is the file itself: a link to it names it too.
    WriteRaw(dir + "out.wav", "RIFF");
    ASSERT_EQ(symlink("out.wav", (dir + "link-to-out").c_str()), 0);
    EXPECT_EQ(OutputFile_Refusal("-record", dir + "link-to-out"), "--audio-out names it too");
    EXPECT_EQ(OutputFile_Refusal("-record", dir + "sub/../out.wav"), "--audio-out names it too");
    EXPECT_EQ(ReadRaw(dir + "out.wav"), "RIFF");
}

// A folder read whole: every file beneath it, at any depth, there or not,
// however named (a linked folder, ".."), and nothing beside it.
TEST_F(RunFilesTest, NothingIsWrittenBeneathAFolderReadWhole)
{
    ASSERT_EQ(mkdir((dir + "sub/deep").c_str(), 0755), 0);
    WriteRaw(dir + "sub/deep/level.txt", "level");
    ASSERT_EQ(symlink("sub/deep", (dir + "linked-deep").c_str()), 0);
    OutputFile_ListReadFolder(dir + "linked");  // sub, through its link
    OutputFile_ListReadFolder(dir + "nothing");  // not there: nothing beneath it
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {dir + "sub/deep/level.txt", "the run reads it"},
        {dir + "sub/new.png", "the run reads it"},
        {dir + "sub/new/deeper/new.png", "the run reads it"},
        {dir + "linked-deep/level.txt", "the run reads it"},
        {dir + "save/../sub/new.png", "the run reads it"},
        {dir + "sub.png", ""},
        {dir + "save/new.png", ""},
        {dir + "nothing/new.png", ""},
    };
    const auto before = Snapshot(folder.path);
    for (const auto& c : cases) EXPECT_EQ(OutputFile_Refusal("--screenshot", c.path), c.why) << c.path;
    EXPECT_EQ(Snapshot(folder.path), before) << "only looked at";
}

// A game's included files come by the thousand (10,000 at most, as the
// packer packs them, in many folders): each is refused by another name of
// it, its neighbours not listed are not, and listing them opens no file
// (under a limit of 32 open files).
TEST_F(RunFilesTest, ThousandsOfReadFilesAreEachRefused)
{
    constexpr int kFolders = 100, kFiles = 10000;
    for (int f = 0; f < kFolders; ++f) {
        ASSERT_EQ(mkdir((dir + "data" + std::to_string(f)).c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "links" + std::to_string(f)).c_str(), 0755), 0);
    }
    auto name = [&](const char* top, int i) {
        return dir + top + std::to_string(i % kFolders) + "/f" + std::to_string(i);
    };
    for (int i = 0; i < kFiles; ++i) {
        WriteRaw(name("data", i), "x");
        ASSERT_EQ(link(name("data", i).c_str(), name("links", i).c_str()), 0);
    }
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit few = old;
    few.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    for (int i = 0; i < kFiles; i += 2) OutputFile_ListRead(name("data", i));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    int wrong = 0;
    for (int i = 0; i < kFiles; ++i) {
        std::string want = i % 2 == 0 ? "the run reads it" : "";
        if (OutputFile_Refusal("-record", name("links", i)) != want && ++wrong <= 5)
            ADD_FAILURE() << name("links", i) << " should give '" << want << "'";
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
