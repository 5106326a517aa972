// The two walks over packed and hand-made games: log lines, dispatch,
// header values by version, TXTR and TPAG.
#include "LoaderTest.h"

#include "Code/Code_State.h"
#include "Code/Constants.h"

using namespace loadertest;

namespace {

// room_order lists the two rooms in the reverse of their declared order.
const char kSmallGame[] = R"({
  "name": "small", "display_name": "Small Game", "game_id": 77,
  "window": {"width": 320, "height": 200},
  "scripts": {"scr_one": "return 1;"},
  "objects": {"obj_a": {"events": {"create": "x = 1;"}}},
  "rooms": {"rm_first": {}, "rm_second": {}},
  "room_order": ["rm_second", "rm_first"]
})";

// The log must match exactly: fixed startup lines, then one line per chunk in packed order with
// its tag and length, and nothing more.
TEST_F(LoaderTest, PackedGameLoadsWithOneLinePerChunk)
{
    twpack::PackOutput out = PackOrFail(kSmallGame);
    bool ok = false;
    std::string log = LoadBoth(out.data, &ok);
    EXPECT_TRUE(ok) << log;

    std::string expected = "Get Header Information\nInitTWLFunctions\nID_STRG\nLoadGameData()\ninitialise everything!\n";
    for (const auto& c : out.chunks) expected += "Process Chunk: " + c.tag + "   " + std::to_string(c.length) + "\n";
    EXPECT_EQ(log, expected);

    const GameFileState& g = g_GameFile;
    // A packed game uses header version 14, and the first walk gives format number 800.
    EXPECT_EQ(g.headerVersion, 14);
    EXPECT_EQ(g.formatNumber, 800);
    EXPECT_EQ(g.windowWidth, 320);
    EXPECT_EQ(g.windowHeight, 200);
    EXPECT_EQ(g.gameId, 77);
    EXPECT_STREQ(g.projectName, "small");
    EXPECT_STREQ(g.displayName, "Small Game");
    EXPECT_STREQ(g.configName, "Default");
    EXPECT_EQ(g.debuggerPort, 0);
    EXPECT_FALSE(g.compiledCode);  // source mode: no CODE chunk
    EXPECT_EQ(g.stringCount, 0);
}

// The empty chunk is appended after the packed chunks.
TEST_F(LoaderTest, ZeroLengthChunksAreSkippedAndUnknownTagsFailTheLoad)
{
    twpack::PackOutput out = PackOrFail(kSmallGame);
    std::vector<uint8_t> bytes = out.data;
    // An unknown tag of length 0 is only logged.
    std::vector<uint8_t> empty = {'Q', 'Q', 'Q', 'Q', 0, 0, 0, 0};
    bytes.insert(bytes.end(), empty.begin(), empty.end());
    // The container's length word at byte 4 is rewritten to size - 8 so that it covers the
    // appended chunk.
    Write_U32(bytes.data() + 4, (u32)bytes.size() - 8);
    bool ok = false;
    std::string log = LoadBoth(bytes, &ok);
    EXPECT_TRUE(ok) << log;
    EXPECT_NE(log.find("Process Chunk: QQQQ   0\n"), std::string::npos);
    EXPECT_EQ(log.find("unknown Chunk"), std::string::npos);

    // With a payload it is unknown: logged, the walk goes on, the load fails.
    GameFile_Reset();
    // A one-word payload, so the unknown chunk is logged with length 4. The packed chunks follow
    // it, taken past their 8-byte container header.
    std::vector<uint8_t> unknown = Container({{"ZZZZ", Words({1})}});
    unknown.insert(unknown.end(), out.data.begin() + 8, out.data.end());
    Write_U32(unknown.data() + 4, (u32)unknown.size() - 8);
    log = LoadBoth(unknown, &ok);
    EXPECT_FALSE(ok);
    size_t at = log.find("unknown Chunk ZZZZ:4\n");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("Process Chunk: GEN8", at), std::string::npos);  // the walk went on
    EXPECT_NE(log.find("Failed to load the game\n"), std::string::npos);
}

// Header versions: where the room order, the window and the port come from.
TEST_F(LoaderTest, HeaderLayoutFollowsItsVersion)
{
    // The window is read from version 8 on, the debugger port only at 14, and the display name
    // only from 10 through 14.
    struct Case {
        int version;
        bool window;
        int port;
    };
    const Case cases[] = {{7, false, 0}, {8, true, 0}, {10, true, 0}, {12, true, 0},
                          {13, true, 0}, {14, true, 6510}, {15, true, 0}};
    for (const Case& c : cases) {
        GameFile_Reset();
        std::string json = R"({"format_version": )" + std::to_string(c.version) +
                           R"(, "debugger_port": 6510, "window": {"width": 100, "height": 50},
                              "rooms": {"a": {}, "b": {}, "c": {}}, "room_order": ["c", "a"]})";
        twpack::PackOutput out = PackOrFail(json);
        bool ok = false;
        std::string log = LoadBoth(out.data, &ok);
        EXPECT_TRUE(ok) << c.version << log;
        EXPECT_EQ(g_GameFile.headerVersion, c.version);
        EXPECT_EQ(g_GameFile.windowWidth, c.window ? 100 : 0) << c.version;
        EXPECT_EQ(g_GameFile.debuggerPort, c.port) << c.version;
        EXPECT_EQ(g_GameFile.displayName != nullptr, c.version >= 10 && c.version <= 14) << c.version;
        ASSERT_EQ(g_GameFile.roomOrderCount, 2) << c.version;
        // roomOrderOffset points at the first index, not at the count. Rooms a, b, c are 0, 1, 2,
        // so the order "c", "a" reads back as 2 then 0.
        EXPECT_EQ(Read_U32(g_GameFile.data + g_GameFile.roomOrderOffset), 2u) << c.version;
        EXPECT_EQ(Read_U32(g_GameFile.data + g_GameFile.roomOrderOffset + 4), 0u) << c.version;
    }
}

TEST_F(LoaderTest, WindowFlag0x1000TurnsTheExternalLibrarySwitchOn)
{
    // The switch is a global that survives loads, so it is cleared before each load. 4096 is
    // 0x1000; 4095 sets every lower bit but not that one.
    g_Code.externalLibrarySwitch = false;
    LoadBoth(PackOrFail(R"({"window": {"flags": 4096}})").data);
    EXPECT_EQ(g_GameFile.windowFlags, 0x1000u);
    EXPECT_TRUE(g_Code.externalLibrarySwitch);
    g_Code.externalLibrarySwitch = false;
    GameFile_Reset();
    LoadBoth(PackOrFail(R"({"window": {"flags": 4095}})").data);
    EXPECT_FALSE(g_Code.externalLibrarySwitch);
}

TEST_F(LoaderTest, OlderHeaderTagsSetFormat700OnTheSecondWalk)
{
    twpack::PackOutput out = PackOrFail(R"({"format_version": 7})");
    std::vector<uint8_t> bytes = out.data;
    // Byte 8 is the first chunk's tag, here the header.
    std::memcpy(bytes.data() + 8, "GEN7", 4);
    u8* data = Block(bytes);
    // Stdout is captured and thrown away to keep the two walks' log out of the test output. The
    // first walk still reports 800, and only the second turns the old tag into 700.
    testing::internal::CaptureStdout();
    Code_Load(data, (u32)bytes.size());
    int afterFirst = g_GameFile.formatNumber;
    bool ok = Game_ProcessChunks(data, (u32)bytes.size());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_EQ(afterFirst, 800);
    EXPECT_EQ(g_GameFile.formatNumber, 700);
}

// TPAG entries: 22 bytes with the page index at 20-21; TXTR entries: flags
// and the image's offset.
TEST_F(LoaderTest, TexturePagesBecomeTextureIds)
{
    // Layout: FORM, TPAG (count 3 + offsets), three 22-byte entries padded to
    // 24, TXTR (count 2 + offsets), two entries, image bytes.
    twpack::FileWriter w;
    w.BeginFile();
    w.BeginChunk("TPAG");
    w.U32(3);
    uint32_t table = w.Reserve(3);
    // Page -1 is written as the bytes 0xFF 0xFF and must stay -1 after loading.
    const int16_t pages[] = {1, 0, -1};
    std::vector<uint32_t> entries;
    for (int i = 0; i < 3; ++i) {
        entries.push_back(w.Here());
        w.Patch32(table + 4 * i, w.Here());
        // Ten 16-bit values, 1 to 10, fill bytes 0 to 19 of the entry. Align4 then pads the 22
        // bytes to 24.
        for (int k = 0; k < 10; ++k) {
            w.U8((uint8_t)(k + 1));
            w.U8(0);
        }
        w.U8((uint8_t)pages[i]);
        w.U8((uint8_t)((uint16_t)pages[i] >> 8));
        w.Align4();
    }
    w.EndChunk();
    w.BeginChunk("TXTR");
    w.U32(2);
    table = w.Reserve(2);
    uint32_t image = 0;
    for (int i = 0; i < 2; ++i) {
        w.Patch32(table + 4 * i, w.Here());
        w.U32((uint32_t)i);  // flags: the second may be halved
        image = w.Here() + 4;
        // Each entry's image offset is the position just past that offset word. For the second
        // entry, that is the PNG bytes written next.
        w.U32(image);
    }
    w.Bytes("\x89PNG", 4);
    w.EndChunk();
    w.EndFile();

    bool ok = false;
    std::string log = LoadBoth(w.Bytes(), &ok);
    EXPECT_TRUE(ok) << log;
    ASSERT_EQ(g_GameFile.textureCount, 2);
    // Reads the 16-bit page field back from the loaded data, which loading rewrote in place.
    auto field = [&](int i) {
        const u8* p = g_GameFile.data + entries[(size_t)i] + 20;
        return (int16_t)(p[0] | (p[1] << 8));
    };
    // Page field 1 became textureIds[1] and page field 0 became textureIds[0].
    EXPECT_EQ(field(0), (int16_t)g_GameFile.textureIds[1]);
    EXPECT_EQ(field(1), (int16_t)g_GameFile.textureIds[0]);
    EXPECT_EQ(field(2), -1);
    EXPECT_NE(log.find("what!!!!\n"), std::string::npos);
    // The rest of each entry is untouched.
    EXPECT_EQ(g_GameFile.data[entries[0]], 1);
    // Byte 18 of an entry is the low byte of its tenth value, 10.
    EXPECT_EQ(g_GameFile.data[entries[2] + 18], 10);
}

TEST_F(LoaderTest, TxtrWithoutTpagOnlyMakesTextures)
{
    // A count of 1, then the entry's offset, 20 (8-byte container header + 8-byte chunk header +
    // 4-byte count). At byte 20 come flags 0 and the image offset 28, and at byte 28 a zero word.
    std::vector<uint8_t> bytes = Container({{"TXTR", Words({1, 20, 0, 28, 0})}});
    bool ok = false;
    std::string log = LoadBoth(bytes, &ok);
    EXPECT_TRUE(ok) << log;
    EXPECT_EQ(g_GameFile.textureCount, 1);
    EXPECT_EQ(log.find("what"), std::string::npos);
}

}  // namespace

// The header's id counters must leave room for the ids the run hands out: at
// the end of the int range (or past it, negative as ints) the game is refused.
TEST_F(LoaderTest, HeaderIdCountersAtTheirEndAreRefused)
{
    twpack::PackOutput out = PackOrFail(kSmallGame);
    uint32_t header = ChunkPayload(out, "GEN8");
    // Bytes 12 and 16 of the GEN8 payload are the last instance id and the last tile id, which the
    // packer test also reads from the header.
    for (uint32_t at : {header + 12, header + 16}) {
        for (uint32_t value : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFEu}) {
            GameFile_Reset();
            std::vector<uint8_t> bytes = out.data;
            Write_U32(bytes.data() + at, value);
            // Only 0x7FFFFFFE leaves room for an id. 0x7FFFFFFF is at the end of the range, and
            // 0x80000000 and 0xFFFFFFFF are negative as ints.
            bool refused = value != 0x7FFFFFFEu;
            RunEnd end = RunUntilEnd([&] {
                Code_Load(Block(bytes), (u32)bytes.size());
                LoadGameData();
            });
            // A refused game ends with the load-failed status. A status of -1 means the run did
            // not end with an exit status.
            EXPECT_EQ(end.status, refused ? EXIT_STATUS_LOAD_FAILED : -1) << at << " " << value;
        }
    }
}
