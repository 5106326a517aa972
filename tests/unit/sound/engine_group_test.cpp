// Audio groups: the table from AGRP, loading a group's file beside the game
// on its loader thread, the Save-Load event, unloading once silent, and
// group files that are not what they say.
#include "Platform/Thread.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Stream.h"
#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

constexpr const char* kGroups = R"("audio_groups": ["audiogroup_default", "music", "empty"], )";
constexpr const char* kSounds = R"({
    "snd_a": {"file": "tone.wav"},
    "snd_b": {"file": "second.wav", "group": "music"},
    "snd_c": {"file": "second.ogg", "group": "music", "ogg": "decode"},
    "snd_d": {"file": "second.ogg", "group": "music"}})";

class AudioGroupTest : public AudioTest {
protected:
    void LoadGroups() { LoadGame(kSounds, true, kGroups); }

    // Frames until group is loaded (at most two seconds); their console.
    std::string RunUntilLoaded(int group)
    {
        std::string out;
        for (int i = 0; i < 2000 && !AudioGroup_IsLoaded(group); ++i) {
            out += VMHarness::CaptureConsole([&] { RunFrames(1); });
            if (!AudioGroup_IsLoaded(group)) Thread_Sleep(1);
        }
        return out;
    }
};

TEST_F(AudioGroupTest, LoadingAGroupPreparesItsSoundsOnItsThreadAndRaisesTheEvent)
{
    LoadGroups();
    InitHardware();
    EXPECT_EQ(Real("audio_group_is_loaded", {0}), 1);
    EXPECT_EQ(Real("audio_group_load", {0}), 0);
    EXPECT_EQ(Real("audio_group_load_progress", {0}), 100);
    EXPECT_EQ(Real("audio_group_is_loaded", {1}), 0);
    EXPECT_EQ(Real("audio_group_load_progress", {1}), 0);
    EXPECT_EQ(Text("audio_group_name", {1}), "music");
    EXPECT_EQ(Text("audio_group_name", {3}), "<undefined>");

    // A sound of a group that is not loaded does not play.
    VMValue r{};
    EXPECT_EQ(Call("audio_play_sound", {1, 0, 0}, &r), "snd_b: Audio Group 1 is not loaded\n");
    EXPECT_EQ(r.real, -1);
    EXPECT_EQ(Real("audio_sound_length", {2}), -1);

    // A group without sounds cannot be loaded.
    EXPECT_EQ(Real("audio_group_load", {2}), 0);

    EXPECT_EQ(Call("audio_group_load", {1}, &r), "Audio group 1 -> Loading...\nAudio_WAVs()\n");
    EXPECT_EQ(r.real, 1);
    EXPECT_EQ(Real("audio_group_load", {1}), 0) << "a second load while loading";
    std::string out = RunUntilLoaded(1);
    ASSERT_TRUE(AudioGroup_IsLoaded(1)) << out;
    EXPECT_NE(out.find("Decoding ogg snd_c ...\nAudio group 1 -> Loaded\n"), std::string::npos) << out;
    EXPECT_EQ(Events(), (std::vector<std::string>{"72: group_id=1 type='audiogroup_load'"}));
    EXPECT_EQ(Real("audio_group_load_progress", {1}), 100);
    EXPECT_EQ(Real("audio_group_load", {1}), 0) << "loaded already";

    // Its sounds play: the WAV, the Ogg decoded whole, the Ogg from memory.
    EXPECT_EQ(Real("audio_sound_length", {1}), 1);
    EXPECT_EQ(Real("audio_sound_length", {2}), 1);
    EXPECT_EQ(Real("audio_sound_length", {3}), 1);
    int voice = Play(1);
    EXPECT_GT(voice, kAudioInstanceBase);
    int stream = Play(3);
    EXPECT_GT(stream, voice);
    Frames(2);
    EXPECT_EQ(Real("audio_is_playing", {(double)voice}), 1);
    EXPECT_EQ(Real("audio_is_playing", {(double)stream}), 1);
}

TEST_F(AudioGroupTest, UnloadingWaitsForTheGroupsVoicesAndAGroupLoadsAgain)
{
    LoadGroups();
    InitHardware();
    EXPECT_EQ(Real("audio_group_unload", {1}), 0) << "not loaded";
    Call("audio_group_load", {1});
    RunUntilLoaded(1);
    Events();
    int voice = Play(1, 0, true);
    int stream = Play(3, 0, true);
    Frames(2);

    VMValue r{};
    EXPECT_EQ(Call("audio_group_unload", {1}, &r), "Audio group 1 -> Unloading...\n");
    EXPECT_EQ(r.real, 1);
    EXPECT_EQ(Real("audio_group_is_loaded", {1}), 0);
    EXPECT_EQ(Real("audio_group_unload", {1}), 0) << "unloading already";
    EXPECT_EQ(Real("audio_group_load", {1}), 0) << "still unloading";
    // The voices fade and stop; the group is freed on the tick after.
    std::string out = Frames(6);
    EXPECT_EQ(out.find("Unloaded"), out.rfind("Unloaded")) << out;
    EXPECT_NE(out.find("Audio group 1 -> Unloaded\n"), std::string::npos) << out;
    EXPECT_EQ(Real("audio_is_playing", {(double)voice}), 0);
    EXPECT_EQ(Real("audio_is_playing", {(double)stream}), 0);
    CAudioSound* ogg = Audio_GetSound(3);
    EXPECT_EQ(ogg->oggData, nullptr) << "no pointer into the freed file stays";
    EXPECT_EQ(Audio_GetSound(1)->alBuffer, kAudioReleasedBuffer);

    // Loaded again: the file is read anew and the sounds play again.
    EXPECT_EQ(Real("audio_group_load", {1}), 1);
    RunUntilLoaded(1);
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_GT(Play(3), kAudioInstanceBase);
    Frames(2);
    EXPECT_TRUE(Audio_IsPlaying(3));
}

// A group's sound that a sync group plays is taken out of it before the
// group's file is freed (the sanitizer sees any read of freed memory).
TEST_F(AudioGroupTest, UnloadingTakesTheGroupsSoundsOutOfSyncGroups)
{
    LoadGroups();
    InitHardware();
    Call("audio_group_load", {1});
    RunUntilLoaded(1);
    Real("audio_create_sync_group", {1});
    EXPECT_EQ(Real("audio_play_in_sync_group", {0, 3}), 0);
    Call("audio_start_sync_group", {0});
    int start = (int)SoundOutput_RecordedFrames();  // the load took frames of its own
    RunFrames(15);
    EXPECT_GT(Peak(start, start + 15 * kFrame30), 1000);
    Call("audio_group_unload", {1});
    std::string out = Frames(45);
    EXPECT_NE(out.find("Audio group 1 -> Unloaded"), std::string::npos) << out;
    // Once the blocks mixed before play out, the group plays silence.
    EXPECT_EQ(LastSound(start + 45 * kFrame30, start + 60 * kFrame30), -1);
    EXPECT_EQ(Real("audio_sync_group_is_playing", {0}), 1);
}

// Group files are checked like the game file; a bad one leaves the group
// unloaded.
TEST_F(AudioGroupTest, GroupFilesThatAreNotWhatTheySay)
{
    LoadGroups();
    InitHardware();
    std::string good = ReadRaw(bundle + "audiogroup1.dat");
    ASSERT_GT(good.size(), 16u);
    auto u32at = [](std::string& s, size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) s[at + (size_t)i] = (char)(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    };
    std::string notAudo = good, zero = good, past = good, shortFile = good.substr(0, 12);
    notAudo.replace(8, 4, "XXXX");
    u32at(zero, 12, 0);
    u32at(past, 12, (u32)good.size());
    const Case cases[] = {
        {"not AUDO", notAudo, "Format error loading audiogroup1.dat\n"},
        {"size 0", zero, "Format error loading audiogroup1.dat\n"},
        {"payload past the end", past, "Format error loading audiogroup1.dat\n"},
        {"shorter than its header", shortFile, "Format error loading audiogroup1.dat\n"},
    };
    for (const Case& c : cases) {
        WriteRaw(bundle + "audiogroup1.dat", c.bytes);
        VMValue r{};
        EXPECT_EQ(Call("audio_group_load", {1}, &r), c.line) << c.what;
        EXPECT_EQ(r.real, 0) << c.what;
        EXPECT_EQ(Real("audio_group_is_loaded", {1}), 0) << c.what;
    }
    std::remove((bundle + "audiogroup1.dat").c_str());
    EXPECT_EQ(Call("audio_group_load", {1}), "Failed to load audiogroup1.dat\n");

    // An entry that reaches past the file: its sound has no data; the group
    // still loads.
    std::string cut = good.substr(0, good.size() - 100);
    u32at(cut, 4, (u32)cut.size() - 8);
    u32at(cut, 12, (u32)cut.size() - 16);
    WriteRaw(bundle + "audiogroup1.dat", cut);
    std::string out = Call("audio_group_load", {1});
    EXPECT_NE(out.find("Audio_WAVs: the data of sound 3 lies outside the file"), std::string::npos) << out;
    RunUntilLoaded(1);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(Audio_GetSound(3)->data, nullptr);
}

// A game without audio groups has group 0 alone; a name of no group is
// refused by the packer.
TEST_F(AudioGroupTest, WithoutGroups)
{
    LoadGame(R"({"snd_a": {"file": "tone.wav"}})");
    InitHardware();
    EXPECT_EQ(AudioGroup_Count(), 0);
    EXPECT_EQ(Real("audio_group_is_loaded", {1}), 0);
    EXPECT_EQ(Real("audio_group_load", {1}), 0);
    EXPECT_EQ(Frames(1), "");

    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    EXPECT_FALSE(twpack::PackManifest(
        R"({"options": {"new_audio": true}, "audio_groups": ["a"], "sounds": {"s": {"file": "tone.wav", "group": "b"}}})",
        twpack::PackSettings{}, &out, &errors, folder));
    EXPECT_NE(Pack_ErrorText(errors).find("no audio group named b"), std::string::npos) << Pack_ErrorText(errors);
}

}  // namespace
}  // namespace soundtest
