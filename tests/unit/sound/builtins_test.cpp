// The sound group's registration, the argument checker, and the sound_*
// built-ins over the older layer.
#include "Function/Function_Sound.h"
#include "support/BuiltinCall.h"
#include "support/TestValues.h"
#include "unit/sound/SoundTest.h"

namespace soundtest {
namespace {

// Name, argument count and flag of every entry, in registration order.
const char* const kExpected[] = {
    "sound_play 1 0", "sound_loop 1 0", "sound_stop 1 0", "sound_stop_all 0 0", "sound_isplaying 1 0",
    "sound_volume 2 0", "sound_fade 3 0", "sound_pan 2 0", "sound_background_tempo 1 0",
    "sound_global_volume 1 0", "sound_set_search_directory 1 0", "sound_effect_set 2 1",
    "sound_effect_chorus 8 1", "sound_effect_compressor 7 1", "sound_effect_echo 6 1", "sound_effect_flanger 8 1",
    "sound_effect_gargle 3 1", "sound_effect_equalizer 4 1", "sound_effect_reverb 5 1",
    "sound_3d_set_sound_position 4 1", "sound_3d_set_sound_velocity 4 1", "sound_3d_set_sound_distance 3 1",
    "sound_3d_set_sound_cone 7 1", "cd_init 0 1", "cd_present 0 1", "cd_number 0 1", "cd_playing 0 1",
    "cd_paused 0 1", "cd_track 0 1", "cd_length 0 1", "cd_track_length 1 1", "cd_position 0 1",
    "cd_track_position 0 1", "cd_play 2 1", "cd_stop 0 1", "cd_pause 0 1", "cd_resume 0 1",
    "cd_set_position 1 1", "cd_set_track_position 1 1", "cd_open_door 0 1", "cd_close_door 0 1",
    "MCI_command 1 1", "audio_listener_position 3 1", "audio_listener_velocity 3 1",
    "audio_listener_orientation 6 1", "audio_emitter_position 4 1", "audio_emitter_velocity 4 1",
    "audio_system 0 1", "audio_emitter_create 0 1", "audio_emitter_free 1 1", "audio_play_sound 3 1",
    "audio_play_sound_on 4 1", "audio_play_sound_at 9 1", "audio_falloff_set_model 1 1", "audio_stop_sound 1 1",
    "audio_pause_sound 1 1", "audio_resume_sound 1 1", "audio_pause_all 0 1", "audio_resume_all 0 1",
    "audio_is_playing 1 1", "audio_is_paused 1 1", "audio_exists 1 1", "audio_master_gain 1 1",
    "audio_emitter_exists 1 1", "audio_get_type 1 1", "audio_emitter_gain 2 1", "audio_emitter_pitch 2 1",
    "audio_emitter_falloff 4 1", "audio_channel_num 1 1", "audio_play_music 2 0", "audio_stop_music 0 1",
    "audio_pause_music 0 1", "audio_resume_music 0 1", "audio_music_is_playing 0 1", "audio_music_gain 2 1",
    "audio_sound_gain 3 1", "audio_sound_pitch 2 1", "audio_stop_all 0 1", "audio_sound_length 1 1",
    "audio_emitter_get_gain 1 1", "audio_emitter_get_pitch 1 1", "audio_emitter_get_x 1 1",
    "audio_emitter_get_y 1 1", "audio_emitter_get_z 1 1", "audio_emitter_get_vx 1 1", "audio_emitter_get_vy 1 1",
    "audio_emitter_get_vz 1 1", "audio_listener_set_position 4 1", "audio_listener_set_velocity 4 1",
    "audio_listener_set_orientation 7 1", "audio_listener_get_data 1 1", "audio_set_master_gain 2 1",
    "audio_get_master_gain 1 1", "audio_sound_get_gain 1 1", "audio_sound_get_pitch 1 1", "audio_get_name 1 1",
    "audio_sound_set_track_position 2 1", "audio_sound_get_track_position 1 1", "audio_group_load 1 0",
    "audio_group_unload 1 0", "audio_group_is_loaded 1 0", "audio_group_load_progress 1 0",
    "audio_group_name 1 0", "audio_group_stop_all 1 0", "audio_group_set_gain 3 0",
    "audio_create_buffer_sound 6 0", "audio_free_buffer_sound 1 0", "audio_create_play_queue 3 0",
    "audio_free_play_queue 1 0", "audio_queue_sound 4 0", "audio_start_recording 1 0",
    "audio_stop_recording 1 0", "audio_get_recorder_count 0 0", "audio_get_recorder_info 1 0",
    "audio_sound_get_listener_mask 1 1", "audio_sound_set_listener_mask 2 1",
    "audio_emitter_get_listener_mask 1 1", "audio_emitter_set_listener_mask 2 1", "audio_get_listener_mask 0 1",
    "audio_set_listener_mask 1 1", "audio_get_listener_info 1 1", "audio_get_listener_count 0 1",
    "audio_create_sync_group 1 0", "audio_destroy_sync_group 1 0", "audio_play_in_sync_group 2 0",
    "audio_start_sync_group 1 0", "audio_pause_sync_group 1 0", "audio_resume_sync_group 1 0",
    "audio_stop_sync_group 1 0", "audio_sync_group_get_track_pos 1 0", "audio_sync_group_debug 1 0",
    "audio_sync_group_is_playing 1 0", "audio_create_stream 1 0", "audio_destroy_stream 1 0", "audio_debug 1 0",
};

class SoundBuiltinsTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // The static flag makes InitSoundFunctions run only in the first SetUp of the process;
        // later tests use the entries it registered then instead of registering the group again.
        static bool registered = false;
        if (!registered) {
            registered = true;
            InitSoundFunctions();
        }
        InitHardware();
        WriteRaw(bundle + "tone.wav", std::string(Tone().begin(), Tone().end()));
        // The tone must come back as index 0, since every test here names it as sound 0 and uses
        // 99 for a sound that does not exist.
        ASSERT_EQ(Sound_Add("tone.wav", 0, true), 0);
    }

    // Calls name with real arguments; the report it made, or "".
    std::string Call(const char* name, std::vector<double> reals, VMValue* result = nullptr)
    {
        // Clearing the error first makes Error_LastMessage speak only for this call, so a call
        // that reports nothing returns "".
        Error_Reset();
        std::vector<VMValue> args;
        for (double d : reals) args.push_back(RealValue(d));
        VMValue r{};
        // Console output is captured so that reports do not reach the test log.
        VMHarness::CaptureConsole([&] { r = Builtin_Call(name, args); });
        // A caller that asks for the result gets it and must free it; otherwise it is freed here.
        if (result != nullptr) *result = r;
        else Value_Free(&r);
        return Error_LastMessage();
    }
    // The result is read through Call; a result of another kind becomes -999, which no expectation
    // in these tests uses, so a wrong kind fails the comparison.
    double RealOf(const char* name, std::vector<double> reals)
    {
        VMValue r{};
        Call(name, std::move(reals), &r);
        return r.Kind() == VALUE_REAL ? r.real : -999;
    }
};

TEST_F(SoundBuiltinsTest, TheGroupRegistersItsTableInOrder)
{
    int count = 0;
    const SoundFunctionEntry* table = SoundFunctions_Table(&count);
    // The table length and the expected list are both checked against 135 before the loop, so
    // neither is indexed past its end.
    ASSERT_EQ(count, 135);
    ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], 135u);
    for (int i = 0; i < count; ++i) {
        // Each row is "name count flag", with the flag written as 1 or 0, the same form as the
        // strings in kExpected.
        std::string row = std::string(table[i].name) + " " + std::to_string(table[i].argCount) + " " +
                          (table[i].flag ? "1" : "0");
        EXPECT_EQ(row, kExpected[i]) << "entry " << i;
        int id = -1;
        // Each entry must also be found by name among the registered built-ins, with the same
        // argument count and with its flag stored as 0 or 1.
        ASSERT_TRUE(Builtin_Find(table[i].name, &id)) << table[i].name;
        EXPECT_EQ(Builtin_GetArgCount(id), table[i].argCount);
        EXPECT_EQ(g_Builtins[id].flag, table[i].flag ? 1 : 0);
    }
}

// At most one report per check: the count first, then the first kind that
// differs.
TEST_F(SoundBuiltinsTest, TheArgumentChecker)
{
    // The same three values (real, text, real) serve every case; only the count and the kinds
    // asked for change.
    VMValue args[3] = {RealValue(1), TextValue("a"), RealValue(2)};
    // Traces: 2 given where 3 are expected gives a count report and 0, and the kinds are not
    // looked at; real, text, real matches the values, giving 1 and no report; a real asked for the
    // text in slot 1 gives a type report and 0; zero of zero gives 1.
    struct Case {
        int argc, expected, kind0, kind1, kind2;
        int result;
        const char* report;
    } cases[] = {
        {2, 3, VALUE_STRING, VALUE_REAL, VALUE_REAL, 0, "Illegal argument count"},
        {3, 3, VALUE_REAL, VALUE_STRING, VALUE_REAL, 1, ""},
        {3, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL, 0, "Illegal argument type"},
        {0, 0, 0, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        Error_Reset();
        int result = 0;
        VMHarness::CaptureConsole(
            [&] { result = Function_CheckArguments(c.argc, args, c.expected, c.kind0, c.kind1, c.kind2); });
        EXPECT_EQ(result, c.result) << c.argc << "/" << c.expected;
        EXPECT_EQ(Error_LastMessage(), c.report) << c.argc << "/" << c.expected;
    }
    // The values are freed once, after all cases, because every case reuses them.
    for (VMValue& v : args) Value_Free(&v);
}

// Playing, stopping and asking; a missing sound is reported, except by
// sound_isplaying; volumes and fades.
TEST_F(SoundBuiltinsTest, SoundBuiltinsOverTheOlderLayer)
{
    // A sound that exists plays without a report, and sound_isplaying then answers 1.
    EXPECT_EQ(Call("sound_play", {0}), "");
    EXPECT_EQ(RealOf("sound_isplaying", {0}), 1);
    Call("sound_stop", {0});
    EXPECT_EQ(RealOf("sound_isplaying", {0}), 0);
    Call("sound_loop", {0.4});  // rounds to 0
    EXPECT_EQ(RealOf("sound_isplaying", {0}), 1);
    // sound_stop_all also stops the looping sound started by sound_loop.
    Call("sound_stop_all", {});
    EXPECT_EQ(RealOf("sound_isplaying", {0}), 0);

    // sound_isplaying is the one lookup that stays silent on a missing sound: it reports nothing
    // and answers 0.
    EXPECT_EQ(Call("sound_isplaying", {99}), "");
    EXPECT_EQ(RealOf("sound_isplaying", {99}), 0);
    // Each call gets three arguments whatever its registered count; the expected report is the
    // missing-sound one.
    for (const char* name : {"sound_play", "sound_loop", "sound_stop", "sound_volume", "sound_fade", "sound_pan",
                             "sound_effect_echo", "sound_3d_set_sound_position", "sound_3d_set_sound_cone"})
        EXPECT_EQ(Call(name, {99, 0, 0}), "Sound does not exist.") << name;

    // The sample is found through the slot whose index is held in the sound's handle.
    SoundSample* sample = g_Sound.slots[(size_t)Sound_Data(0)->handle].sample;
    // A fade to 0 over 1000 ms at 30 frames a second is 1000 * 30 / 1000 = 30 frames; the stored
    // volume stays 1.0 because no frame has run yet.
    Call("sound_fade", {0, 0, 1000});
    EXPECT_EQ(sample->fadeFrames, 30);
    EXPECT_EQ(Sound_Data(0)->volume, 1.0);
    // Setting the volume stores it at once and leaves a fade of a single frame in place of the
    // 30-frame one.
    Call("sound_volume", {0, 0.25});
    EXPECT_EQ(Sound_Data(0)->volume, 0.25);
    EXPECT_EQ(sample->fadeFrames, 1);
    Call("sound_global_volume", {0.5});
    EXPECT_FLOAT_EQ(Hardware().MasterVolume(), 0.5f);
}

// With the audio engine on, or sound disabled, the older built-ins do
// nothing and report nothing, except the three 3D ones that look the sound
// up regardless.
TEST_F(SoundBuiltinsTest, NothingWhileTheEngineIsOnOrSoundIsDisabled)
{
    // Pass 0 turns the engine on and pass 1 disables sound; the call at the end of each pass
    // returns to the older layer before the next pass and before teardown.
    for (int pass = 0; pass < 2; ++pass) {
        Sound_ChooseBackend(pass == 0, pass == 1);
        EXPECT_EQ(Call("sound_play", {99}), "");
        EXPECT_EQ(Call("sound_play", {0}), "");
        // The play above did nothing in either mode, so sound 0 is not playing.
        EXPECT_EQ(RealOf("sound_isplaying", {0}), 0);
        Call("sound_global_volume", {0.5});
        // The master volume stays at 1.0 because sound_global_volume does nothing in these modes.
        EXPECT_FLOAT_EQ(Hardware().MasterVolume(), 1.0f);
        // These 3D setters look the sound up before anything else, so a missing sound is still
        // reported.
        EXPECT_EQ(Call("sound_3d_set_sound_velocity", {99, 0, 0, 0}), "Sound does not exist.");
        EXPECT_EQ(Call("sound_3d_set_sound_distance", {99, 0, 0}), "Sound does not exist.");
        Sound_ChooseBackend(false, false);
    }
}

TEST_F(SoundBuiltinsTest, TheCdAndMciAnswersAndTheAudioBuiltinsWithTheEngineOff)
{
    // cd_present answers 1, and every other CD query and command answers 0.
    EXPECT_EQ(RealOf("cd_present", {}), 1);
    for (const char* name : {"cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length", "cd_position",
                             "cd_track_position", "cd_init", "cd_stop", "cd_open_door"})
        EXPECT_EQ(RealOf(name, {}), 0) << name;
    EXPECT_EQ(RealOf("cd_track_length", {1}), 0);
    EXPECT_EQ(RealOf("cd_play", {1, 2}), 0);
    VMValue mci{};
    std::vector<VMValue> args{TextValue("play x")};
    // MCI_command answers an empty text, which must be freed like any text result.
    mci = Builtin_Call("MCI_command", args);
    ASSERT_EQ(mci.Kind(), VALUE_STRING);
    EXPECT_STREQ(mci.str, "");
    Value_Free(&mci);

    // The fixture never turns the audio engine on, so these audio_* built-ins answer their off
    // values.
    EXPECT_EQ(RealOf("audio_play_sound", {0, 0, 0}), -1);
    EXPECT_EQ(RealOf("audio_create_buffer_sound", {0, 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(RealOf("audio_create_play_queue", {0, 0, 0}), -1);
    EXPECT_EQ(RealOf("audio_is_playing", {0}), 0);
    EXPECT_EQ(RealOf("audio_system", {}), 0);
}

}  // namespace
}  // namespace soundtest
