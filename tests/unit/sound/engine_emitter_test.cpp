// Emitters and the listener: slots and their reuse, voices following their
// emitter, falloff and pitch reaching the sources, positional sound heard,
// the listener's data and master gain, listener masks, distance models.
#include <AL/al.h>

#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

class EngineEmitterTest : public AudioTest {
protected:
    // The sounds of the game's manifest.
    static constexpr int kTone = 0, kMono = 1;

    void SetUp() override
    {
        AudioTest::SetUp();
        LoadGame(R"({"tone": {"file": "tone.wav"}, "mono": {"file": "mono.wav"}})");
    }
    CAudioEmitter* Emitter(int e) { return g_Audio.emitters[(size_t)e].get(); }
    // The real of a map key the expression's map holds; the map destroyed.
    std::string MapValue(const std::string& map, const char* key)
    {
        return VMHarness::EvalText("var m, v; m = " + map + "; v = ds_map_find_value(m, \"" + key +
                                   "\"); ds_map_destroy(m); return v;");
    }
};

// Slots are reused with their former values; a full table grows by 8; bad
// emitters are ignored by setters and give defaults in getters.
TEST_F(EngineEmitterTest, EmitterSlots)
{
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Real("audio_emitter_create", {}), i);
    EXPECT_EQ(g_Audio.emitters.size(), 8u);
    Call("audio_emitter_gain", {0, 0.25});
    Call("audio_emitter_position", {0, 1, 2, 3});
    Call("audio_emitter_free", {0});
    EXPECT_EQ(Real("audio_emitter_exists", {0}), 0);
    EXPECT_EQ(Real("audio_emitter_create", {}), 0);
    EXPECT_EQ(Real("audio_emitter_get_gain", {0}), 0.25);
    EXPECT_EQ(Real("audio_emitter_get_y", {0}), 2);
    EXPECT_EQ(Real("audio_emitter_create", {}), 8);
    EXPECT_EQ(g_Audio.emitters.size(), 16u);
    EXPECT_EQ(Real("audio_emitter_exists", {8}), 1);
    EXPECT_EQ(Real("audio_emitter_exists", {9}), 0);

    for (double bad : {-0.5, std::nan("")}) {
        Call("audio_emitter_gain", {0, bad});
        Call("audio_emitter_pitch", {0, bad});
    }
    EXPECT_EQ(Real("audio_emitter_get_gain", {0}), 0.25);
    EXPECT_EQ(Real("audio_emitter_get_pitch", {0}), 1);

    Call("audio_emitter_velocity", {1, 4, 5, 6});
    EXPECT_EQ(Real("audio_emitter_get_vx", {1}), 4);
    EXPECT_EQ(Real("audio_emitter_get_vz", {1}), 6);
    for (double bad : {-1.0, 9.0, 99.0}) {
        Call("audio_emitter_position", {bad, 1, 1, 1});
        EXPECT_EQ(Real("audio_emitter_get_x", {bad}), 0) << bad;
        EXPECT_EQ(Real("audio_emitter_get_vy", {bad}), 0) << bad;
        EXPECT_EQ(Real("audio_emitter_get_gain", {bad}), 0) << bad;
        EXPECT_EQ(Real("audio_emitter_get_pitch", {bad}), 1) << bad;
        EXPECT_EQ(Real("audio_emitter_get_listener_mask", {bad}), 1) << bad;
    }
}

// A voice on an emitter takes its mask and follows its position every tick;
// falloff and pitch reach the sources at once; a voice that ends on its own
// leaves the emitter on the next tick; freeing an emitter fades its voices.
TEST_F(EngineEmitterTest, VoicesFollowTheirEmitter)
{
    EXPECT_EQ(Call("audio_play_sound_on", {3, kTone, 1, 0}), "");
    EXPECT_EQ(Real("audio_play_sound_on", {3, kTone, 1, 0}), -1);
    int e = Audio_CreateEmitter();
    Audio_FreeEmitter(e);
    EXPECT_EQ(Call("audio_play_sound_on", {(double)e, kTone, 1, 0}),
              "Audio_PlaySound Attempting to play sound on inactive emitter 0\n");
    e = Audio_CreateEmitter();
    Audio_EmitterSetListenerMask(e, 6);
    int loop = (int)Real("audio_play_sound_on", {(double)e, kTone, 1, 0});
    Real("audio_play_sound_on", {(double)e, kTone, 0, 0});
    EXPECT_EQ(loop, 400001);
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {(double)loop}), 6);
    ASSERT_EQ(Emitter(e)->voices.size(), 2u);
    CAudioVoice* v = Emitter(e)->voices[0];
    EXPECT_EQ(v->emitter, Emitter(e));
    u32 source = Audio_VoiceSource(v);

    Call("audio_emitter_position", {(double)e, 10, 20, 30});
    Call("audio_emitter_velocity", {(double)e, 1, 2, 3});
    RunFrames(1);
    float p[3], vel[3];
    alGetSource3f(source, AL_POSITION, &p[0], &p[1], &p[2]);
    alGetSource3f(source, AL_VELOCITY, &vel[0], &vel[1], &vel[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(std::vector<float>(vel, vel + 3), (std::vector<float>{1, 2, 3}));

    Call("audio_emitter_falloff", {(double)e, 50, 500, 2});
    float reference = 0, maximum = 0, rolloff = 0, pitch = 0;
    alGetSourcef(source, AL_REFERENCE_DISTANCE, &reference);
    alGetSourcef(source, AL_MAX_DISTANCE, &maximum);
    alGetSourcef(source, AL_ROLLOFF_FACTOR, &rolloff);
    EXPECT_EQ(reference, 50);
    EXPECT_EQ(maximum, 500);
    EXPECT_EQ(rolloff, 2);
    Call("audio_sound_pitch", {kTone, 1.5});
    Call("audio_emitter_pitch", {(double)e, 2});
    alGetSourcef(source, AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 3.0f);

    RunFrames(5);  // the one-shot has ended
    EXPECT_EQ(Emitter(e)->voices[1], nullptr);
    EXPECT_FALSE(g_Audio.voices[1]->active);
    EXPECT_EQ(g_Audio.voices[1]->emitter, nullptr);
    EXPECT_EQ(Emitter(e)->voices[0], v);

    Call("audio_emitter_free", {(double)e});
    EXPECT_FALSE(Audio_IsPlaying(loop));
    EXPECT_EQ(v->stopCounter, kVoiceFadingOut);
    RunFrames(1);
    EXPECT_EQ(Emitter(e)->voices[0], nullptr);
}

// Positional sound as heard: inverse distance halves a mono sound at twice
// the reference distance, wherever the listener stands; a sound to one side
// is heard on that side. (A voice starts from its source's former panning
// and reaches the new one within its first 1024 sample frames.)
TEST_F(EngineEmitterTest, PositionalSoundIsHeard)
{
    int e = Audio_CreateEmitter();
    Audio_EmitterFalloff(e, 100, 100000, 1);
    // Each play in its own five frames: frame 0, 5, 10, ...
    auto playAt = [&](double lz, double x, double z) {
        RunFrames((int)(5 - SoundOutput_RecordedFrames() / kFrame30 % 5) % 5);
        Audio_ListenerPosition(0, 0, 0, lz);
        Audio_EmitterPosition(e, x, 0, z);
        RunFrames(1);  // the listener reaches OpenAL with the tick
        Audio_PlaySound(e, kMono, 0, 0);
        RunFrames(4);
    };
    playAt(0, 0, 100);
    playAt(0, 0, 200);
    playAt(100, 0, 300);
    playAt(0, 100, 0);
    playAt(0, -100, 0);
    auto peak = [&](int play, int channel) {
        int p = 0, start = (5 * play + 1) * kFrame30;
        for (int f = start + 1024; f < start + kToneFrames; ++f) p = std::max(p, std::abs((int)At(f, channel)));
        return p;
    };
    double near = peak(0, 0);
    EXPECT_GT(near, 1000);
    EXPECT_NEAR(peak(0, 1) / near, 1, 0.01);
    EXPECT_NEAR(peak(1, 0) / near, 0.5, 0.01);
    EXPECT_NEAR(peak(2, 0) / near, 0.5, 0.01);
    // Looking at +z with +y up, +x is on the left.
    EXPECT_GT(peak(3, 0), 2 * peak(3, 1));
    EXPECT_GT(peak(4, 1), 2 * peak(4, 0));
}

// The listener's data, info and master gain; listener masks.
TEST_F(EngineEmitterTest, TheListener)
{
    EXPECT_EQ(MapValue("audio_listener_get_data(0)", "lookat_z"), "1");
    EXPECT_EQ(MapValue("audio_listener_get_data(0)", "up_y"), "1");
    EXPECT_EQ(MapValue("audio_listener_get_data(0)", "x"), "0");
    Call("audio_listener_position", {1, 2, 3});
    Call("audio_listener_set_position", {1, 7, 7, 7});
    Call("audio_listener_set_velocity", {0, 4, 5, 6});
    Call("audio_listener_orientation", {0, 0, -1, 0, -1, 0});
    EXPECT_EQ(MapValue("audio_listener_get_data(0)", "y"), "2");
    EXPECT_EQ(MapValue("audio_listener_get_data(0)", "vz"), "6");
    EXPECT_EQ(MapValue("audio_listener_get_data(0)", "up_y"), "-1");
    EXPECT_EQ(Real("audio_listener_get_data", {1}), -1);
    RunFrames(1);  // pushed to OpenAL by the tick
    float x, y, z, o[6];
    alGetListener3f(AL_POSITION, &x, &y, &z);
    alGetListenerfv(AL_ORIENTATION, o);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(o[2], -1);
    EXPECT_EQ(o[4], -1);

    EXPECT_EQ(MapValue("audio_get_listener_info(0)", "name"), "default");
    EXPECT_EQ(MapValue("audio_get_listener_info(0)", "mask"), "1");
    EXPECT_EQ(Real("audio_get_listener_info", {1}), -1);
    EXPECT_EQ(Real("audio_get_listener_count", {}), 1);

    Call("audio_master_gain", {0.5});
    EXPECT_EQ(Real("audio_get_master_gain", {0}), 0.5);
    Call("audio_set_master_gain", {1, 0.25});
    EXPECT_EQ(Real("audio_get_master_gain", {0}), 0.5);
    EXPECT_EQ(Real("audio_get_master_gain", {1}), 0);
    float gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
    Call("audio_set_master_gain", {0, -1});
    EXPECT_EQ(Real("audio_get_master_gain", {0}), 0);

    // Masks: the default goes to new emitters and plain plays.
    EXPECT_EQ(Real("audio_get_listener_mask", {}), 1);
    Call("audio_set_listener_mask", {3});
    int e = (int)Real("audio_emitter_create", {});
    EXPECT_EQ(Real("audio_emitter_get_listener_mask", {(double)e}), 3);
    int i = Play(kTone);
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {(double)i}), 3);
    Call("audio_sound_set_listener_mask", {(double)i, 9});
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {(double)i}), 9);
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {kTone}), 1);
}

TEST_F(EngineEmitterTest, DistanceModels)
{
    const ALint models[] = {AL_NONE,
                            AL_INVERSE_DISTANCE,
                            AL_INVERSE_DISTANCE_CLAMPED,
                            AL_LINEAR_DISTANCE,
                            AL_LINEAR_DISTANCE_CLAMPED,
                            AL_EXPONENT_DISTANCE,
                            AL_EXPONENT_DISTANCE_CLAMPED};
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE);
    for (int m = 0; m < 7; ++m) {
        EXPECT_EQ(Call("audio_falloff_set_model", {(double)m}), "");
        EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), models[m]) << m;
    }
    for (double bad : {7.0, -1.0}) {
        EXPECT_EQ(Call("audio_falloff_set_model", {bad}), "Attempting to set audio falloff to unknown model\n");
        EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_EXPONENT_DISTANCE_CLAMPED);
    }
}

}  // namespace
}  // namespace soundtest
