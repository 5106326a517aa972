// Gains, fades, pitches, lengths and track positions of sounds and voices,
// read back and heard.
#include <AL/al.h>

#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

class EngineGainTest : public AudioTest {
protected:
    // The sounds of the game's manifest.
    static constexpr int kTone = 0, kOther = 1, kSecond = 2;

    void SetUp() override
    {
        AudioTest::SetUp();
        LoadGame(R"({"tone": {"file": "tone.wav"}, "other": {"file": "tone.wav"},
                     "second": {"file": "second.wav"}})");
    }
};

// A fade lasts its milliseconds in whole frames of the room speed (30 frames
// a second without a room, at least one frame) and adds the same f32 step
// every tick, kept within 0..1; its last tick lands on the target.
TEST_F(EngineGainTest, FadesCountFramesOfTheRoomSpeed)
{
    struct Case {
        int speed, milliseconds, frames;
    } cases[] = {{60, 1000, 62}, {30, 1000, 30}, {0, 1000, 30}, {30, 1, 1}, {30, -500, 1}};
    for (const Case& c : cases) {
        TestRoomSpeed() = c.speed;
        Audio_SoundGain(kTone, 1, 0);
        Call("audio_sound_gain", {kTone, 0, (double)c.milliseconds});
        EXPECT_EQ(Audio_GetSound(kTone)->fadeFrames, c.frames) << c.speed << " " << c.milliseconds;
        EXPECT_EQ(Audio_GetSound(kTone)->fadeStep, -1.0f / (float)c.frames);
    }

    TestRoomSpeed() = 60;
    Audio_SoundGain(kTone, 1, 0);
    int i = Play(kOther, 0, true);
    Audio_SoundGain(kTone, 0, 1000);
    Audio_SoundGain(i, 0.5f, 1000);
    float expected = 1.0f, step = -1.0f / 62, voiceExpected = 1.0f, voiceStep = -0.5f / 62;
    for (int frame = 1; frame <= 64; ++frame) {
        RunFrames(1);
        if (frame < 62) {
            expected = std::max(0.0f, expected + step);
            voiceExpected += voiceStep;
        } else {
            expected = 0.0f;
            voiceExpected = 0.5f;
        }
        ASSERT_EQ(Real("audio_sound_get_gain", {kTone}), (double)expected) << frame;
        ASSERT_EQ(Real("audio_sound_get_gain", {(double)i}), (double)voiceExpected) << frame;
    }
    float stepsAlone = 1.0f;
    for (int k = 0; k < 62; ++k) stepsAlone += step;
    EXPECT_GT(stepsAlone, 0.0f);  // what the steps alone would leave

    // Set at once: not clamped, and a running fade stops.
    Call("audio_sound_gain", {kTone, 2, 0});
    EXPECT_EQ(Real("audio_sound_get_gain", {kTone}), 2);
    Audio_SoundGain(kOther, 0.25f, 0);
    Audio_SoundGain(kOther, 2.0f, 100);  // 6 frames towards 2, stopping at 1
    RunFrames(2);
    Audio_SoundGain(kOther, 0.75f, 0);
    RunFrames(3);
    EXPECT_EQ(Audio_SoundGetGain(kOther), 0.75f);
    Audio_SoundGain(kOther, 2.0f, 100);
    RunFrames(10);
    EXPECT_EQ(Audio_SoundGetGain(kOther), 1.0f);
    EXPECT_EQ(Real("audio_sound_get_gain", {12345}), 0);
    EXPECT_EQ(Real("audio_sound_get_gain", {499999}), 0);
}

// What is heard is sound gain x instance gain x emitter gain, under the
// master gain; a fade-out is heard going down.
TEST_F(EngineGainTest, WhatIsHeardIsTheProductOfTheGains)
{
    int e = Audio_CreateEmitter();
    Audio_SoundGain(kTone, 0.5f, 0);
    Play(kTone);  // 0.5
    RunFrames(5);
    int i = Play(kTone);  // 0.5 x 0.5
    Audio_SoundGain(i, 0.5f, 0);
    RunFrames(5);
    Audio_EmitterGain(e, 0.5);
    Audio_PlaySound(e, kOther, 0, 0);  // 1 x 1 x 0.5
    RunFrames(5);
    Audio_SetMasterGain(0, 0.5);
    Play(kOther);  // 0.5 under the master gain
    RunFrames(5);
    const double scales[] = {0.5, 0.25, 0.5, 0.5};
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(ToneDifference(5 * k * kFrame30, scales[k]), 30) << "play " << k;
}

// Pitches clamp to 0.0039..256; a pitch of 2 plays the sound in half the
// time; a new instance reports its sound's pitch, not an earlier one's.
TEST_F(EngineGainTest, Pitch)
{
    int i = Play(kTone, 0, true);
    struct Case {
        double set;
        float read;
    } cases[] = {{1000, 256.0f}, {0, 0.0039f}, {-3, 0.0039f}, {std::nan(""), 0.0039f}, {1.5, 1.5f}};
    for (const Case& c : cases) {
        Call("audio_sound_pitch", {(double)i, c.set});
        EXPECT_EQ(Real("audio_sound_get_pitch", {(double)i}), (double)c.read) << c.set;
        Call("audio_sound_pitch", {kOther, c.set});
        EXPECT_EQ(Real("audio_sound_get_pitch", {kOther}), (double)c.read) << c.set;
    }
    float pitch = 0;
    alGetSourcef(Audio_VoiceSource(g_Audio.voices[0].get()), AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 1.5f);
    EXPECT_EQ(Audio_GetSound(kTone)->pitch, 1.0f);
    Audio_StopSound(i);
    RunFrames(1);
    int j = Play(kTone);  // the same voice
    EXPECT_EQ(g_Audio.voices[0]->instanceId, j);
    EXPECT_EQ(Real("audio_sound_get_pitch", {(double)j}), 1);
    Audio_StopAll(true);
    EXPECT_EQ(Real("audio_sound_get_pitch", {(double)j}), 1);
    EXPECT_EQ(Real("audio_sound_get_pitch", {12345}), 1);

    // Heard: the same tone at pitch 2 lasts half as long.
    Audio_SoundPitch(kTone, 2);
    int start = (int)SoundOutput_RecordedFrames();
    Play(kTone);
    RunFrames(5);
    int first = FirstSound(start, start + 5 * kFrame30), last = LastSound(start, start + 5 * kFrame30);
    EXPECT_EQ(first, start);
    EXPECT_NEAR(last - first, kToneFrames / 2, 32);
}

// A length is computed from the buffer once and kept; an instance has its
// sound's; an id that names nothing has -1.
TEST_F(EngineGainTest, Length)
{
    EXPECT_EQ(Real("audio_sound_length", {kSecond}), 1);
    EXPECT_EQ(Audio_GetSound(kSecond)->length, 1.0f);
    EXPECT_FLOAT_EQ((float)Real("audio_sound_length", {kTone}), 0.1f);
    Audio_GetSound(kSecond)->length = 2.5f;
    EXPECT_EQ(Real("audio_sound_length", {kSecond}), 2.5);
    int i = Play(kOther);
    EXPECT_FLOAT_EQ((float)Real("audio_sound_length", {(double)i}), 0.1f);
    for (double id : {12345.0, -1.0, 400000.0, 499999.0}) EXPECT_EQ(Real("audio_sound_length", {id}), -1) << id;
    Audio_FreeSoundBuffer(Audio_GetSound(kTone));
    Audio_GetSound(kTone)->length = -1;
    EXPECT_EQ(Real("audio_sound_length", {kTone}), -1);
}

// A sound's track position is where its next voices start (within its
// length); an instance's is where it plays.
TEST_F(EngineGainTest, TrackPositions)
{
    Call("audio_sound_set_track_position", {kSecond, 0.5});
    EXPECT_EQ(Real("audio_sound_get_track_position", {kSecond}), 0.5);
    for (double beyond : {1.0, 3.0}) {
        Call("audio_sound_set_track_position", {kSecond, beyond});
        EXPECT_EQ(Real("audio_sound_get_track_position", {kSecond}), 0.5);
    }
    Call("audio_sound_set_track_position", {kSecond, -2});
    EXPECT_EQ(Real("audio_sound_get_track_position", {kSecond}), 0);
    Call("audio_sound_set_track_position", {kSecond, 0.5});
    int i = Play(kSecond);
    RunFrames(3);
    EXPECT_NEAR(Real("audio_sound_get_track_position", {(double)i}), 0.5 + 3.0 / 30, 0.002);
    Call("audio_sound_set_track_position", {(double)i, 0.25});
    EXPECT_NEAR(Real("audio_sound_get_track_position", {(double)i}), 0.25, 0.002);
    // Heard from half way: the tone's sample 22050 first (OpenAL fades a
    // source started at an offset in over its first frame).
    EXPECT_NE(FirstSound(0, 100, 0), -1);
    for (int f = kFrame30; f < kFrame30 + 100; ++f) ASSERT_NEAR(At(f, 0), ToneLeft(22050 + f), 2) << f;
    EXPECT_EQ(Call("audio_sound_set_track_position", {200000, 1}),
              "Error: audio_sound_set_track_position not supported on sound queues.\n");
}

}  // namespace
}  // namespace soundtest
