// VARI and FUNC: reference chains patched in place inside CODE, and the load
// errors of unknown names, chains that leave the code, missing code chunks
// and code entries that fail the byte-code check.

#include "LoaderTest.h"
#include "Code/Builtin.h"
#include "Code/VariableNames.h"

using namespace loadertest;

namespace {

uint32_t Operand(const Built& b, int i)
{
    return Read_U32(g_GameFile.data + b.instr[i] + 4);
}

TEST_F(LoaderTest, ChainsArePatchedWithIds)
{
    // Variable a at 0 and 2 (kind bits kept); function forward from 3 back to
    // 1 (distance -16); a variable with no references.
    const uint32_t operands[4] = {VMREF_WHOLE | VMREF_IMMEDIATE_TARGET | 16u, 0, VMREF_INSTANCE_ID | VMREF_ID_MASK, (uint32_t)-16};
    Built b = Build(operands, {{"a", 2, 0}, {"unused_name", 0, -1, 0}}, {{"loader_test_fn", 2, 3}});
    bool ok = false;
    std::string log = LoadBoth(b.bytes, &ok);
    EXPECT_TRUE(ok) << log;
    EXPECT_NE(log.find("VARI_Load()\n"), std::string::npos);
    int a = Variable_FindOrAddId("a");
    int fn = TestFunctionId();
    EXPECT_EQ(Operand(b, 0), (VMREF_WHOLE | VMREF_IMMEDIATE_TARGET) | (uint32_t)a);
    EXPECT_EQ(Operand(b, 2), VMREF_INSTANCE_ID | (uint32_t)a);
    EXPECT_EQ(Operand(b, 3), (uint32_t)fn);
    EXPECT_EQ(Operand(b, 1), (uint32_t)fn);
    EXPECT_EQ(g_GameFile.variWords, 6);
    EXPECT_TRUE(g_GameFile.compiledCode);
    EXPECT_EQ(g_GameFile.codeCount, 1);
}

// The game with the chunk's tag made one the loader passes over.
Built Without(Built b, const char* tag)
{
    for (uint32_t pos = 8; pos + 8 <= b.bytes.size(); pos += 8 + WordAt(b.bytes, pos + 4))
        if (std::memcmp(b.bytes.data() + pos, tag, 4) == 0) std::memcpy(b.bytes.data() + pos, "DAFL", 4);
    return b;
}

// Each case ends the run with status 1 and its message.
TEST_F(LoaderTest, BadNamesAndChainsAreLoadErrors)
{
    const uint32_t forward[4] = {16, 0, 0, 0};
    struct Case {
        const char* what;
        Built built;
        const char* message;
    };
    Built outside = Build(forward, {{"a", 1, -1, 4}}, {});
    const uint32_t wild[4] = {0x0FFFFFF0u, 0, 0, 0};
    Built wildJump = Build(wild, {{"a", 2, 0}}, {});
    Built misaligned = Build(forward, {{"a", 1, -1, 0}}, {});
    Built tooMany = Build(forward, {{"a", 1000, 0}}, {});
    Built unknown = Build(forward, {}, {{"no_such_function_here", 1, 0}});
    Built badLength = Build(forward, {{"a", 1, 0}}, {}, true);
    const Case cases[] = {
        {"first reference outside CODE", outside, "Error on load\nBad reference chain of variable a"},
        {"distance leaves CODE", wildJump, "Error on load\nBad reference chain of variable a"},
        {"misaligned reference", misaligned, "Error on load\nBad reference chain of variable a"},
        {"count larger than CODE", tooMany, "Error on load\nBad reference chain of variable a"},
        {"unknown function", unknown, "Error on load\nUnable to find function no_such_function_here\n"},
        {"VARI length", badLength, "Error on load\nVARI chunk length 16 is not a multiple of 12"},
        {"no VARI", Without(outside, "VARI"), "Error on load\nThe game's code needs a VARI chunk\n"},
        {"no FUNC", Without(outside, "FUNC"), "Error on load\nThe game's code needs a FUNC chunk\n"},
        {"no STRG", Without(outside, "STRG"), "Error on load\nThe game's code needs a STRG chunk\n"},
    };
    for (const Case& c : cases) {
        // Misaligned: point the first reference one byte into the entry.
        std::vector<uint8_t> bytes = c.built.bytes;
        if (std::string(c.what) == "misaligned reference") {
            uint32_t vari = 8 + 8 + 52;  // FORM, CODE header and payload
            Write_U32(bytes.data() + vari + 8 + 8, c.built.instr[0] + 2);
        }
        EXPECT_TRUE(EndedWithText(RunUntilEnd([&] {
                                      Code_Load(Block(bytes), (u32)bytes.size());
                                      LoadGameData();
                                  }),
                                  EXIT_STATUS_LOAD_FAILED, c.message))
            << c.what;
    }
}

// A code entry that fails the byte-code check refuses the game, naming the
// entry, the offset in its code and the fault.
TEST_F(LoaderTest, MalformedCodeEntriesAreLoadErrors)
{
    twpack::PackOutput out = PackOrFail(R"({
      "objects": {"o": {"events": {"create": "a = 1; b = a + 2;"}}},
      "rooms": {"r": {"instances": [{"object": "o"}]}}
    })", twpack::CodeMode::Compiled);
    uint32_t code = ChunkPayload(out, "CODE");
    uint32_t entry = WordAt(out.data, code + 4);
    std::string name = (const char*)out.data.data() + WordAt(out.data, entry);
    struct Case {
        uint32_t offset;  // in the entry's code
        uint32_t word;
        std::string message;
    } cases[] = {
        {0, 0x08220000u, "DoAdd expects an int32, found nothing"},
        {0, 0xB7000100u, "DoBranch leads outside the code (to 1024)"},
        {0, 0x9F050000u, "DoBreak expects a variable, found nothing"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = out.data;
        Write_U32(bytes.data() + entry + 8 + c.offset, c.word);
        std::string message = "Error on load\nCode entry 0 (" + name + ") is malformed at offset " +
                              std::to_string(c.offset) + ": " + c.message + "\n";
        EXPECT_TRUE(EndedWithText(RunUntilEnd([&] {
                                      Code_Load(Block(bytes), (u32)bytes.size());
                                      LoadGameData();
                                  }),
                                  EXIT_STATUS_LOAD_FAILED, message))
            << c.message;
    }
}

// A room order entry outside the game's rooms refuses the game.
TEST_F(LoaderTest, RoomOrderOutsideTheRoomsIsALoadError)
{
    twpack::PackOutput out = PackOrFail(R"({
      "rooms": {"r0": {}, "r1": {}}
    })", twpack::CodeMode::Compiled);
    uint32_t h = ChunkPayload(out, "GEN8");
    ASSERT_EQ(WordAt(out.data, h + 32 * 4), 2u);
    uint32_t first = h + 33 * 4;
    struct Case {
        int entry;
        int32_t room;
        const char* message;  // null: the game loads
    } cases[] = {
        {0, 1, nullptr},
        {1, 0, nullptr},
        {0, 2, "Error on load\nThe room order names room 2; the game has 2 rooms\n"},
        {1, 0x7FFFFFFF, "Error on load\nThe room order names room 2147483647; the game has 2 rooms\n"},
        {0, -1, "Error on load\nThe room order names room -1; the game has 2 rooms\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = out.data;
        Write_U32(bytes.data() + first + 4 * c.entry, (uint32_t)c.room);
        bool loaded = false;
        RunEnd end = RunUntilEnd([&] {
            Code_Load(Block(bytes), (u32)bytes.size());
            loaded = LoadGameData();
        });
        if (c.message == nullptr) EXPECT_TRUE(loaded) << c.room;
        else EXPECT_TRUE(EndedWithText(end, EXIT_STATUS_LOAD_FAILED, c.message)) << c.room;
    }
}

}  // namespace
