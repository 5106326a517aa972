// Music through the system's music player: MP3 files looked up lower-cased
// in the bundle's "games/" and beside the game, loops, the end of a file,
// playing the same file again, MIDI names, and files that do not open.
#include "host/HostMusicPlayer.h"
#include "unit/sound/SoundTest.h"

namespace soundtest {
namespace {

// tone.mp3: half a second of a 440 Hz sine, mono, amplitude about 8000.
std::string Mp3()
{
    return ReadRaw(std::string(TW_SOUND_TEST_DATA) + "/tone.mp3");
}
constexpr int kMp3Frames = 22050;

class MusicTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        gameFolder = root + "/game/";
        mkdir(gameFolder.c_str(), 0775);
        LoadSave_SetWorkingDirectory(gameFolder.c_str());
        InitHardware();
    }
    HostMusicPlayer* Player() { return Hardware().MusicPlayer(); }
    double Position() { return HostMusicPlayer_CurrentTime(Player()); }

    std::string gameFolder;
};

// A file beside the game, asked for in any case, plays once and stops at
// its end, back at 0 seconds; looping, it goes on.
TEST_F(MusicTest, PlaysToItsEndOrLoops)
{
    WriteRaw(gameFolder + "tone.mp3", Mp3());
    Hardware().PlayMP3("Tone.MP3", false);
    ASSERT_NE(Player(), nullptr);
    EXPECT_STREQ(Hardware().CurrentMusicName(), "Tone.MP3");
    EXPECT_TRUE(Hardware().PlayingMP3());
    RunFrames(10);
    EXPECT_TRUE(Hardware().PlayingMP3());
    EXPECT_GT(Peak(2000, 10 * kFrame30), 3000);  // mono, spread over both sides
    RunFrames(10);
    EXPECT_FALSE(Hardware().PlayingMP3());
    EXPECT_EQ(Position(), 0.0);
    EXPECT_LE(Peak(kMp3Frames + 3000, 20 * kFrame30), 1);

    Hardware().PlayMP3("tone.mp3", true);
    RunFrames(40);
    EXPECT_TRUE(Hardware().PlayingMP3());
    samples.clear();
    EXPECT_GT(Peak(20 * kFrame30 + 2 * kMp3Frames, 20 * kFrame30 + 2 * kMp3Frames + 2000), 3000);
}

// The same file again rewinds it: a playing file plays on from 0, a paused
// one stays paused at 0, an ended one plays again.
TEST_F(MusicTest, PlayingTheSameFileAgainRewindsIt)
{
    WriteRaw(gameFolder + "tone.mp3", Mp3());
    Hardware().PlayMP3("tone.mp3", false);
    HostMusicPlayer* first = Player();
    RunFrames(5);
    EXPECT_GT(Position(), 0.1);
    Hardware().PlayMP3("tone.mp3", false);
    EXPECT_EQ(Player(), first);
    EXPECT_LT(Position(), 0.01);
    EXPECT_TRUE(Hardware().PlayingMP3());

    RunFrames(5);
    Hardware().PauseMusic();
    EXPECT_FALSE(Hardware().PlayingMP3());
    Hardware().PlayMP3("tone.mp3", false);
    EXPECT_FALSE(Hardware().PlayingMP3());
    EXPECT_LT(Position(), 0.01);
    Hardware().ResumeMusic();
    EXPECT_TRUE(Hardware().PlayingMP3());

    RunFrames(20);
    EXPECT_FALSE(Hardware().PlayingMP3());
    Hardware().PlayMP3("tone.mp3", false);
    EXPECT_TRUE(Hardware().PlayingMP3());
}

// The bundle's "games/" comes first; MIDI names play the MP3 of their base
// name; the player's volume follows the music fade.
TEST_F(MusicTest, BundleFirstMidiAsMp3AndFades)
{
    mkdir((bundle + "games").c_str(), 0775);
    WriteRaw(bundle + "games/song.mp3", Mp3());
    for (const char* name : {"song.mid", "song.midi"}) {
        Hardware().StopMusic();
        Hardware().PlayMIDI(name, false);
        ASSERT_NE(Player(), nullptr) << name;
        EXPECT_STREQ(Hardware().CurrentMusicName(), "song.mp3");
        EXPECT_TRUE(Hardware().PlayingMP3());
    }
    Hardware().SetMusicVolume(0.25f, 100);
    RunFrames(3);
    EXPECT_FLOAT_EQ(HostMusicPlayer_Volume(Player()), 0.25f);
    Hardware().StopMusic();
    EXPECT_FALSE(Hardware().PlayingMP3());
    EXPECT_STREQ(Hardware().CurrentMusicName(), "");
}

// A file that does not open logs why and leaves no player; later music
// operations do nothing.
TEST_F(MusicTest, AFileThatDoesNotOpenLeavesNoPlayer)
{
    WriteRaw(gameFolder + "tone.mp3", Mp3());
    Hardware().PlayMP3("tone.mp3", false);
    WriteRaw(gameFolder + "junk.mp3", std::string(3000, 'x'));
    for (const char* name : {"missing.mp3", "junk.mp3"}) {
        std::string log = VMHarness::CaptureConsole([&] { Hardware().PlayMP3(name, false); });
        EXPECT_NE(log.find(gameFolder + name), std::string::npos) << log;
        EXPECT_EQ(Player(), nullptr);
        EXPECT_FALSE(Hardware().PlayingMP3());
        Hardware().PauseMusic();
        Hardware().ResumeMusic();
        EXPECT_FALSE(Hardware().PlayingMP3());
    }
}

}  // namespace
}  // namespace soundtest
