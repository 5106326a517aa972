// The audio engine's tests: a game packed with the audio engine on (WAV files
// written into a scratch project folder), loaded by the real loader and
// started as game preparation starts it, with the loopback output recorded.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>

#include "Code/Builtin.h"
#include "Game/GameFile.h"
#include "Option/Option_Main.h"
#include "Support/Support_Async.h"
#include "support/MapText.h"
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
        for (const char* ogg : {"second.ogg", "second_mono.ogg", "half.ogg", "mono_22k.ogg", "empty.ogg"})
            WriteRaw(folder + "/" + ogg, ReadRaw(std::string(TW_AUDIO_TEST_DATA) + "/" + ogg));
        AsyncRequest_Reset();
        AsyncEvent_SetDispatch(RecordEvent);
        s_current = this;
    }
    void TearDown() override
    {
        GameFile_Reset();
        SoundTest::TearDown();
        AsyncRequest_Reset();
        s_current = nullptr;
    }

    void WriteWav(const std::string& name, const std::vector<u8>& bytes)
    {
        WriteRaw(folder + "/" + name, std::string(bytes.begin(), bytes.end()));
    }

    // Packs a game whose "sounds" entry is sounds (with the engine on unless
    // engine is false), more top-level keys in extra ("\"key\": value, ");
    // the packed bytes. The files written beside a game go into the bundle.
    std::vector<uint8_t> Pack(const std::string& sounds, bool engine = true, const std::string& extra = "")
    {
        std::string json = std::string(R"({)") + extra + R"("options": {"new_audio": )" + (engine ? "true" : "false") +
                           R"(}, "sounds": )" + sounds + R"(, "rooms": {"rm": {}}})";
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_TRUE(twpack::PackManifest(json, settings, &out, &errors, folder)) << Pack_ErrorText(errors);
        for (const twpack::BundledFile& f : out.files) WriteRaw(bundle + f.name, f.bytes);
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
                Sound_ChooseBackend(g_Options.audioEngine, noAudio);
                Sound_InitHardware();
                Audio_Prepare();
            }
        });
        if (console != nullptr) *console = out;
        return ok;
    }

    // Packs and loads; fails the test when it does not load.
    void LoadGame(const std::string& sounds, bool engine = true, const std::string& extra = "")
    {
        ASSERT_TRUE(Load(Pack(sounds, engine, extra)));
    }

    // The asynchronous stage: the audio events (72 to 74) it raised, as
    // "sub: map" texts.
    std::vector<std::string> Events()
    {
        events.clear();
        ProcessAsyncEvents();
        return events;
    }
    static void RecordEvent(int sub)
    {
        bool audio = sub >= kAsyncEventSaveLoad && sub <= kAsyncEventAudioPlayback;
        if (s_current == nullptr || !audio) return;
        std::string e = std::to_string(sub) + ": " + MapText(AsyncLoad_Get());
        if (s_current->onEvent) s_current->onEvent(e);
        s_current->events.push_back(e);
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
    // Runs n frames; their console.
    std::string Frames(int n)
    {
        return VMHarness::CaptureConsole([&] { RunFrames(n); });
    }

    // The text result of name ("<not a text>" for another kind).
    std::string Text(const char* name, std::vector<double> reals)
    {
        VMValue r{};
        Call(name, std::move(reals), &r);
        std::string text = r.Kind() == VALUE_STRING && r.str != nullptr ? r.str : "<not a text>";
        Value_Free(&r);
        return text;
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
    std::vector<std::string> events;
    bool noAudio = false;  // "-noaudio" for Load
    std::function<void(const std::string&)> onEvent;  // while an event runs
    static inline AudioTest* s_current = nullptr;
};

}  // namespace soundtest
