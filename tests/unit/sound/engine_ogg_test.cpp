// Ogg Vorbis: sounds decoded whole, streamed from memory and from files by
// the stream threads, heard through the recording (which mixes in step with
// the frames once the threads have caught up); streams made at run time;
// the commands of the stream threads; synchronised groups.
#include <thread>

#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Platform/Thread.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Stream.h"
#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

constexpr int kSecond = 44100;

constexpr const char* kOggSounds = R"({
    "snd_dec": {"file": "second.ogg", "ogg": "decode"},
    "snd_mem": {"file": "second.ogg"},
    "snd_file": {"file": "second.ogg", "ogg": "stream"},
    "snd_mono": {"file": "second_mono.ogg"},
    "snd_half": {"file": "half.ogg"},
    "snd_wav": {"file": "tone.wav"},
    "snd_bad": {"file": "tone.wav", "kind": 102},
    "snd_empty": {"file": "empty.ogg"},
    "snd_22k": {"file": "mono_22k.ogg"}})";
enum { kDec, kMem, kFile, kMono, kHalf, kWav, kBad, kEmpty, k22k };

class AudioOggTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        ASSERT_TRUE(Load(Pack(kOggSounds), &loadConsole));
        InitHardware();
    }

    // The recording from frame first, n samples of both channels, the same
    // as the recording from frame second (but for the mixer's rounding).
    void ExpectSameSound(int first, int second, int n)
    {
        int worst = 0;
        for (int f = 0; f < n; ++f)
            for (int c = 0; c < 2; ++c) worst = std::max(worst, std::abs(At(first + f, c) - At(second + f, c)));
        EXPECT_LE(worst, 4) << "from " << first << " and " << second;
    }
    // Frames from recording frame from on until the sound's last voice has
    // been released (at most limit); how many ran.
    int FramesUntilSilent(int id, int limit)
    {
        int n = 0;
        while (n < limit && Audio_IsPlaying(id)) {
            RunFrames(1);
            ++n;
        }
        return n;
    }

    std::string loadConsole;
};

TEST_F(AudioOggTest, SoundsDecodedWholeAndStreamedFromMemoryAndFromAFile)
{
    EXPECT_NE(loadConsole.find("Decoding ogg snd_dec ...\n"), std::string::npos) << loadConsole;
    for (int id : {kDec, kMem, kFile, kMono}) EXPECT_EQ(Real("audio_sound_length", {(double)id}), 1) << id;
    EXPECT_EQ(Real("audio_sound_length", {kHalf}), 0.5);
    EXPECT_EQ(Real("audio_get_type", {kDec}), 0);
    EXPECT_EQ(Real("audio_get_type", {kMem}), 0);
    EXPECT_EQ(Real("audio_get_type", {kFile}), 1);

    // Heard: the streams give exactly what decoding the whole gave, and end
    // when it ends; the voice is free again on the next frame.
    Play(kDec);
    RunFrames(35);
    int mem = Play(kMem);
    int n = FramesUntilSilent(mem, 60);
    EXPECT_NEAR(n, 30, 1) << "a 1.0 s stream lasts 30 frames";
    RunFrames(35 - n);
    int file = Play(kFile);
    EXPECT_NEAR(FramesUntilSilent(file, 60), 30, 1);
    RunFrames(5);
    EXPECT_EQ(FirstSound(0, 100), 0);
    EXPECT_NEAR(LastSound(0, 35 * kFrame30), kSecond - 1, 200);
    ExpectSameSound(0, 35 * kFrame30, kSecond);
    ExpectSameSound(0, 70 * kFrame30, kSecond);
    EXPECT_EQ(LastSound(35 * kFrame30 + kSecond + 50, 70 * kFrame30), -1) << "silence after the stream";
}

TEST_F(AudioOggTest, ALoopedStreamWrapsWithoutAGap)
{
    Play(kDec);
    RunFrames(35);
    int loop = Play(kMem, 0, true);
    RunFrames(110);  // three wraps, a dozen buffers
    int start = 35 * kFrame30;
    for (int f = 0; f < 110; ++f)
        EXPECT_GT(Peak(start + f * kFrame30, start + (f + 1) * kFrame30), 1000) << "frame " << f << " is silent";
    ExpectSameSound(0, start, kSecond);
    ExpectSameSound(0, start + kSecond, kSecond);
    ExpectSameSound(0, start + 2 * kSecond, kSecond);
    EXPECT_EQ(Real("audio_is_playing", {(double)loop}), 1);
    // Its position folds into the sound's length.
    double position = Real("audio_sound_get_track_position", {(double)loop});
    EXPECT_GE(position, 0);
    EXPECT_LT(position, 1);
    EXPECT_NEAR(position, std::fmod(110.0 / 30, 1.0), 0.05);
}

TEST_F(AudioOggTest, AStreamSeeksPausesAndStops)
{
    int voice = Play(kMono, 0, true);
    RunFrames(15);
    EXPECT_NEAR(Real("audio_sound_get_track_position", {(double)voice}), 0.5, 0.05);
    Call("audio_sound_set_track_position", {(double)voice, 0.2});
    RunFrames(3);
    EXPECT_NEAR(Real("audio_sound_get_track_position", {(double)voice}), 0.3, 0.05);
    Call("audio_pause_sound", {(double)voice});
    RunFrames(2);
    EXPECT_EQ(Real("audio_is_paused", {(double)voice}), 1);
    int paused = (int)SoundOutput_RecordedFrames();
    RunFrames(5);
    EXPECT_EQ(LastSound(paused, paused + 5 * kFrame30), -1) << "paused";
    Call("audio_resume_sound", {(double)voice});
    RunFrames(2);
    EXPECT_EQ(Real("audio_is_paused", {(double)voice}), 0);
    Call("audio_stop_sound", {(double)voice});
    RunFrames(3);
    EXPECT_EQ(Real("audio_is_playing", {(double)voice}), 0);
    int stopped = (int)SoundOutput_RecordedFrames();
    RunFrames(3);
    EXPECT_EQ(LastSound(stopped, stopped + 3 * kFrame30), -1) << "stopped";
    EXPECT_GT(Peak(paused + 5 * kFrame30, stopped), 1000) << "resumed";
}

// What a stream's voice does when its stream cannot play, and requests
// that meet in one cycle of the stream thread (the threads held still
// meanwhile).
TEST_F(AudioOggTest, StreamRequestsThatMeetAndStreamsThatCannotPlay)
{
    // Bytes that are no Ogg Vorbis stream: the thread says so and the voice ends.
    int bad = Play(kBad);
    std::string out = Frames(3);
    EXPECT_NE(out.find("): ov_open_callbacks error"), std::string::npos) << out;
    EXPECT_EQ(Real("audio_is_playing", {(double)bad}), 0);

    // A looped stream without a sample ends instead of wrapping for ever.
    int empty = Play(kEmpty, 0, true);
    Frames(3);
    EXPECT_EQ(Real("audio_is_playing", {(double)empty}), 0);

    // A stop before the stream opened ends the voice.
    COggAudio::SuspendThreads();
    int early = Play(kMem);
    Audio_StopVoice(Audio_FindVoice(early), true);
    COggAudio::ResumeThreads();
    Frames(3);
    EXPECT_FALSE(Audio_IsPlaying(kMem));

    // A seek after a stop in the same cycle: the stop wins.
    int looped = Play(kMem, 0, true);
    RunFrames(2);
    COggAudio::SuspendThreads();
    CAudioVoice* voice = Audio_FindVoice(looped);
    Audio_StopVoice(voice, true);
    COggAudio::SetPosition(voice->sourceIndex, 0.5);
    COggAudio::ResumeThreads();
    Frames(3);
    EXPECT_FALSE(Audio_IsPlaying(kMem));

    // A pause before the stream started: it starts paused.
    COggAudio::SuspendThreads();
    int pausedEarly = Play(kMem);
    Call("audio_pause_sound", {(double)pausedEarly});
    COggAudio::ResumeThreads();
    RunFrames(3);
    EXPECT_EQ(Real("audio_is_paused", {(double)pausedEarly}), 1);
    int from = (int)SoundOutput_RecordedFrames();
    RunFrames(3);
    EXPECT_EQ(LastSound(from, from + 3 * kFrame30), -1);
    Call("audio_resume_sound", {(double)pausedEarly});
    RunFrames(3);
    EXPECT_GT(Peak(from + 3 * kFrame30, from + 6 * kFrame30), 1000);
}

TEST_F(AudioOggTest, SuspendingWaitsForEveryStartedThread)
{
    Play(kMem);
    Play(kMono);
    std::string out = VMHarness::CaptureConsole([] { Audio_Suspend(); });
    EXPECT_EQ(out, "Suspending Audio...\nOgg thread 0 suspended\nOgg thread 1 suspended\nAudio Suspended\n");
    Audio_Unsuspend();
    // A shutdown while suspended still ends the threads.
    COggAudio::SuspendThreads();
    COggAudio::Shutdown();
    EXPECT_TRUE(g_Ogg.threads.empty());
}

TEST_F(AudioOggTest, StreamsMadeAtRunTime)
{
    VMValue r{};
    std::vector<VMValue> args{TextValue("second.ogg")};
    std::string out = VMHarness::CaptureConsole([&] { r = Builtin_Call("audio_create_stream", std::move(args)); });
    EXPECT_EQ(out, "create stream 300000\n");
    EXPECT_EQ(r.real, 300000);
    EXPECT_EQ(Real("audio_sound_length", {300000}), 0) << "until its stream has been read";
    EXPECT_EQ(Real("audio_get_type", {300000}), 1);
    args = {TextValue("nofile.ogg")};
    out = VMHarness::CaptureConsole([&] { r = Builtin_Call("audio_create_stream", std::move(args)); });
    EXPECT_EQ(out, "audio_create_stream : could not file file 'nofile.ogg'\n");
    EXPECT_EQ(r.real, -1);
    // The save area first.
    WriteRaw(save + "mine.ogg", ReadRaw(bundle + "second.ogg"));
    args = {TextValue("mine.ogg")};
    r = Builtin_Call("audio_create_stream", std::move(args));
    EXPECT_EQ(r.real, 300001);
    EXPECT_EQ(Audio_GetSound(300001)->filePath, save + "mine.ogg");

    int voice = Play(300000);
    RunFrames(5);
    EXPECT_EQ(Real("audio_is_playing", {(double)voice}), 1);
    EXPECT_GT(Peak(kFrame30, 5 * kFrame30), 1000);
    EXPECT_EQ(Call("audio_destroy_stream", {400000}, &r), "audio_destroy_stream : Invalid stream id: 400000\n");
    EXPECT_EQ(r.real, -1);
    EXPECT_EQ(Real("audio_destroy_stream", {300000}), 1);
    EXPECT_EQ(Real("audio_destroy_stream", {300000}), -1);
    RunFrames(3);
    EXPECT_EQ(Real("audio_is_playing", {(double)voice}), 0);
}

TEST_F(AudioOggTest, SyncGroupsAddCheckAndReport)
{
    int group = (int)Real("audio_create_sync_group", {1});
    EXPECT_EQ(group, 0);
    VMValue r{};
    EXPECT_EQ(Call("audio_play_in_sync_group", {0, kWav}, &r), "Error: cannot play uncompressed sounds in a sync group\n");
    EXPECT_EQ(r.real, -1);
    EXPECT_EQ(Call("audio_play_in_sync_group", {0, 99}, &r), "Error: no sound exists for soundid 99\n");
    EXPECT_EQ(Real("audio_play_in_sync_group", {0, kMem}), 0);
    for (int k = 1; k < 32; ++k) EXPECT_EQ(Real("audio_play_in_sync_group", {0, kHalf}), k);
    EXPECT_EQ(Call("audio_play_in_sync_group", {0, kHalf}, &r), "Too many sounds added to sync group, not adding this one.\n");
    EXPECT_GE(r.real, 32);

    EXPECT_EQ(Real("audio_sync_group_is_playing", {0}), 0);
    EXPECT_EQ(Real("audio_sync_group_get_track_pos", {0}), 0);
    EXPECT_EQ(Real("audio_sync_group_get_track_pos", {5}), -1);
    EXPECT_EQ(Real("audio_sync_group_is_playing", {5}), 0);
    int empty = (int)Real("audio_create_sync_group", {0});
    EXPECT_EQ(empty, 1);
    Call("audio_start_sync_group", {1});
    EXPECT_EQ(Real("audio_sync_group_is_playing", {1}), 0) << "nothing to play";
    Call("audio_destroy_sync_group", {1});
    EXPECT_EQ(Real("audio_create_sync_group", {0}), 1) << "the first empty slot";
    Call("audio_destroy_sync_group", {0});
    Call("audio_destroy_sync_group", {0});
    EXPECT_EQ(Real("audio_sync_group_get_track_pos", {0}), -1);
}

TEST_F(AudioOggTest, ASyncGroupMixesItsSoundsInStep)
{
    Play(kDec);
    RunFrames(40);
    int start = 40 * kFrame30;
    // A looped group of the 1 s sound and the 0.5 s one, muted.
    Call("audio_sound_gain", {kHalf, 0, 0});
    Real("audio_create_sync_group", {1});
    EXPECT_EQ(Real("audio_play_in_sync_group", {0, kMem}), 0);
    EXPECT_EQ(Real("audio_play_in_sync_group", {0, kHalf}), 1);
    Call("audio_start_sync_group", {0});
    EXPECT_EQ(Real("audio_sync_group_is_playing", {0}), 1);
    RunFrames(75);
    // Muted, the short sound adds nothing: the group plays the long one,
    // wrapping at its length.
    ExpectSameSound(0, start, kSecond);
    ExpectSameSound(0, start + kSecond, kSecond);
    EXPECT_NEAR(Real("audio_sync_group_get_track_pos", {0}), 2.5, 0.05);

    // Turned up at 2.5 s: it comes in at its own position (2.5 mod 0.5 = 0),
    // faded in across one block.
    Call("audio_sound_gain", {kHalf, 1, 0});
    RunFrames(45);
    int from = 115 * kFrame30;
    EXPECT_GT(Peak(from, from + 45 * kFrame30), Peak(0, kSecond) + 1000) << "the two together are louder";
    Call("audio_stop_sync_group", {0});
    EXPECT_EQ(Real("audio_sync_group_is_playing", {0}), 0);
    RunFrames(3);
    int stopped = (int)SoundOutput_RecordedFrames();
    RunFrames(3);
    EXPECT_EQ(LastSound(stopped, stopped + 3 * kFrame30), -1);
    // Another format is left out of the mix, and said so when the group goes.
    EXPECT_EQ(Real("audio_play_in_sync_group", {0, k22k}), 2);
    Call("audio_start_sync_group", {0});
    RunFrames(3);
    std::string out = Call("audio_destroy_sync_group", {0});
    EXPECT_NE(out.find("Sync group 0: sound 2 (1 channels, 22050 Hz) differs from the group (2 channels, 44100 Hz); "
                       "it is left out"),
              std::string::npos)
        << out;
}

// A sound that a sync group plays is taken out of it before its bytes are
// freed: a stream destroyed, a group unloaded. (The sanitizer sees any read
// of freed memory.)
TEST_F(AudioOggTest, FreeingASoundTakesItOutOfItsSyncGroups)
{
    VMValue r{};
    std::vector<VMValue> args{TextValue("second.ogg")};
    r = Builtin_Call("audio_create_stream", std::move(args));
    Real("audio_create_sync_group", {1});
    EXPECT_EQ(Real("audio_play_in_sync_group", {0, 300000}), 0);
    EXPECT_EQ(Real("audio_play_in_sync_group", {0, kMem}), 1);
    Call("audio_start_sync_group", {0});
    RunFrames(20);
    EXPECT_EQ(Real("audio_destroy_stream", {300000}), 1);
    RunFrames(20);
    EXPECT_GT(Peak(25 * kFrame30, 40 * kFrame30), 1000) << "the other sound plays on";
    EXPECT_EQ(Real("audio_sync_group_is_playing", {0}), 1);
}

// The views set the whole overlay word: any other overlay goes off.
TEST_F(AudioOggTest, TheDebugViewsSetTheOverlayWord)
{
    GR_Debug_SetFlags(DF_MenuOpen | DF_FrameRate);
    Call("audio_debug", {1});
    EXPECT_EQ(GR_Debug_GetFlags(), (u32)DF_AudioSources);
    Real("audio_create_sync_group", {1});
    Call("audio_sync_group_debug", {0});
    EXPECT_EQ(GR_Debug_GetFlags(), (u32)DF_AudioSync);
    EXPECT_EQ(g_Ogg.debugSyncGroup, 0);
    Call("audio_sync_group_debug", {-1});
    EXPECT_EQ(GR_Debug_GetFlags(), 0u);
    Call("audio_debug", {0});
    EXPECT_EQ(GR_Debug_GetFlags(), 0u);
}

// Lines collected off the main thread keep their level when it prints them:
// a loader's chatter is an engine line, its failures and a stream worker's
// messages are warnings, and the mark that says so is not printed.
TEST(AudioThreadLog, CollectedLinesKeepTheirLevel)
{
    std::string loader;
    std::thread([&loader] {
        Audio_SetThreadLog(&loader);
        Audio_Log("Decoding ogg snd_x ...\n");
        Audio_Warn("Error %d opening ogg stream for %s\n", -132, "snd_x");
        Audio_SetThreadLog(nullptr);
    }).join();
    Mutex mutex("messages");
    OggMessages worker;
    worker.mutex = &mutex;
    worker.Add("ov_read error: %d\n", -3);
    std::string workerText = worker.Take();

    struct Case {
        ConsoleLog log;
        const char* loaderShown;
        const char* workerShown;
    } cases[] = {
        {ConsoleLog::All, "Decoding ogg snd_x ...\nError -132 opening ogg stream for snd_x\n",
         "(0): ov_read error: -3\n"},
        {ConsoleLog::Normal, "Error -132 opening ogg stream for snd_x\n", "(0): ov_read error: -3\n"},
        {ConsoleLog::Game, "", ""},
    };
    for (const Case& c : cases) {
        Console_ShowLog(c.log);
        std::string lines = loader, text = workerText;
        EXPECT_EQ(VMHarness::CaptureConsole([&] { Audio_PrintLines(&lines, ""); }), c.loaderShown) << (int)c.log;
        EXPECT_EQ(VMHarness::CaptureConsole([&] { Audio_PrintLines(&text, "(0): "); }), c.workerShown) << (int)c.log;
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(text.empty());
    }
    Console_ShowLog(ConsoleLog::All);
}

}  // namespace
}  // namespace soundtest
