// The sound output: the recording's header and its frame clock, silence
// without a device, every source on the context mixed into it, and the
// discarded output made at its first use.
#include <AL/al.h>
#include <AL/alc.h>

#include "unit/sound/SoundTest.h"

namespace soundtest {
namespace {

u32 Word(const std::string& bytes, size_t at)
{
    return (u32)(u8)bytes[at] | ((u32)(u8)bytes[at + 1] << 8) | ((u32)(u8)bytes[at + 2] << 16) |
           ((u32)(u8)bytes[at + 3] << 24);
}

using SoundOutputTest = SoundTest;

// With no device (sound disabled), each frame adds its span of silence, and
// the header is right after every frame: sample frames per frame follow the
// frame rate, with the remainders carried so a second is 44100 at any rate.
TEST_F(SoundOutputTest, SilenceInStepWithTheFramesAndAHeaderAlwaysRight)
{
    Sound_ChooseBackend(false, true);
    InitHardware();
    EXPECT_EQ(SoundOutput_Kind(), SoundOutputKind::None);
    struct Case {
        int speed;
        int frames;
        long long added;
    } cases[] = {{30, 1, 1470}, {60, 2, 1470}, {7, 7, 44100}, {13, 13, 44100}, {1000, 1000, 44100}, {0, 1, 44100}};
    long long total = 0;
    for (const Case& c : cases) {
        for (int i = 0; i < c.frames; ++i) SoundOutput_EndFrame(c.speed);
        total += c.added;
        ASSERT_EQ(SoundOutput_RecordedFrames(), total) << "speed " << c.speed;
        std::string bytes = ReadRaw(recording);
        ASSERT_EQ(bytes.size(), 44 + 4 * (size_t)total);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(Word(bytes, 4), 36 + 4 * (u32)total);
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Word(bytes, 16), 16u);
        EXPECT_EQ(Word(bytes, 20), 1u | (2u << 16));  // PCM, stereo
        EXPECT_EQ(Word(bytes, 24), 44100u);
        EXPECT_EQ(Word(bytes, 28), 176400u);
        EXPECT_EQ(Word(bytes, 32), 4u | (16u << 16));  // 4 bytes a frame, 16 bits
        EXPECT_EQ(bytes.substr(36, 4), "data");
        EXPECT_EQ(Word(bytes, 40), 4 * (u32)total);
    }
    EXPECT_EQ(Peak(0, (int)total), 0);
}

TEST_F(SoundOutputTest, ARecordingThatCannotBeCreatedSaysWhy)
{
    std::string error;
    EXPECT_FALSE(SoundOutput_RecordTo((root + "/missing/out.wav").c_str(), &error));
    EXPECT_NE(error.find("missing/out.wav"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Any source made on the context is recorded (the audio engine's voices
// among them), from the frame it starts in, sample for sample.
TEST_F(SoundOutputTest, EverySourceOnTheContextIsRecorded)
{
    InitHardware();
    ASSERT_EQ(SoundOutput_Kind(), SoundOutputKind::Loopback);
    std::vector<s16> pcm;
    for (int i = 0; i < kToneFrames; ++i) {
        pcm.push_back((s16)ToneLeft(i));
        pcm.push_back((s16)ToneRight(i));
    }
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), (ALsizei)(pcm.size() * 2), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    RunFrames(1);
    alSourcePlay(source);
    RunFrames(4);
    EXPECT_LE(Peak(0, kFrame30), 1);  // dither at most before it starts
    EXPECT_LE(ToneDifference(kFrame30, 1.0), 2);
    EXPECT_LE(Peak(kFrame30 + kToneFrames, 5 * kFrame30), 1);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}

// With no device and nothing recorded, the loopback device whose output is
// discarded is made when the first thing needs its context: never for a game
// without sounds; at start-up for the audio engine's sources; at the first
// sound loaded for the older layer, which then plays as ever.
TEST_F(SoundOutputTest, TheDiscardedOutputWaitsForItsFirstUse)
{
    for (bool engine : {false, true}) {
        Sound_Reset();  // no recording
        Sound_ChooseBackend(engine, false);
        std::string console = InitHardware();
        if (SoundOutput_Kind() == SoundOutputKind::Device) GTEST_SKIP() << "this machine has a sound device";
        EXPECT_NE(console.find("No sound output device: sound is mixed in step with the frames and not heard\n"),
                  std::string::npos)
            << console;
        if (engine) {
            EXPECT_EQ(SoundOutput_Kind(), SoundOutputKind::Loopback);
            EXPECT_NE(alcGetCurrentContext(), nullptr);
            continue;
        }
        EXPECT_EQ(SoundOutput_Kind(), SoundOutputKind::None);
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        std::string frames = VMHarness::CaptureConsole([this] { RunFrames(3); });
        EXPECT_EQ(frames, "");
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        SoundSample* sample = Hardware().Load(Tone().data(), (int)Tone().size());
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(SoundOutput_Kind(), SoundOutputKind::Loopback);
        EXPECT_NE(alcGetCurrentContext(), nullptr);
        Hardware().Play(sample, false);
        EXPECT_TRUE(Hardware().Playing(sample));
        RunFrames(4);  // 0.13 s: the 0.1 s tone is over
        EXPECT_FALSE(Hardware().Playing(sample));
    }
}

// The default device looked for ahead (at start, before the GL driver) gives
// the same console lines and the same output as looking for it where the
// hardware opens, and nothing is said ahead; a look ahead never used is let
// go with the output, and the next open looks again.
TEST_F(SoundOutputTest, TheDeviceLookedForAheadSaysWhatTheSearchSaidWhereItWouldHave)
{
    Sound_Reset();  // no recording
    Sound_ChooseBackend(false, false);
    const std::string searched = InitHardware();
    const SoundOutputKind kind = SoundOutput_Kind();

    Sound_Reset();
    EXPECT_EQ(VMHarness::CaptureConsole([] { SoundOutput_LookAhead(); }), "");
    Sound_ChooseBackend(false, false);
    EXPECT_EQ(InitHardware(), searched);
    EXPECT_EQ(SoundOutput_Kind(), kind);

    Sound_Reset();
    SoundOutput_LookAhead();
    Sound_Reset();
    Sound_ChooseBackend(false, false);
    EXPECT_EQ(InitHardware(), searched);
    EXPECT_EQ(SoundOutput_Kind(), kind);
}

}  // namespace
}  // namespace soundtest
