// Sounds made at run time: buffer sounds from game buffers, play queues and
// their Audio Playback events, recording from the simulated capture input
// and its Audio Recording events.
#include <cstdio>

#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Sound/Audio_Stream.h"
#include "host/HostCapture.h"
#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

// The fixture loads a game whose sound 0 is the tone and starts the hardware; teardown clears the
// simulated capture input, then the audio state, and only after that the game buffers.
class AudioBufferTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        LoadGame(R"({"tone": {"file": "tone.wav"}})");
        InitHardware();
    }
    void TearDown() override
    {
        // The simulated capture file is cleared so that no later test records from it.
        HostCapture_SimulateFile(nullptr);
        AudioTest::TearDown();
        Buffer_Reset();
    }

    // A game buffer holding bytes (used size their count).
    int MakeBuffer(const std::vector<u8>& bytes)
    {
        // The buffer is fixed at exactly the byte count, and the bytes are copied in at offset 0,
        // so its used size equals their count.
        int handle = Buffer_Create((int)bytes.size(), eBufferKind_Fixed, 1);
        Buffer_Get(handle)->CopyMemory(bytes.data(), (int)bytes.size(), 0, (int)bytes.size(), 0, false, false, false);
        return handle;
    }
    // The samples of a WAV file image (after its 44-byte header).
    static std::vector<u8> Samples(const std::vector<u8>& wav) { return {wav.begin() + 44, wav.end()}; }

    // This is the number of buffer sounds and queued pieces holding the buffer; while it is above
    // 0 the buffer cannot be deleted.
    int Uses(int buffer) { return Buffer_Get(buffer)->InUseCount(); }
};

TEST_F(AudioBufferTest, BufferSoundsTakeTheirBytesFromAGameBuffer)
{
    // One second of 16-bit stereo at 44100 Hz: 44100 * 2 channels * 2 bytes = 176400 bytes.
    int buffer = MakeBuffer(Samples(OneSecond()));  // 176400 bytes
    ASSERT_EQ(Buffer_Get(buffer)->UsedSize(), 176400);
    // The arguments are buffer, format, rate, offset, length and channels, and ids start at
    // 100000. The 176400 bytes last 1 s at 4 bytes a frame, and 4 s at 1 byte a frame.
    EXPECT_EQ(Real("audio_create_buffer_sound", {(double)buffer, 4, 44100, 0, 0, 1}), 100000);
    EXPECT_EQ(Real("audio_create_buffer_sound", {(double)buffer, 1, 44100, 0, 0, 0}), 100001);
    // With 1 byte a frame, 88200 bytes at the stored rate of 1000 last 88.2 s.
    EXPECT_EQ(Real("audio_create_buffer_sound", {(double)buffer, 1, 500, 0, 88200, 0}), 100002);
    EXPECT_EQ(Real("audio_sound_length", {100000}), 1);
    EXPECT_EQ(Real("audio_sound_length", {100001}), 4);
    EXPECT_FLOAT_EQ((float)Real("audio_sound_length", {100002}), 88.2f) << "a rate of 500 is stored as 1000";
    // The rate is stored as 48000, so 96000 bytes of 1-byte frames last 2 s. This sound takes the
    // next id, 100003.
    EXPECT_FLOAT_EQ((float)Real("audio_sound_length", {(double)Real("audio_create_buffer_sound",
                                                                        {(double)buffer, 1, 96000, 0, 96000, 0})}),
                    2.0f)
        << "a rate of 96000 is stored as 48000";
    EXPECT_EQ(Real("audio_free_buffer_sound", {100003}), 1);
    // The freed id 100003 is reused. With length 0 the sound takes the 176300 bytes after the
    // offset: 176300 / 4 / 44100 s.
    EXPECT_FLOAT_EQ((float)Real("audio_sound_length",
                                {Real("audio_create_buffer_sound", {(double)buffer, 4, 44100, 100, 0, 1})}),
                    (176400 - 100) / 4 / 44100.0f)
        << "length 0: the rest after the offset";
    EXPECT_EQ(Real("audio_free_buffer_sound", {100003}), 1);
    // The three sounds still alive each hold one use of the buffer.
    EXPECT_EQ(Uses(buffer), 3);

    int empty = Buffer_Create(0, eBufferKind_Grow, 1);
    struct Case {
        std::vector<double> args;
        const char* console;
    } refused[] = {
        {{(double)buffer, 2, 44100, 0, 0, 0},
         "ERROR!!! :: audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {{99, 4, 44100, 0, 0, 0}, "audio_create_buffer_sound: Invalid buffer id: 99"},
        {{(double)empty, 4, 44100, 0, 0, 0}, "not queueing data, buffer"},
        {{(double)buffer, 4, 44100, 0, 0, 3},
         "ERROR!!! :: audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {{(double)buffer, 4, 44100, 100, 176301, 0},
         "not enough data in buffer to create sound with offset 100 length 176301"},
        {{(double)buffer, 4, 44100, 0, -4, 0}, "not enough data in buffer to create sound with offset 0 length -4"},
    };
    // Every refused call prints its text and answers -1, and it takes no use of the buffer; the
    // check after the loop confirms that. 100 + 176301 is one byte more than the buffer holds.
    for (const Case& c : refused) {
        VMValue r{};
        std::string out = Call("audio_create_buffer_sound", c.args, &r);
        EXPECT_NE(out.find(c.console), std::string::npos) << out;
        EXPECT_EQ(r.real, -1) << c.console;
    }
    EXPECT_EQ(Uses(buffer), 3);

    // The game buffer stays until its sounds are freed.
    VMValue r{};
    // Deleting is refused while the three sounds still hold the buffer.
    Call("buffer_delete", {(double)buffer}, &r);
    EXPECT_EQ(Error_LastMessage(), "Cannot delete buffer, it's in use");
    ASSERT_NE(Buffer_Get(buffer), nullptr);

    // Heard: the bytes as they were, for one second.
    int voice = Play(100000);
    // 32 frames at 30 a second cover the whole second of sound.
    RunFrames(32);
    // The sound starts on frame 0 with the tone's own samples, and it ends within 40 frames of
    // frame 44099, one second in; after that it no longer plays.
    EXPECT_EQ(FirstSound(0, 2000), 0);
    EXPECT_EQ(At(0, 0), ToneLeft(0));
    EXPECT_EQ(At(22050, 1), ToneRight(22050));
    EXPECT_NEAR(LastSound(0, 32 * kFrame30), 44099, 40);
    EXPECT_EQ(Real("audio_is_playing", {(double)voice}), 0);

    // Each id frees once and answers 0 the second time; with no uses left, buffer_delete now
    // removes the buffer.
    for (int id : {100000, 100001, 100002}) EXPECT_EQ(Real("audio_free_buffer_sound", {(double)id}), 1) << id;
    EXPECT_EQ(Real("audio_free_buffer_sound", {100000}), 0) << "freed already";
    EXPECT_EQ(Uses(buffer), 0);
    Call("buffer_delete", {(double)buffer});
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AudioBufferTest, PlayQueuesPlayTheirBuffersInOrderAndReportEach)
{
    VMValue r{};
    // Creating a queue prints its id, and the first queue gets 200000.
    EXPECT_EQ(Call("audio_create_play_queue", {4, 44100, 1}, &r), "create queue 200000\n");
    EXPECT_EQ(r.real, 200000);
    // Three pieces of 0.1 s each, from three game buffers.
    std::vector<u8> tone = Samples(Tone());
    int b[3] = {MakeBuffer(tone), MakeBuffer(tone), MakeBuffer(tone)};
    // Every piece queued on one queue answers the same voice, the queue's.
    int queueVoice = (int)Real("audio_queue_sound", {200000, (double)b[0], 0, 0});
    EXPECT_GT(queueVoice, kAudioInstanceBase);
    EXPECT_EQ(Real("audio_queue_sound", {200000, (double)b[1], 0, 0}), queueVoice);
    EXPECT_EQ(Real("audio_queue_sound", {200000, (double)b[2], 0, 0}), queueVoice);
    EXPECT_EQ(Uses(b[0]), 1);
    // Queuing alone raises no events; nothing plays until the queue itself is played.
    RunFrames(2);
    EXPECT_TRUE(Events().empty()) << "queuing does not play";

    // Playing the queue gives a new instance after the queue's voice; a second play of the same
    // queue answers -1.
    int played = Play(200000);
    EXPECT_GT(played, queueVoice);
    EXPECT_EQ(Play(200000), -1) << "a queue that plays";
    std::vector<std::string> all;
    // Each piece raises event 74 when it finishes, one per buffer and in queue order, all within
    // 12 frames.
    for (int f = 0; f < 12; ++f) {
        RunFrames(1);
        for (const std::string& e : Events()) all.push_back(e);
    }
    std::vector<std::string> expected;
    for (int buffer : b)
        expected.push_back("74: buffer_id=" + std::to_string(buffer) + " queue_id=200000 queue_shutdown=0");
    EXPECT_EQ(all, expected);
    // Playing started after the two frames run above.
    int start = 2 * kFrame30;
    EXPECT_EQ(FirstSound(start, start + 100), start);
    // Three pieces of kToneFrames frames each end at start + 3 * kToneFrames - 1, give or take 40.
    EXPECT_NEAR(LastSound(start, start + 12 * kFrame30), start + 3 * kToneFrames - 1, 40);
    EXPECT_EQ(At(start + kToneFrames, 0), ToneLeft(0)) << "the pieces follow without a gap";
    // A piece gives back its use of the buffer once it has played.
    for (int buffer : b) EXPECT_EQ(Uses(buffer), 0);

    // Freed with two pieces still queued: two events, shutdown 1.
    EXPECT_EQ(Real("audio_create_play_queue", {4, 44100, 1}), 200001);
    // Two pieces are queued and never played, so freeing the queue raises one event for each, with
    // queue_shutdown=1.
    Real("audio_queue_sound", {200001, (double)b[0], 0, 0});
    Real("audio_queue_sound", {200001, (double)b[1], 0, 0});
    EXPECT_EQ(Real("audio_free_play_queue", {200001}), 1);
    // Raised in one tick, the events come newest first.
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "74: buffer_id=" + std::to_string(b[1]) + " queue_id=200001 queue_shutdown=1",
                            "74: buffer_id=" + std::to_string(b[0]) + " queue_id=200001 queue_shutdown=1"}));
    // A freed queue cannot be freed again, and no buffer-sound slot keeps a piece.
    EXPECT_EQ(Real("audio_free_play_queue", {200001}), 0);
    for (auto& piece : g_Audio.bufferSounds) EXPECT_EQ(piece, nullptr);
}

TEST_F(AudioBufferTest, QueuesRefuseWhatTheyCannotPlay)
{
    // A channel value of 5 and format 2 are refused at creation.
    std::string out = Call("audio_create_play_queue", {4, 44100, 5});
    EXPECT_NE(out.find("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"),
              std::string::npos);
    out = Call("audio_create_play_queue", {2, 44100, 0});
    EXPECT_NE(out.find("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"), std::string::npos);
    int buffer = MakeBuffer(Samples(Tone()));
    VMValue r{};
    // The invalid-queue report uses the name audio_queue_buffer_sound, not the built-in's own
    // name.
    EXPECT_EQ(Call("audio_queue_sound", {200005, (double)buffer, 0, 0}, &r),
              "audio_queue_buffer_sound : Invalid queue id: 200005\n");
    EXPECT_EQ(r.real, -1);

    // With every voice taken at a priority of 10 or more the queue gets no
    // voice: nothing is queued and the piece is freed.
    Call("audio_channel_num", {2});
    // Two looping plays at priority 20 take both voices, so the queue gets none: its piece is
    // dropped and the buffer's use goes back to 0.
    Play(0, 20, true);
    Play(0, 20, true);
    EXPECT_EQ(Real("audio_create_play_queue", {4, 44100, 1}), 200000);
    EXPECT_EQ(Real("audio_queue_sound", {200000, (double)buffer, 0, 0}), -1);
    EXPECT_EQ(Uses(buffer), 0);
}

// A queue whose voice went to another sound after it ran out gets a voice
// of its own again when more is queued.
TEST_F(AudioBufferTest, AQueueWhoseVoiceWasTakenGetsAnother)
{
    // With only two voices, the queue's single 0.1 s piece has finished after 6 frames; Events()
    // discards its event.
    Call("audio_channel_num", {2});
    int buffer = MakeBuffer(Samples(Tone()));
    Real("audio_create_play_queue", {4, 44100, 1});
    Real("audio_queue_sound", {200000, (double)buffer, 0, 0});
    Play(200000);
    RunFrames(6);
    Events();
    // Both voices: the queue's finished one is reclaimed by the second play.
    int a = Play(0, 0, true), b = Play(0, 0, true);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    // Queuing again must find the queue a voice without an OpenAL error, while one of the two
    // plays still sounds.
    std::string out = Call("audio_queue_sound", {200000, (double)buffer, 0, 0});
    EXPECT_EQ(out.find("OpenAL Error"), std::string::npos) << out;
    EXPECT_TRUE(Audio_IsPlaying(a) || Audio_IsPlaying(b));
}

TEST_F(AudioBufferTest, RecordingFromTheSimulatedInputRaisesBlocksOfSamples)
{
    // The input: a 1 s stereo tone at 44100 Hz, heard at 16000 Hz mono.
    std::string wav = root + "/voice.wav";
    WriteWav("../voice.wav", OneSecond());
    HostCapture_SimulateFile(wav.c_str());

    // The simulated input is the one recorder, index 0; its info shows channels=0 and a rate of
    // 16000.
    EXPECT_EQ(Real("audio_get_recorder_count", {}), 1);
    VMValue r{};
    Call("audio_get_recorder_info", {0}, &r);
    EXPECT_EQ(MapText((int)r.real),
              std::string("channels=0 data_format=4 index=0 name='") + kHostSimulatedCaptureName + "' sample_rate=16000");
    // Index 1 and index 5 are refused with different texts, and the result is -1.
    EXPECT_EQ(Call("audio_get_recorder_info", {1}, &r), "audio_get_recorder_info: device 1 no longer attached\n");
    EXPECT_EQ(r.real, -1);
    EXPECT_EQ(Call("audio_get_recorder_info", {5}), "audio_get_recorder_info: device 5 not available\n");
    EXPECT_EQ(Call("audio_start_recording", {-1}), "audio_start_recording: device -1 out of range\n");
    EXPECT_EQ(Call("audio_start_recording", {1}), "audio_start_recording: device 1 not available\n");

    // Starting answers 0, and starting a device that is already recording answers -1.
    EXPECT_EQ(Real("audio_start_recording", {0}), 0);
    EXPECT_EQ(Call("audio_start_recording", {0}, &r), "audio_start_recording: device 0 already recording\n");
    EXPECT_EQ(r.real, -1);

    // 1/30 s a frame: 533, 1066, 1600 samples wait (not yet more than 0.1 s
    // of the 16000-sample buffer), then 2133.
    std::vector<s16> first;
    std::vector<std::string> got;
    // At 16000 Hz a frame of 1/30 s adds 533.3 samples: 533, 1066 and 1600 are not more than 0.1 s
    // (1600), so nothing is raised; frame 3 has 2133 samples, raised as one event 73 with 2133 * 2
    // = 4266 bytes.
    for (int f = 0; f < 4; ++f) {
        RunFrames(1);
        // The handler copies the event's buffer as 16-bit samples while that buffer exists.
        onEvent = [&](const std::string& e) {
            int handle = -1;
            std::sscanf(e.c_str(), "73: buffer_id=%d", &handle);
            IBuffer* b = Buffer_Get(handle);
            if (b != nullptr) first.assign((const s16*)b->Data(), (const s16*)(b->Data() + b->UsedSize()));
        };
        for (const std::string& e : Events()) got.push_back(std::to_string(f) + " " + e);
    }
    onEvent = nullptr;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("3 73: buffer_id="), std::string::npos) << got[0];
    EXPECT_NE(got[0].find(" channel_index=0 data_len=4266"), std::string::npos) << got[0];
    ASSERT_EQ(first.size(), 2133u);
    // Sample i of the input is the file's frame i * 44100 / 16000, channels averaged.
    for (int i : {0, 1000, 2132}) {
        // For example, i = 1000 gives 1000 * 44100 / 16000 = 2756.25, truncated to file frame
        // 2756.
        int f = (int)((double)i * 44100 / 16000);
        EXPECT_EQ(first[(size_t)i], (ToneLeft(f) + ToneRight(f)) / 2) << i;
    }

    // Stopping answers 0, and a second stop reports and answers -1; once stopped, 8 more frames
    // raise no events.
    EXPECT_EQ(Real("audio_stop_recording", {0}), 0);
    EXPECT_EQ(Call("audio_stop_recording", {0}, &r), "audio_stop_recording : recorder 0 is not currently recording\n");
    EXPECT_EQ(r.real, -1);
    RunFrames(8);
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace soundtest
