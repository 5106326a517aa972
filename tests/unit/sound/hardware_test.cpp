// The sound hardware: four sources per sample, fades counted in room frames,
// the master volume, loading errors, and the states without sound.
#include <AL/al.h>

#include "unit/sound/SoundTest.h"

namespace soundtest {
namespace {

class SoundHardwareTest : public SoundTest {
protected:
    SoundSample* LoadTone()
    {
        SoundSample* s = Hardware().Load(Tone().data(), (int)Tone().size());
        EXPECT_NE(s, nullptr);
        return s;
    }
    static int Offset(u32 source)
    {
        ALint offset = -1;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        return offset;
    }
};

// Plays take the sources in turn; the fifth restarts the first while the
// others play on.
TEST_F(SoundHardwareTest, TheFifthPlayRestartsTheOldestSource)
{
    InitHardware();
    SoundSample* s = LoadTone();
    ASSERT_NE(s, nullptr);
    for (int play = 0; play < 4; ++play) {
        EXPECT_EQ(s->nextSource, play);
        Hardware().Play(s, true);
        RunFrames(1);
    }
    EXPECT_EQ(s->nextSource, 0);
    EXPECT_EQ(Offset(s->sources[0]), (4 * kFrame30) % kToneFrames);
    Hardware().Play(s, true);
    EXPECT_EQ(Offset(s->sources[0]), 0);
    EXPECT_EQ(Offset(s->sources[1]), (3 * kFrame30) % kToneFrames);
    EXPECT_TRUE(Hardware().Playing(s));
    Hardware().Stop(s);
    EXPECT_FALSE(Hardware().Playing(s));
}

// Fades last time / (1000 / speed) frames, at least one, 30 frames a second
// without a room; a sample fade is clamped to 0..1 at every step, the music
// fade is not.
TEST_F(SoundHardwareTest, FadesAreCountedInRoomFrames)
{
    InitHardware();
    struct Case {
        int speed, milliseconds, frames;
    } cases[] = {{30, 1000, 30}, {30, 0, 1}, {30, 20, 1}, {60, 1000, 62}, {0, 1000, 30}, {1000, 10, 10}, {30, -5, 1}};
    for (const Case& c : cases) {
        TestRoomSpeed() = c.speed;
        EXPECT_EQ(Sound_FadeFrames(c.milliseconds), c.frames) << c.speed << " " << c.milliseconds;
    }
    TestRoomSpeed() = 30;
    SoundSample* s = LoadTone();
    ASSERT_NE(s, nullptr);
    Hardware().SetVolume(s, 2.0f, 100);  // 3 steps of 1/3
    Hardware().SetMusicVolume(2.5f, 100);
    Hardware().SetMasterVolume(0.5f);
    RunFrames(1);
    EXPECT_FLOAT_EQ(s->volume, 1.0f);
    EXPECT_FLOAT_EQ(Hardware().MusicFadeVolume(), 1.5f);
    RunFrames(2);
    EXPECT_EQ(s->fadeFrames, 0);
    EXPECT_FLOAT_EQ(s->volume, 1.0f);
    EXPECT_FLOAT_EQ(Hardware().MusicFadeVolume(), 2.5f);

    Hardware().SetVolume(s, 0.0f, 0);  // done at the next tick
    RunFrames(1);
    EXPECT_FLOAT_EQ(s->volume, 0.0f);
    EXPECT_EQ(s->fadeFrames, 0);
}

// A play's gain is the sample's volume times the master volume; a playing
// source takes a new master volume at its next fade step.
TEST_F(SoundHardwareTest, PlaysAreHeardAtVolumeTimesMasterVolume)
{
    InitHardware();
    SoundSample* s = LoadTone();
    ASSERT_NE(s, nullptr);
    Hardware().SetMasterVolume(0.5f);
    Hardware().Play(s, false);
    RunFrames(4);
    EXPECT_LE(ToneDifference(0, 0.5), 2);
    EXPECT_LE(Peak(kToneFrames, 4 * kFrame30), 1);
}

// Bytes that are no sound file give no sample and say why; without sound
// (disabled, or another application's audio playing at start-up) nothing
// loads and no output opens.
TEST_F(SoundHardwareTest, LoadingFailsWithoutSoundOrGoodBytes)
{
    InitHardware();
    const u8 junk[] = "not a sound file at all";
    std::string log = VMHarness::CaptureConsole([&] { EXPECT_EQ(Hardware().Load(junk, sizeof junk), nullptr); });
    EXPECT_NE(log.find("ALUT error on load "), std::string::npos) << log;

    Sound_Reset();
    HostAudioSession_SetOtherAudioPlaying(true);
    InitHardware();
    EXPECT_TRUE(Hardware().OtherAudioPlaying());
    EXPECT_EQ(SoundOutput_Kind(), SoundOutputKind::None);
    EXPECT_EQ(Hardware().Load(Tone().data(), (int)Tone().size()), nullptr);
    Hardware().Play(nullptr, false);
    EXPECT_FALSE(Hardware().Playing(nullptr));

    Sound_Reset();
    HostAudioSession_SetOtherAudioPlaying(false);
    Sound_ChooseBackend(false, true);
    InitHardware();
    EXPECT_EQ(SoundOutput_Kind(), SoundOutputKind::None);
    EXPECT_EQ(Hardware().Load(Tone().data(), (int)Tone().size()), nullptr);
}

}  // namespace
}  // namespace soundtest
