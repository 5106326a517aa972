// The SHDR chunk as the packer writes it and the loader reads it: names,
// sources and attribute lists (nothing is built without a GL device), an
// extended entry's blocks, and payloads that do not fit the file.
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "LoaderTest.h"

using namespace loadertest;

namespace {

const char kShaders[] = R"({
  "shaders": {
    "sh_a": {"vertex": "void main() { gl_Position = vec4(0.0); }", "fragment": "void main() {}",
             "attributes": ["in_Position", "in_Colour", "in_Colour1"]},
    "sh_b": {"vertex": "vb", "fragment": "fb"}
  },
  "objects": {"o": {"events": {"create": "x = sh_b;"}}},
  "rooms": {"r": {"instances": [{"object": "o"}]}}
})";

class ShaderChunk : public LoaderTest {
protected:
    void TearDown() override
    {
        Shader_Reset();
        LoaderTest::TearDown();
    }
};

TEST_F(ShaderChunk, PackedEntriesAndTheirNames)
{
    for (twpack::CodeMode mode : {twpack::CodeMode::Source, twpack::CodeMode::Compiled}) {
        twpack::PackOutput out = PackOrFail(kShaders, mode);
        bool loaded = false;
        std::string log = LoadBoth(out.data, &loaded);
        ASSERT_TRUE(loaded) << log;
        ASSERT_EQ(Shader_Count(), 2);
        const Shader* a = Shader_Get(0);
        EXPECT_STREQ(a->name, "sh_a");
        EXPECT_EQ(a->type, 1);
        EXPECT_STREQ(a->sources[0], "void main() { gl_Position = vec4(0.0); }");
        EXPECT_STREQ(a->sources[1], "void main() {}");
        EXPECT_EQ(a->sources[2], nullptr);
        ASSERT_EQ(a->attribCount, 3);
        EXPECT_STREQ(a->attribNames[2], "in_Colour1");
        // No GL device here: nothing is built.
        EXPECT_EQ(a->program, -1);
        EXPECT_NE(a->error, nullptr);
        EXPECT_EQ(Shader_Get(1)->attribCount, 0);
        EXPECT_EQ(Shader_Find("sh_b"), 1);
        GameFile_Reset();
    }
}

// name, type with bit 31, 8 sources, no attributes, 2 extensions: four
// (offset, size) pairs and three words.
std::vector<uint8_t> ExtendedGame(uint32_t blockSize)
{
    twpack::FileWriter w;
    w.BeginFile();
    w.BeginChunk("SHDR");
    w.U32(2);
    uint32_t table = w.Here();
    w.U32(0);
    w.U32(0);  // an entry offset of 0: skipped
    w.Patch32(table, w.Here());
    w.TextRef("sh_x");
    w.U32(0x80000001u);
    w.TextRef("v");
    w.TextRef("f");
    for (int i = 2; i < 8; ++i) w.U32(0);
    w.U32(0);
    w.U32(2);
    uint32_t pairs = w.Here();
    for (int i = 0; i < 8; ++i) w.U32(0);
    uint32_t extra = w.Here();
    for (int i = 0; i < 3; ++i) w.U32(0);
    uint32_t block = w.Here();
    w.U32(0x11223344u);
    w.Patch32(pairs, block);
    w.Patch32(pairs + 4, blockSize);
    w.Patch32(extra, block);
    w.EndChunk();
    w.FinishWithTexts();
    return w.Bytes();
}

TEST_F(ShaderChunk, ExtendedEntryBlocks)
{
    bool loaded = false;
    std::string log = LoadBoth(ExtendedGame(4), &loaded);
    ASSERT_TRUE(loaded) << log;
    ASSERT_EQ(Shader_Count(), 1);
    const Shader* x = Shader_Get(0);
    EXPECT_EQ(x->type, 1);
    ASSERT_NE(x->blocks[0].data, nullptr);
    EXPECT_EQ(x->blocks[0].size, 4u);
    EXPECT_EQ(Read_U32(x->blocks[0].data), 0x11223344u);
    EXPECT_EQ(x->blocks[1].data, nullptr);
    EXPECT_EQ(x->extraBlocks[0], x->blocks[0].data);
    EXPECT_EQ(x->extraBlocks[1], nullptr);
    GameFile_Reset();
    // A block reaching past the file refuses the game.
    LoadBoth(ExtendedGame(0x10000), &loaded);
    EXPECT_FALSE(loaded);
}

}  // namespace
