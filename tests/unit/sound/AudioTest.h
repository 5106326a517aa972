// The audio engine's tests: a game packed with the audio engine on (WAV files
// written into a scratch project folder), loaded by the real loader and
// started as game preparation starts it, with the loopback output recorded.
#pragma once

#include <sys/stat.h>

#include <map>

#include "Code/Builtin.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Main.h"
#include "pack/PackWriter.h"
#include "support/BuiltinCall.h"
#include "support/PackTest.h"
#include "support/TestValues.h"
#include "unit/sound/SoundTest.h"

namespace soundtest {

// 1.0 s of a 16-bit stereo tone: 176400 bytes of samples.
inline const std::vector<u8>& OneSecond()
{
    static const std::vector<u8> w = MakeWav(44100, ToneLeft, ToneRight);
    return w;
}
// 0.1 s of a mono tone (positional sound is heard from mono sounds only).
inline const std::vector<u8>& MonoTone()
{
    static const std::vector<u8> w = MakeWav(kToneFrames, ToneLeft, nullptr);
    return w;
}

class AudioTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        GameFile_Reset();
        folder = root + "/project";
        mkdir(folder.c_str(), 0775);
        WriteWav("tone.wav", Tone());
        WriteWav("second.wav", OneSecond());
        WriteWav("mono.wav", MonoTone());
    }
    void TearDown() override
    {
        GameFile_Reset();
        SoundTest::TearDown();
    }

    void WriteWav(const std::string& name, const std::vector<u8>& bytes)
    {
        WriteRaw(folder + "/" + name, std::string(bytes.begin(), bytes.end()));
    }

    // Packs a game whose "sounds" entry is sounds (with the engine on unless
    // engine is false); the packed bytes.
    std::vector<uint8_t> Pack(const std::string& sounds, bool engine = true)
    {
        std::string json = std::string(R"({"options": {"new_audio": )") + (engine ? "true" : "false") +
                           R"(}, "sounds": )" + sounds + R"(, "rooms": {"rm": {}}})";
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_TRUE(twpack::PackManifest(json, settings, &out, &errors, folder)) << Pack_ErrorText(errors);
        return out.data;
    }

    // Both walks of the loader over a copy of bytes; then game preparation's
    // sound start (the hardware, Audio_Init) and Audio_Prepare. The console
    // of it all in *console.
    bool Load(const std::vector<uint8_t>& bytes, std::string* console = nullptr)
    {
        u8* data = (u8*)MEM_ALLOC(bytes.size() + 1);
        std::memcpy(data, bytes.data(), bytes.size());
        bool ok = false;
        std::string out = VMHarness::CaptureConsole([&] {
            Code_Load(data, (u32)bytes.size());
            ok = LoadGameData();
            if (ok) {
                Sound_InitHardware();
                Audio_Prepare();
            }
        });
        if (console != nullptr) *console = out;
        return ok;
    }

    // Packs and loads; fails the test when it does not load.
    void LoadGame(const std::string& sounds, bool engine = true)
    {
        ASSERT_TRUE(Load(Pack(sounds, engine)));
    }

    // Calls name with real arguments; what it logged, and its result in
    // *result (released by the caller) when given.
    std::string Call(const char* name, std::vector<double> reals, VMValue* result = nullptr)
    {
        Error_Reset();
        std::vector<VMValue> args;
        for (double d : reals) args.push_back(RealValue(d));
        VMValue r{};
        std::string out = VMHarness::CaptureConsole([&] { r = Builtin_Call(name, args); });
        if (result != nullptr) *result = r;
        else Value_Free(&r);
        return out;
    }
    // The real result of name (-999 for another kind).
    double Real(const char* name, std::vector<double> reals)
    {
        VMValue r{};
        Call(name, std::move(reals), &r);
        double d = r.Kind() == VALUE_REAL ? r.real : -999;
        Value_Free(&r);
        return d;
    }
    int Play(int sound, double priority = 0, bool loop = false)
    {
        return (int)Real("audio_play_sound", {(double)sound, priority, loop ? 1.0 : 0.0});
    }

    // The first sample frame in [from, to) louder than threshold, or -1.
    int FirstSound(int from, int to, int threshold = 100)
    {
        for (int f = from; f < to; ++f)
            if (std::abs((int)At(f, 0)) > threshold || std::abs((int)At(f, 1)) > threshold) return f;
        return -1;
    }
    // The last such frame, or -1.
    int LastSound(int from, int to, int threshold = 100)
    {
        for (int f = to - 1; f >= from; --f)
            if (std::abs((int)At(f, 0)) > threshold || std::abs((int)At(f, 1)) > threshold) return f;
        return -1;
    }

    std::string folder;
};

}  // namespace soundtest
