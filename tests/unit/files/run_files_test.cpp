// The run's files: an output never writes a file the run reads or the file
// of another output, whatever name reaches it (a link, a hard link, "..",
// a linked folder), whether the file is there yet or not.
#include <gtest/gtest.h>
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
        {"-record", dir + "options.ini", ""},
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

}  // namespace
