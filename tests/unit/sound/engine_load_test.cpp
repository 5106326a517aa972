// The audio engine's sounds from the game data: SOND kinds, names, the AUDO
// binding with its checks against the file, the lookups by id and by name,
// and the packer's side of it.
#include <climits>

#include "Code/Constants.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Group.h"
#include "unit/sound/AudioTest.h"

namespace soundtest {
namespace {

using EngineLoadTest = AudioTest;

u32 Word(const std::vector<uint8_t>& b, u32 at)
{
    return (u32)b[at] | ((u32)b[at + 1] << 8) | ((u32)b[at + 2] << 16) | ((u32)b[at + 3] << 24);
}
void Put(std::vector<uint8_t>& b, u32 at, u32 v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
// The payload offset of a chunk of a packed file.
u32 Payload(const std::vector<uint8_t>& b, const char* tag)
{
    for (u32 at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
        if (std::memcmp(&b[at], tag, 4) == 0) return at + 8;
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

// Each kind of the SOND entry gives its way of playing; WAV bytes become an
// OpenAL buffer at preparation, the others wait for the stream threads.
TEST_F(EngineLoadTest, KindsNamesAndLookups)
{
    LoadGame(R"({"w": {"file": "tone.wav", "volume": 0.5}, "s5": {"file": "tone.wav", "kind": 5},
                 "s100": {"file": "tone.wav", "kind": 100}, "w101": {"file": "tone.wav", "kind": 101},
                 "c102": {"file": "tone.wav", "kind": 102}, "d103": {"file": "tone.wav", "kind": 103},
                 "w104": {"file": "tone.wav", "kind": 104}, "wneg": {"file": "tone.wav", "kind": -3}})");
    struct Expect {
        const char* name;
        bool streamed, compressed, decompress, buffer;
        int type;
    } expected[] = {
        {"w", false, false, false, true, 0},       {"s5", true, true, false, false, 1},
        {"s100", true, true, false, false, 1},     {"w101", false, false, false, true, 0},
        {"c102", false, true, false, false, 0},    {"d103", false, false, true, false, 0},
        {"w104", false, false, false, true, 0},    {"wneg", false, false, false, true, 0},
    };
    ASSERT_EQ(Audio_AssetCount(), 8);
    EXPECT_TRUE(Audio_IsAvailable());
    for (int id = 0; id < 8; ++id) {
        const Expect& e = expected[id];
        CAudioSound* s = Audio_GetSound(id);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(Audio_GetName(id), e.name);
        EXPECT_EQ(Audio_Find(e.name), id);
        EXPECT_EQ(s->streamed, e.streamed) << e.name;
        EXPECT_EQ(s->compressed, e.compressed) << e.name;
        EXPECT_EQ(s->decompressAtLoad, e.decompress) << e.name;
        EXPECT_EQ(s->alBuffer > 0, e.buffer) << e.name;
        EXPECT_EQ(Audio_GetType(id), e.type) << e.name;
        EXPECT_EQ(s->fileName, "tone.wav");
        EXPECT_EQ(s->data != nullptr, true);
        EXPECT_TRUE(Audio_Exists(id));
    }
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain, 0.5f);
    EXPECT_EQ(Audio_Find("nothing"), -1);
    EXPECT_EQ(Audio_Find(""), -1);
    for (int id : {8, -1, kAudioBufferSoundBase, kAudioQueueBase, kAudioStreamBase, 12345, INT_MIN, INT_MAX}) {
        EXPECT_EQ(Audio_GetSound(id), nullptr) << id;
        EXPECT_STREQ(Audio_GetName(id), "<undefined>") << id;
        EXPECT_EQ(Audio_GetType(id), -1) << id;
        EXPECT_FALSE(Audio_Exists(id)) << id;
    }
    // An instance names its sound, and only while it plays.
    int i = Play(0);
    EXPECT_EQ(i, kAudioFirstInstanceId);
    EXPECT_STREQ(Audio_GetName(i), "w");
    EXPECT_EQ(Audio_GetType(i), -1);
    EXPECT_TRUE(Audio_Exists(i));
    Audio_StopSound(i);
    EXPECT_STREQ(Audio_GetName(i), "<undefined>");
}

// A name given to two sounds stands for the later one, in the lookups and in
// game code, compiled by the runner or by the packer.
TEST_F(EngineLoadTest, ANameStandsForTheLastSoundOfIt)
{
    twpack::Game game;
    std::vector<twpack::Diagnostic> errors;
    ASSERT_TRUE(twpack::ReadManifest(R"({"options": {"new_audio": true},
        "sounds": {"a": {"file": "tone.wav"}, "b": {"file": "tone.wav"}, "c": {"file": "tone.wav"}},
        "scripts": {"scr": "return b;"}, "rooms": {"rm": {}}})",
                                     folder, "game.json", &game, &errors))
        << Pack_ErrorText(errors);
    game.sounds[0].name = "b";
    for (twpack::CodeMode mode : {twpack::CodeMode::Source, twpack::CodeMode::Compiled}) {
        twpack::PackSettings settings;
        settings.mode = mode;
        twpack::PackOutput out;
        ASSERT_TRUE(twpack::PackGame(game, settings, &out, &errors)) << Pack_ErrorText(errors);
        Audio_Reset();
        GameFile_Reset();
        ASSERT_TRUE(Load(out.data));
        EXPECT_EQ(Audio_Find("b"), 1);
        EXPECT_EQ(VMHarness::EvalText("return b;"), "1");
        VMHarness::CaptureConsole([] { EXPECT_TRUE(Script_Prepare()); });
        EXPECT_EQ(VMHarness::EvalText("return scr();"), "1");
        EXPECT_EQ(VMHarness::EvalText("return asset_get_type(\"c\");"), "2");
    }
}

// Outside data: an AUDO entry whose offset or byte count reaches past the
// file leaves that sound without data (it plays nothing) and the game loads;
// a SOND entry outside the file refuses the game.
TEST_F(EngineLoadTest, AudoEntriesAreCheckedAgainstTheFile)
{
    std::vector<uint8_t> packed = Pack(R"({"a": {"file": "tone.wav"}, "b": {"file": "tone.wav"}})");
    u32 audo = Payload(packed, "AUDO"), sond = Payload(packed, "SOND");
    u32 size = (u32)packed.size();
    struct Damage {
        const char* what;
        u32 at, value;
    } cases[] = {
        {"entry offset past the end", audo + 4, size + 100},
        {"entry offset at the last bytes", audo + 4, size - 2},
        {"byte count past the end", Word(packed, audo + 4), size},
        {"byte count wrapping", Word(packed, audo + 4), 0xFFFFFFFFu},
        {"audo index out of the table", Word(packed, sond + 4) + 32, 7},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> bytes = packed;
        Put(bytes, d.at, d.value);
        Audio_Reset();
        GameFile_Reset();
        std::string console;
        ASSERT_TRUE(Load(bytes, &console)) << d.what;
        EXPECT_EQ(Audio_GetSound(0)->data, nullptr) << d.what;
        EXPECT_EQ(Audio_GetSound(0)->alBuffer, kAudioNoBuffer) << d.what;
        EXPECT_NE(Audio_GetSound(1)->alBuffer, kAudioNoBuffer) << d.what;
        if (d.at != Word(packed, sond + 4) + 32) {
            EXPECT_NE(console.find("Audio_WAVs: the data of sound 0 lies outside the file"), std::string::npos)
                << d.what << "\n" << console;
        }
        // It plays nothing: an instance id, no voice that sounds.
        int i = Play(0);
        EXPECT_GT(i, kAudioInstanceBase) << d.what;
        EXPECT_FALSE(Audio_IsPlaying(i)) << d.what;
    }
    // WAV bytes that are not a WAV file: the sound stays without a buffer.
    std::vector<uint8_t> bytes = packed;
    u32 entry = Word(bytes, audo + 4);
    std::memcpy(&bytes[entry + 4], "JUNK", 4);
    Audio_Reset();
    GameFile_Reset();
    std::string console;
    ASSERT_TRUE(Load(bytes, &console));
    EXPECT_EQ(Audio_GetSound(0)->alBuffer, kAudioNoBuffer);
    EXPECT_NE(console.find("Audio_PrepareSound: the WAV data of \"tone.wav\" does not load"), std::string::npos)
        << console;

    bytes = packed;
    Put(bytes, sond + 4, size + 8);
    Audio_Reset();
    GameFile_Reset();
    EXPECT_FALSE(Load(bytes));
}

// With the engine off the older layer reads the chunks and the engine holds
// nothing; "-noaudio" turns the engine off whatever the options say.
TEST_F(EngineLoadTest, EngineOffAndSoundDisabled)
{
    LoadGame(R"({"a": {"file": "tone.wav"}})", false);
    EXPECT_FALSE(Audio_IsAvailable());
    EXPECT_EQ(Audio_AssetCount(), 0);
    EXPECT_EQ(Sound_Count(), 1);
    EXPECT_EQ(Play(0), -1);

    Sound_Reset();
    GameFile_Reset();
    noAudio = true;
    LoadGame(R"({"a": {"file": "tone.wav"}})");
    EXPECT_FALSE(Audio_IsAvailable());
    EXPECT_EQ(Real("audio_system", {}), 0);
    EXPECT_EQ(Play(0), -1);
    EXPECT_EQ(Real("audio_sound_length", {0}), -1);
    EXPECT_EQ(Audio_GetType(0), -1);
    EXPECT_FALSE(Audio_Exists(0));
}

// The packer: the seventh SOND word is the audio group (0); MP3 music is
// refused with the engine on.
TEST_F(EngineLoadTest, ThePackerWithTheEngineOn)
{
    std::vector<uint8_t> packed = Pack(R"({"a": {"file": "tone.wav", "preload": false}})");
    u32 sond = Payload(packed, "SOND");
    EXPECT_EQ(Word(packed, Word(packed, sond + 4) + 28), 0u);

    WriteRaw(folder + "/theme.mp3", ReadRaw(std::string(TW_SOUND_TEST_DATA) + "/tone.mp3"));
    twpack::PackSettings settings;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    EXPECT_FALSE(twpack::PackManifest(
        R"({"options": {"new_audio": true}, "sounds": {"m": {"file": "theme.mp3"}}, "rooms": {"rm": {}}})",
        settings, &out, &errors, folder));
    EXPECT_NE(Pack_ErrorText(errors).find("sound m: the audio engine (options.new_audio) plays WAV and Ogg "
                                          "Vorbis, not MP3"),
              std::string::npos)
        << Pack_ErrorText(errors);
}

}  // namespace
}  // namespace soundtest
