// Voices: instance ids, finding a voice (reuse, growth, stealing by
// priority), the two-stage stop, pause and resume, the pool's rebuild, and
// suspension across an interruption, heard through the recording.
#include <climits>

#include "Runner/Tarnwick.h"
#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

class EngineVoiceTest : public AudioTest {
protected:
    // The sounds of the game's manifest.
    static constexpr int kTone = 0, kOther = 1;

    void SetUp() override
    {
        AudioTest::SetUp();
        LoadGame(R"({"tone": {"file": "tone.wav"}, "other": {"file": "tone.wav"}})");
    }
    CAudioVoice* Voice(size_t k) { return g_Audio.voices[k].get(); }
};

// Ids come from one counter that only grows, and only for plays that get a
// voice; a missing sound is logged and answers 0.
TEST_F(EngineVoiceTest, InstanceIdsAndMissingSounds)
{
    EXPECT_EQ(Play(kTone), 400001);
    EXPECT_EQ(Play(kTone), 400002);
    EXPECT_EQ(Call("audio_play_sound", {57, 0, 0}), "Error: no sound exists for soundid 57\n");
    EXPECT_EQ(Play(57), 0);
    EXPECT_EQ(Real("audio_play_sound_at", {57, 0, 0, 0, 100, 1000, 1, 0, 0}), 0);
    EXPECT_EQ(Play(kOther), 400003);
    EXPECT_EQ(g_Audio.voices.size(), 3u);
    EXPECT_EQ(Voice(2)->soundId, kOther);
    EXPECT_EQ(Voice(2)->sourceIndex, 2);
    // The counter starts again when it reaches the largest id.
    g_Audio.nextInstanceId = INT_MAX;
    EXPECT_EQ(Play(kTone), INT_MAX);
    EXPECT_EQ(Play(kTone), kAudioFirstInstanceId);
    EXPECT_EQ(Real("audio_is_playing", {-1e10}), 0);
    EXPECT_EQ(Real("audio_get_type", {1e10}), -1);
}

// A voice whose sound has ended is taken again before the table grows.
TEST_F(EngineVoiceTest, FinishedVoicesAreReclaimed)
{
    int a = Play(kTone), b = Play(kOther, 0, true);
    RunFrames(5);  // the tone lasts 3.3 frames; the other loops
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_TRUE(Voice(0)->active);  // ended on its own, not reclaimed yet
    int c = Play(kOther);
    EXPECT_EQ(g_Audio.voices.size(), 2u);
    EXPECT_EQ(Voice(0)->instanceId, c);
    EXPECT_TRUE(Audio_IsPlaying(b));
    EXPECT_TRUE(Audio_IsPlaying(c));
}

// Pool of two: a request finds no voice unless its priority is above a
// playing voice's; the lowest loses, the first among equals; a fading-out
// voice goes first; a plain sound never takes a stream voice.
TEST_F(EngineVoiceTest, StealingByPriority)
{
    EXPECT_EQ(Call("audio_channel_num", {2}), "Audio setting channel count to 2\n");
    EXPECT_EQ(Call("audio_channel_num", {2}), "");
    EXPECT_EQ(Call("audio_channel_num", {1}), "");  // at least 2
    int a = Play(kTone, 5, true), b = Play(kTone, 5, true);
    EXPECT_EQ(Play(kTone, 5, true), -1);
    EXPECT_EQ(Play(kTone, 6, true), 400003);
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_TRUE(Audio_IsPlaying(b));
    EXPECT_EQ(Voice(0)->instanceId, 400003);

    Audio_StopSound(b);  // fading out: priority -1e9
    EXPECT_EQ(Play(kOther, -5, true), 400004);
    EXPECT_EQ(Voice(1)->instanceId, 400004);

    Voice(0)->streamVoice = true;  // as if a stream played there
    Voice(0)->priority = 0;
    Voice(1)->priority = 3;
    EXPECT_EQ(Play(kTone, 10, true), 400005);
    EXPECT_EQ(Voice(1)->instanceId, 400005);
    Voice(0)->streamVoice = false;
}

// The two-stage stop: the instance is gone at once and silent from the call;
// its sound still plays until the next tick stops the source. Stopping a
// sound id stops each of its voices.
TEST_F(EngineVoiceTest, TwoStageStop)
{
    int i = Play(kTone, 0, true);
    int j = Play(kOther, 0, true), k = Play(kOther, 0, true);
    RunFrames(3);
    Call("audio_stop_sound", {(double)i});
    EXPECT_EQ(Real("audio_is_playing", {(double)i}), 0);
    EXPECT_EQ(Real("audio_is_playing", {kTone}), 1);
    EXPECT_EQ(Voice(0)->stopCounter, kVoiceFadingOut);
    EXPECT_EQ(Voice(0)->gain, 0.0f);
    Audio_StopSound(i);  // the instance is gone: nothing more
    EXPECT_EQ(Voice(0)->stopCounter, kVoiceFadingOut);
    Call("audio_stop_sound", {kOther});
    EXPECT_FALSE(Audio_IsPlaying(j));
    EXPECT_FALSE(Audio_IsPlaying(k));
    RunFrames(1);
    EXPECT_EQ(Real("audio_is_playing", {kTone}), 0);
    EXPECT_EQ(Real("audio_is_playing", {kOther}), 0);
    for (size_t v = 0; v < 3; ++v) {
        EXPECT_FALSE(Voice(v)->active) << v;
        EXPECT_EQ(Voice(v)->stopCounter, kVoicePlaying) << v;
    }
    RunFrames(2);
    EXPECT_GT(Peak(2 * kFrame30, 3 * kFrame30), 1000);
    EXPECT_LE(Peak(3 * kFrame30, 6 * kFrame30), 2);
}

// audio_stop_all fades every voice; the game's end stops them at once.
TEST_F(EngineVoiceTest, StopAll)
{
    Play(kTone, 0, true);
    Play(kOther, 0, true);
    Call("audio_stop_all", {});
    EXPECT_EQ(Voice(0)->stopCounter, kVoiceFadingOut);
    EXPECT_EQ(Voice(1)->stopCounter, kVoiceFadingOut);
    EXPECT_TRUE(Audio_IsPlaying(kTone));
    Play(kTone, 0, true);
    Audio_StopAll(true);
    for (auto& v : g_Audio.voices) EXPECT_FALSE(v->active);
    EXPECT_FALSE(Audio_IsPlaying(kTone));
}

// A paused voice is playing and paused; ten frames of pause are ten silent
// frames, and the sound plays out after resuming.
TEST_F(EngineVoiceTest, PauseAndResume)
{
    int i = Play(kTone);
    RunFrames(1);
    Call("audio_pause_sound", {(double)i});
    for (double id : {(double)i, (double)kTone}) {
        EXPECT_EQ(Real("audio_is_playing", {id}), 1) << id;
        EXPECT_EQ(Real("audio_is_paused", {id}), 1) << id;
    }
    RunFrames(10);
    Call("audio_resume_sound", {kTone});
    EXPECT_EQ(Real("audio_is_paused", {(double)i}), 0);
    RunFrames(5);
    EXPECT_EQ(Real("audio_is_playing", {(double)i}), 0);
    int paused = 11 * kFrame30;
    EXPECT_LE(Peak(kFrame30 + 64, paused), 2);
    // The rest of the tone, where it left off.
    int first = FirstSound(paused, 16 * kFrame30), last = LastSound(paused, 16 * kFrame30);
    EXPECT_NEAR(first, paused, 64);
    EXPECT_NEAR(last - first, kToneFrames - kFrame30, 64);
}

// The pool rebuilt for another count stops every voice and forgets them: an
// emitter keeps none of the deleted voices, and the next tick runs clean.
TEST_F(EngineVoiceTest, RebuildingThePool)
{
    int e = Audio_CreateEmitter();
    Audio_PlaySound(e, kTone, 1, 0);
    Play(kOther, 0, true);
    Audio_SetChannelCount(4);
    EXPECT_TRUE(g_Audio.voices.empty());
    EXPECT_EQ(g_Audio.sources.size(), 4u);
    EXPECT_TRUE(g_Audio.emitters[(size_t)e]->voices.empty());
    EXPECT_FALSE(Audio_IsPlaying(kTone));
    RunFrames(1);
    EXPECT_EQ(Play(kTone), 400003);
}

// A count beyond what the device can make gives the pool the sources it
// made, and sound still plays.
TEST_F(EngineVoiceTest, AChannelCountTheDeviceCannotGive)
{
    std::string log = Call("audio_channel_num", {100000});
    EXPECT_NE(log.find("Audio setting channel count to 100000\nError creating audio sources "), std::string::npos)
        << log;
    EXPECT_GT(g_Audio.maxVoices, 2);
    EXPECT_LT(g_Audio.maxVoices, 100000);
    EXPECT_EQ(g_Audio.maxVoices, (int)g_Audio.sources.size());
    int i = Play(kTone);
    EXPECT_TRUE(Audio_IsPlaying(i));
    EXPECT_EQ(Call("audio_channel_num", {100000}), "");
}

// An interruption pauses every voice and suspends the engine: no fade moves,
// no stop completes; its end resumes every paused voice, also those game
// code had paused.
TEST_F(EngineVoiceTest, AnInterruptionSuspendsTheEngine)
{
    int a = Play(kTone, 0, true), b = Play(kOther, 0, true), c = Play(kOther, 0, true);
    Audio_PauseSound(b);
    Audio_SoundGain(kTone, 0, 1000);  // 30 frames at room speed 30
    RunFrames(3);
    float gain = Audio_SoundGetGain(kTone);
    EXPECT_NEAR(gain, 0.9f, 1e-5);
    std::string log = VMHarness::CaptureConsole([] { Runner_PauseAudio(true); });
    EXPECT_EQ(log, "Suspending Audio...\nAudio Suspended\n");
    EXPECT_TRUE(Audio_IsSuspended());
    Audio_StopSound(c);
    RunFrames(5);
    EXPECT_EQ(Audio_SoundGetGain(kTone), gain);
    EXPECT_EQ(Voice(2)->stopCounter, kVoiceFadingOut);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_LE(Peak(3 * kFrame30 + 64, 8 * kFrame30), 2);

    Runner_ResumeAudio();
    EXPECT_FALSE(Audio_IsSuspended());
    EXPECT_FALSE(Audio_IsPaused(a));
    EXPECT_FALSE(Audio_IsPaused(b));
    RunFrames(1);
    EXPECT_LT(Audio_SoundGetGain(kTone), gain);
    EXPECT_FALSE(Voice(2)->active);
    EXPECT_TRUE(Audio_IsPlaying(a));
    EXPECT_TRUE(Audio_IsPlaying(b));
}

}  // namespace
}  // namespace soundtest
