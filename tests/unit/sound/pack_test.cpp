// Sounds from the packer's manifest to the older layer's table: the SOND and
// AUDO chunks, MP3 music written beside the game, the loader's checks, and
// sound names in game code.
#include "Code/Builtin.h"
#include "Code/Constants.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "pack/PackWriter.h"
#include "support/PackTest.h"
#include "unit/sound/SoundTest.h"

namespace soundtest {
namespace {

class SoundPackTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        GameFile_Reset();
        folder = root + "/project";
        mkdir(folder.c_str(), 0775);
        mkdir((folder + "/Music").c_str(), 0775);
        WriteRaw(folder + "/tone.wav", std::string(Tone().begin(), Tone().end()));
        WriteRaw(folder + "/Music/Theme.MP3", ReadRaw(std::string(TW_SOUND_TEST_DATA) + "/tone.mp3"));
        WriteRaw(folder + "/wind.ogg", std::string("OggS") + std::string(60, '\0'));
    }
    void TearDown() override
    {
        GameFile_Reset();
        SoundTest::TearDown();
    }

    bool Pack(const std::string& json, twpack::PackOutput* out, std::string* errors = nullptr,
              twpack::CodeMode mode = twpack::CodeMode::Source)
    {
        twpack::PackSettings settings;
        settings.mode = mode;
        std::vector<twpack::Diagnostic> diagnostics;
        bool ok = twpack::PackManifest(json, settings, out, &diagnostics, folder);
        if (errors != nullptr) *errors = Pack_ErrorText(diagnostics);
        else EXPECT_TRUE(ok) << Pack_ErrorText(diagnostics);
        return ok;
    }

    // Both walks of the loader over a copy of bytes.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        u8* data = (u8*)MEM_ALLOC(bytes.size() + 1);
        std::memcpy(data, bytes.data(), bytes.size());
        bool ok = false;
        VMHarness::CaptureConsole([&] {
            Code_Load(data, (u32)bytes.size());
            ok = LoadGameData();
        });
        return ok;
    }

    static u32 Word(const std::vector<uint8_t>& b, u32 at)
    {
        return (u32)b[at] | ((u32)b[at + 1] << 8) | ((u32)b[at + 2] << 16) | ((u32)b[at + 3] << 24);
    }
    static u32 Payload(const twpack::PackOutput& out, const char* tag)
    {
        for (const auto& c : out.chunks)
            if (c.tag == tag) return c.offset + 8;
        ADD_FAILURE() << "no chunk " << tag;
        return 0;
    }

    std::string folder;
};

const char kGame[] = R"({
  "sounds": {
    "snd_tone": {"file": "tone.wav", "volume": 0.5, "pan": -0.25, "effects": 3},
    "snd_theme": {"file": "Music/Theme.MP3"},
    "snd_wind": {"file": "wind.ogg", "preload": false, "kind": 103}
  },
  "rooms": {"rm": {}}
})";

// Nine words per sound; WAV and Ogg bytes in AUDO, MP3 beside the game under
// its lower-cased name; the seventh word is the preload flag (the audio
// engine's reading of it: engine_load_test.cpp).
TEST_F(SoundPackTest, SondAndAudoAsTheLoaderReadsThem)
{
    twpack::PackOutput out;
    ASSERT_TRUE(Pack(kGame, &out));
    ASSERT_EQ(out.files.size(), 1u);
    EXPECT_EQ(out.files[0].name, "theme.mp3");
    EXPECT_EQ(std::string(out.files[0].bytes.begin(), out.files[0].bytes.end()),
              ReadRaw(std::string(TW_SOUND_TEST_DATA) + "/tone.mp3"));
    u32 audo = Payload(out, "AUDO");
    EXPECT_EQ(Word(out.data, audo), 2u);
    u32 tone = Word(out.data, audo + 4);
    EXPECT_EQ(Word(out.data, tone), (u32)Tone().size());
    EXPECT_EQ(std::memcmp(&out.data[tone + 4], Tone().data(), Tone().size()), 0);

    ASSERT_TRUE(Load(out.data));
    ASSERT_EQ(Sound_Count(), 3);
    struct Expect {
        const char* name;
        int kind;
        const char* extension;
        const char* file;
        double volume, pan;
        int effects;
        bool preload, wave;
    } expected[] = {
        {"snd_tone", 0, ".wav", "tone.wav", 0.5, -0.25, 3, true, true},
        {"snd_theme", 3, ".mp3", "theme.mp3", 1, 0, 0, true, false},
        {"snd_wind", 103, ".ogg", "wind.ogg", 1, 0, 0, false, true},
    };
    for (int i = 0; i < 3; ++i) {
        const Expect& e = expected[i];
        CSound* s = Sound_Data(i);
        ASSERT_NE(s, nullptr);
        char* name = Sound_GetName(i);
        EXPECT_STREQ(name, e.name);
        MEM_FREE(name);
        EXPECT_EQ(s->kind, e.kind) << e.name;
        EXPECT_STREQ(s->extension, e.extension);
        EXPECT_STREQ(s->fileName, e.file);
        EXPECT_EQ(s->volume, e.volume);
        EXPECT_EQ(s->pan, e.pan);
        EXPECT_EQ(s->effects, e.effects);
        EXPECT_EQ(s->preload, e.preload);
        EXPECT_EQ(s->waveData != nullptr, e.wave) << e.name;
    }
    EXPECT_EQ(Read_U32(Sound_Data(0)->waveData), (u32)Tone().size());
}

// Files the packer cannot take are errors with their manifest line.
TEST_F(SoundPackTest, SoundFilesThePackerRefuses)
{
    WriteRaw(folder + "/text.wav", "just text");
    WriteRaw(folder + "/song.mpeg", ReadRaw(std::string(TW_SOUND_TEST_DATA) + "/tone.mp3"));
    struct Case {
        const char* sounds;
        const char* error;
    } cases[] = {
        {R"({"a": {"file": "missing.wav"}})", "cannot read the sound file \"missing.wav\" of sound a"},
        {R"({"a": {"file": "text.wav"}})", "\"text.wav\" is not a WAV, Ogg Vorbis or MP3 file"},
        {R"({"a": {"file": "song.mpeg"}})", "the name of an MP3 file must end in .mp3"},
        {R"({"a": {}})", "sound a has no \"file\""},
        {R"({"a": {"file": "tone.wav", "loop": true}})", "unknown key \"loop\" in sound a"},
    };
    for (const Case& c : cases) {
        twpack::PackOutput out;
        std::string errors;
        EXPECT_FALSE(Pack(std::string(R"({"rooms": {"rm": {}}, "sounds": )") + c.sounds + "}", &out, &errors));
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_NE(errors.find("game.json:1:"), std::string::npos) << errors;
    }
}

// A sound entry or an AUDO entry that reaches past the file refuses the game.
TEST_F(SoundPackTest, TheLoaderRefusesSoundChunksOutsideTheFile)
{
    twpack::PackOutput out;
    ASSERT_TRUE(Pack(kGame, &out));
    u32 sond = Payload(out, "SOND"), audo = Payload(out, "AUDO");
    // The first sound's entry offset, its file-name text, the first AUDO
    // entry's offset and its byte count.
    const u32 places[] = {sond + 4, Word(out.data, sond + 4) + 12, audo + 4, Word(out.data, audo + 4)};
    for (int damage = 0; damage < 4; ++damage) {
        std::vector<uint8_t> bytes = out.data;
        u32 at = places[damage];
        u32 bad = (u32)bytes.size() + 100;
        for (int i = 0; i < 4; ++i) bytes[at + i] = (uint8_t)(bad >> (8 * i));
        GameFile_Reset();
        EXPECT_FALSE(Load(bytes)) << "damage " << damage;
    }
}

// Sound names in game code stand for the first sound of the name, compiled
// by the runner or by the packer.
TEST_F(SoundPackTest, SoundNamesInCodeAreTheFirstOfTheName)
{
    twpack::Game game;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::ReadManifest(R"({"sounds": {"a": {"file": "tone.wav"}, "b": {"file": "tone.wav"}},
        "scripts": {"scr": "return b;"}, "rooms": {"rm": {}}})",
                                     folder, "game.json", &game, &errors))
        << Pack_ErrorText(errors);
    game.sounds[0].name = "b";  // two sounds named b
    for (twpack::CodeMode mode : {twpack::CodeMode::Source, twpack::CodeMode::Compiled}) {
        twpack::PackSettings settings;
        settings.mode = mode;
        twpack::PackOutput out;
        ASSERT_TRUE(twpack::PackGame(game, settings, &out, &errors)) << Pack_ErrorText(errors);
        GameFile_Reset();
        ASSERT_TRUE(Load(out.data));
        EXPECT_EQ(Sound_Find("b"), 0);
        EXPECT_EQ(VMHarness::EvalText("return b;"), "0");
        VMHarness::CaptureConsole([] { EXPECT_TRUE(Script_Prepare()); });
        EXPECT_EQ(VMHarness::EvalText("return scr();"), "0");
    }
}

}  // namespace
}  // namespace soundtest
