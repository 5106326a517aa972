// The audio_* built-ins: how they read their arguments (plain, checked,
// typed), their results, the deprecated music built-ins, ids that name
// nothing, and everything with the engine off.
#include "Sound/Audio_Ogg.h"
#include "support/RunEnd.h"
#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

class AudioBuiltinsTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        LoadGame(R"({"tone": {"file": "tone.wav"}})");
    }
};

// Flags and ids are rounded to the nearest integer, halves to even; numbers
// of any numeric kind are taken.
TEST_F(AudioBuiltinsTest, NumbersAreRoundedHalvesToEven)
{
    struct Case {
        double loop;
        bool loops;
    } cases[] = {{0.5, false}, {1.5, true}, {2.5, true}, {-0.5, false}, {0.6, true}};
    for (const Case& c : cases) {
        int i = (int)Real("audio_play_sound", {0, 0, c.loop});
        ASSERT_GT(i, kAudioInstanceBase);
        EXPECT_EQ(Audio_FindVoice(i)->loop, c.loops) << c.loop;
    }
    // 400001.5 and 400002.5 are both 400002; 400003.5 is 400004.
    Audio_StopSound(400002);
    EXPECT_EQ(Real("audio_is_playing", {400001.5}), 0);
    EXPECT_EQ(Real("audio_is_playing", {400002.5}), 0);
    EXPECT_EQ(Real("audio_is_playing", {400003.5}), 1);

    std::vector<VMValue> args{OfKind(VALUE_INT64, 0), OfKind(VALUE_INT32, 3)};
    VMValue r = Builtin_Call("audio_emitter_create", {});
    Value_Free(&r);
    r = Builtin_Call("audio_emitter_gain", args);
    EXPECT_EQ(Audio_EmitterGetGain(0), 3.0f);
}

// A plain reader takes another kind as the maths built-ins do: a fatal
// report naming the built-in and the argument.
TEST_F(AudioBuiltinsTest, APlainArgumentOfAnotherKind)
{
    EXPECT_TRUE(EndedWithText(VMHarness::RunToEnd("audio_sound_gain(0, \"loud\", 0);"), EXIT_STATUS_RUNTIME_ERROR,
                              "audio_sound_gain argument 2 incorrect type expecting a Number"));
}

// Checked built-ins report a wrong count or kind (not fatal) and keep their
// preset result.
TEST_F(AudioBuiltinsTest, CheckedArguments)
{
    struct Case {
        const char* name;
        std::vector<VMValue> args;
        const char* report;
        double result;
    };
    std::vector<Case> cases;
    cases.push_back({"audio_play_sound", {RealValue(0), RealValue(1)}, "Illegal argument count", -1});
    cases.push_back({"audio_play_sound", {TextValue("x"), RealValue(1), RealValue(0)}, "Illegal argument type", -1});
    cases.push_back({"audio_create_play_queue", {RealValue(4)}, "Illegal argument count", -1});
    cases.push_back({"audio_create_buffer_sound",
                     {RealValue(0), RealValue(0), RealValue(0), RealValue(0), RealValue(0), TextValue("x")},
                     "Illegal argument type", -1});
    cases.push_back({"audio_group_set_gain", {RealValue(0), RealValue(1)}, "Illegal argument count", 0});
    cases.push_back({"audio_create_stream", {RealValue(1)}, "Illegal argument type", 0});
    cases.push_back({"audio_debug", {TextValue("on")}, "Illegal argument type", 0});
    for (Case& c : cases) {
        Error_Reset();
        VMValue r{};
        VMHarness::CaptureConsole([&] { r = Builtin_Call(c.name, std::move(c.args)); });
        EXPECT_EQ(Error_LastMessage(), c.report) << c.name;
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.real, c.result) << c.name;
        Value_Free(&r);
    }
    Error_Reset();
    EXPECT_EQ(Real("audio_play_sound", {0, 1, 0}), kAudioFirstInstanceId);
    EXPECT_EQ(Error_LastMessage(), "");
}

// Texts, the music built-ins of an earlier interface, and what the built-ins
// of groups, buffer sounds, queues, streams and sync groups answer for what
// does not exist.
TEST_F(AudioBuiltinsTest, TextsDeprecationsAndWhatDoesNotExist)
{
    EXPECT_EQ(Text("audio_get_name", {0}), "tone");
    int i = Play(0);
    EXPECT_EQ(Text("audio_get_name", {(double)i}), "tone");
    EXPECT_EQ(Text("audio_get_name", {kAudioBufferSoundBase}), "<undefined>");
    EXPECT_EQ(Text("audio_group_name", {1}), "<undefined>");

    const char* deprecated[] = {"audio_play_music", "audio_stop_music", "audio_pause_music",
                                "audio_resume_music", "audio_music_is_playing", "audio_music_gain"};
    for (const char* name : deprecated) {
        VMValue r{};
        EXPECT_EQ(Call(name, {0, 0}, &r), std::string(name) + " :: deprecated function\n");
        EXPECT_EQ(r.real, 0) << name;
    }

    struct Answer {
        const char* name;
        std::vector<double> args;
        double result;
    } answers[] = {
        {"audio_group_is_loaded", {0}, 1},
        {"audio_group_is_loaded", {1}, 0},
        {"audio_group_load_progress", {0}, 100},
        {"audio_group_load", {1}, 0},
        {"audio_group_unload", {1}, 0},
        {"audio_create_buffer_sound", {0, 4, 44100, 0, 100, 0}, -1},
        {"audio_free_buffer_sound", {kAudioBufferSoundBase}, 0},
        {"audio_queue_sound", {kAudioQueueBase, 0, 0, 100}, -1},
        {"audio_free_play_queue", {kAudioQueueBase}, 0},
        {"audio_stop_recording", {0}, -1},
        {"audio_destroy_stream", {kAudioStreamBase}, -1},
        {"audio_play_in_sync_group", {0, 0}, -1},
        {"audio_sync_group_is_playing", {0}, 0},
        {"audio_sync_group_get_track_pos", {0}, -1},
    };
    for (const Answer& a : answers) EXPECT_EQ(Real(a.name, a.args), a.result) << a.name;
    VMValue r{};
    std::vector<VMValue> args{TextValue("music.ogg")};
    r = Builtin_Call("audio_create_stream", std::move(args));
    EXPECT_EQ(r.real, -1);

    // A group's gain reaches its sounds: every sound is in group 0 here.
    Call("audio_group_set_gain", {0, 0.5, 0});
    EXPECT_EQ(Audio_SoundGetGain(0), 0.5f);
    Call("audio_group_stop_all", {0});
    EXPECT_FALSE(Audio_IsPlaying(i));
}

// With the engine off every audio_* built-in answers its off value.
TEST_F(AudioBuiltinsTest, WithTheEngineOff)
{
    Sound_Reset();
    GameFile_Reset();
    LoadGame(R"({"tone": {"file": "tone.wav"}})", false);
    struct Answer {
        const char* name;
        std::vector<double> args;
        double result;
    } answers[] = {
        {"audio_system", {}, 0},
        {"audio_play_sound", {0, 0, 0}, -1},
        {"audio_play_sound_at", {0, 0, 0, 0, 100, 1000, 1, 0, 0}, -1},
        {"audio_play_sound_on", {0, 0, 0, 0}, -1},
        {"audio_emitter_create", {}, -1},
        {"audio_emitter_exists", {0}, 0},
        {"audio_exists", {0}, 0},
        {"audio_get_type", {0}, -1},
        {"audio_is_playing", {0}, 0},
        {"audio_sound_length", {0}, -1},
        {"audio_sound_get_gain", {0}, 0},
        {"audio_sound_get_pitch", {0}, 1},
        {"audio_get_master_gain", {0}, 0},
        {"audio_listener_get_data", {0}, -1},
        {"audio_emitter_get_pitch", {0}, 1},
        {"audio_sound_get_listener_mask", {400001}, 1},
        {"audio_create_sync_group", {1}, -1},
    };
    for (const Answer& a : answers) EXPECT_EQ(Real(a.name, a.args), a.result) << a.name;
    // No sync group, so no worker of one: nothing stops a worker when the
    // engine is off, and one left running met the sound library's own end at
    // the process's exit (an assertion there, now and then).
    EXPECT_TRUE(g_Ogg.syncGroups.empty());
    EXPECT_EQ(Text("audio_get_name", {0}), "<undefined>");
    EXPECT_EQ(Call("audio_channel_num", {8}), "");
}

}  // namespace
}  // namespace soundtest
