// The older sound layer: the sound table and its operations, how sounds are
// prepared into legacy slots, music by file name, and releasing handles.
#include <AL/al.h>

#include "Code/ResourceNames.h"
#include "unit/sound/SoundTest.h"

namespace soundtest {
namespace {

class SoundLayerTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        InitHardware();
        WriteRaw(bundle + "tone.wav", std::string(Tone().begin(), Tone().end()));
    }
    SoundSample* SampleOf(int index)
    {
        int slot = Sound_Data(index)->GetHandle();
        return slot >= 0 ? g_Sound.slots[(size_t)slot].sample : nullptr;
    }
};

// Adding, finding, naming, replacing and deleting sounds.
TEST_F(SoundLayerTest, TheSoundTable)
{
    EXPECT_EQ(Sound_Add("missing.wav", 0, true), -1);
    EXPECT_TRUE(Sound_Exists(0));  // the slot stays, with an unloaded sound
    EXPECT_EQ(Sound_Add("tone.wav", 0, true), 1);
    EXPECT_EQ(Sound_Add("tone.wav", 0, false), 2);
    EXPECT_EQ(Sound_Find("tone.wav"), 1);  // the first of a name
    EXPECT_EQ(Resource_Find(RESOURCE_SOUND, "tone.wav"), 1);
    EXPECT_EQ(Sound_Find("Tone.wav"), -1);

    char* name = Sound_GetName(2);
    EXPECT_STREQ(name, "tone.wav");
    MEM_FREE(name);
    name = Sound_GetName(7);
    EXPECT_STREQ(name, "<undefined>");
    MEM_FREE(name);

    EXPECT_TRUE(Sound_Replace(0, "tone.wav", 3, false));
    name = Sound_GetName(0);
    EXPECT_STREQ(name, "missing.wav");  // the name stays
    MEM_FREE(name);
    EXPECT_EQ(Sound_Data(0)->kind, 3);
    EXPECT_FALSE(Sound_Replace(3, "tone.wav", 0, false));
    EXPECT_FALSE(Sound_Replace(0, "gone.wav", 0, false));

    EXPECT_TRUE(Sound_Delete(1));
    EXPECT_FALSE(Sound_Delete(1));
    EXPECT_FALSE(Sound_Exists(1));
    EXPECT_EQ(Sound_Count(), 3);
    EXPECT_EQ(Sound_Find("tone.wav"), 2);
    EXPECT_EQ(Sound_Data(-1), nullptr);
    EXPECT_EQ(Sound_Data(3), nullptr);
}

// What a sound's kind and file make of it: a sample, or a music slot
// (kind 3, or an MP3 name of any kind but 0) without one.
TEST_F(SoundLayerTest, PreparingIntoSlots)
{
    WriteRaw(bundle + "song.mp3", "not read");
    struct Case {
        const char* file;
        int kind;
        int slotKind;
        bool sample;
    } cases[] = {
        {"tone.wav", 0, 0, true},
        {"tone.wav", 1, 1, true},  // music by kind, but a sample from its file's bytes
        {"tone.wav", 3, 1, false},
        {"song.mp3", 5, 5, false},
        {"song.mp3", 0, 0, false},  // read as a sample, which these bytes are not
    };
    for (const Case& c : cases) {
        int index = Sound_Add(c.file, c.kind, false);
        ASSERT_GE(index, 0) << c.file;
        CSound* s = Sound_Data(index);
        EXPECT_EQ(s->handle, -1);
        int slot = s->GetHandle();
        ASSERT_GE(slot, 0) << c.file << " " << c.kind;
        EXPECT_EQ(g_Sound.slots[(size_t)slot].kind, c.slotKind) << c.file << " " << c.kind;
        bool hasSample = g_Sound.slots[(size_t)slot].sample != nullptr;
        EXPECT_EQ(hasSample, c.sample) << c.file << " " << c.kind;
    }
    // The kind-1 WAV plays as a sample; the kind-3 WAV plays nothing.
    Sound_PlayLegacy(Sound_Data(1)->fileName, Sound_Data(1)->handle, false);
    EXPECT_TRUE(Sound_IsPlayingLegacy(Sound_Data(1)->fileName, Sound_Data(1)->handle));
    Sound_PlayLegacy(Sound_Data(2)->fileName, Sound_Data(2)->handle, false);
    EXPECT_FALSE(Sound_IsPlayingLegacy(Sound_Data(2)->fileName, Sound_Data(2)->handle));
}

// Releasing a handle frees its sample's sources and buffer (the slot stays
// taken), so sounds can be discarded and restored for ever.
TEST_F(SoundLayerTest, ReleasedHandlesGiveTheirSourcesBack)
{
    int index = Sound_Add("tone.wav", 0, true);
    ASSERT_EQ(index, 0);
    std::string log = VMHarness::CaptureConsole([&] {
        for (int cycle = 0; cycle < 100; ++cycle) {
            Sound_Data(index)->ReleaseHandle();
            ASSERT_NE(SampleOf(index), nullptr) << "cycle " << cycle;
        }
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(g_Sound.slots.size(), 101u);
    int slot = Sound_Data(index)->handle;
    Sound_PlayLegacy("tone.wav", slot, false);
    EXPECT_TRUE(Sound_IsPlayingLegacy("tone.wav", slot));
    RunFrames(4);
    EXPECT_LE(ToneDifference(0, 1.0), 2);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Music is known by its file name: another sound of the same file stops
// it, and deleting the sound that played it leaves the name known.
TEST_F(SoundLayerTest, MusicIsKnownByItsFileName)
{
    std::string mp3 = ReadRaw(std::string(TW_SOUND_TEST_DATA) + "/tone.mp3");
    std::string folder = root + "/game/";
    mkdir(folder.c_str(), 0775);
    LoadSave_SetWorkingDirectory(folder.c_str());
    WriteRaw(folder + "song.mp3", mp3);
    WriteRaw(bundle + "song.mp3", mp3);
    int a = Sound_Add("song.mp3", 3, true);
    int b = Sound_Add("song.mp3", 3, true);
    Sound_PlayLegacy(Sound_Data(a)->fileName, Sound_Data(a)->GetHandle(), true);
    EXPECT_TRUE(Sound_IsPlayingLegacy("song.mp3", Sound_Data(b)->GetHandle()));
    EXPECT_TRUE(Sound_Delete(a));
    Sound_StopLegacy(Sound_Data(b)->fileName, Sound_Data(b)->GetHandle());
    EXPECT_FALSE(Sound_IsPlayingLegacy("song.mp3", Sound_Data(b)->GetHandle()));
    EXPECT_FALSE(g_Sound.hasMusicFile);
}

// Without sound nothing plays and the tick does nothing.
TEST_F(SoundLayerTest, NothingPlaysWhileSoundIsDisabled)
{
    int index = Sound_Add("tone.wav", 0, true);
    ASSERT_EQ(index, 0);
    int slot = Sound_Data(index)->handle;
    Sound_ChooseBackend(false, true);
    Sound_PlayLegacy("tone.wav", slot, false);
    EXPECT_FALSE(Sound_IsPlayingLegacy("tone.wav", slot));
    Sound_ChooseBackend(false, false);
    EXPECT_FALSE(Sound_IsPlayingLegacy("tone.wav", slot));
}

}  // namespace
}  // namespace soundtest
