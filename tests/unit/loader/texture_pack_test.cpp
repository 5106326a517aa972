// Texture pages in the packer: images cropped and shelf-packed onto pages,
// pages given exactly with their entries, the errors; and the loaded
// entries as known texture values.
#include <sys/stat.h>

#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/PNG_Main.h"
#include "LoaderTest.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

using namespace loadertest;

namespace {

struct Entry {
    int16_t f[11];
};

class TexturePack : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryManager::Init();
        ASSERT_NE(folder.path, "");
    }

    // An RGBA PNG in the folder: w x h, transparent but for the opaque
    // rectangle (x, y, ow, oh) of colour.
    void Image(const std::string& name, int w, int h, int x, int y, int ow, int oh, uint32_t colour = 0xFF3366CCu)
    {
        std::vector<uint8_t> rgba((size_t)w * h * 4, 0);
        for (int j = y; j < y + oh; ++j)
            for (int i = x; i < x + ow; ++i)
                for (int c = 0; c < 4; ++c) rgba[((size_t)j * w + i) * 4 + c] = (uint8_t)(colour >> (8 * c));
        WriteRaw(folder.path + "/" + name, fixtures::MakeRGBAPNG(w, h, rgba));
    }

    bool Pack(const std::string& json, twpack::PackOutput* out, std::string* errorText = nullptr)
    {
        twpack::PackSettings settings;
        std::vector<twpack::Diagnostic> errors;
        bool ok = twpack::PackManifest(json, settings, out, &errors, folder.path, "game.json");
        if (errorText != nullptr) *errorText = Pack_ErrorText(errors);
        else EXPECT_TRUE(ok) << Pack_ErrorText(errors);
        return ok;
    }

    static std::vector<Entry> Entries(const twpack::PackOutput& out)
    {
        std::vector<Entry> entries;
        uint32_t p = ChunkPayload(out, "TPAG");
        for (uint32_t i = 0; i < WordAt(out.data, p); ++i) {
            Entry e;
            std::memcpy(e.f, &out.data[WordAt(out.data, p + 4 + 4 * i)], 22);
            entries.push_back(e);
        }
        return entries;
    }

    // Page i's flags and data (to the end of the chunk).
    static std::pair<uint32_t, std::vector<uint8_t>> Page(const twpack::PackOutput& out, uint32_t i)
    {
        uint32_t p = ChunkPayload(out, "TXTR");
        uint32_t entry = WordAt(out.data, p + 4 + 4 * i);
        uint32_t data = WordAt(out.data, entry + 4);
        uint32_t end = p + WordAt(out.data, p - 4);
        return {WordAt(out.data, entry), std::vector<uint8_t>(out.data.begin() + data, out.data.begin() + end)};
    }

    ScratchFolder folder{"texpack"};
};

// Margins are cropped into the offsets and crop size; images go on shelves
// tallest first, two pixels apart; a page shrinks to the powers of two it
// needs; what does not fit opens another page.
TEST_F(TexturePack, ImagesAreCroppedAndPacked)
{
    Image("a.png", 10, 8, 2, 1, 5, 6);    // opaque 5 x 6 at (2, 1)
    Image("b.png", 4, 4, 0, 0, 4, 4);     // no margin
    Image("c.png", 30, 3, 0, 0, 30, 3);   // a wide strip
    Image("blank.png", 3, 3, 0, 0, 0, 0); // nothing visible
    twpack::PackOutput out;
    ASSERT_TRUE(Pack(R"({"texture_page_size": 32, "pages_may_halve": true, "images": {
        "img_a": {"file": "a.png"}, "img_b": {"file": "b.png"}, "img_c": {"file": "c.png"},
        "img_blank": {"file": "blank.png"}, "img_whole": {"file": "a.png", "crop": false}}})",
                     &out));
    std::vector<Entry> e = Entries(out);
    ASSERT_EQ(e.size(), 5u);
    // x, y, w, h, x offset, y offset, crop w, crop h, frame w, frame h, page
    auto fields = [](const Entry& en) { return std::vector<int16_t>(en.f, en.f + 11); };
    EXPECT_EQ(fields(e[4]), (std::vector<int16_t>{0, 0, 10, 8, 0, 0, 10, 8, 10, 8, 0}));    // tallest first
    EXPECT_EQ(fields(e[0]), (std::vector<int16_t>{12, 0, 5, 6, 2, 1, 5, 6, 10, 8, 0}));
    EXPECT_EQ(fields(e[1]), (std::vector<int16_t>{19, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}));
    EXPECT_EQ(fields(e[2]), (std::vector<int16_t>{0, 10, 30, 3, 0, 0, 30, 3, 30, 3, 0}));  // the next shelf
    EXPECT_EQ(fields(e[3]), (std::vector<int16_t>{0, 15, 1, 1, 0, 0, 1, 1, 3, 3, 0}));  // a third shelf
    auto [flags, data] = Page(out, 0);
    EXPECT_EQ(flags, 1u);
    int w = 0, h = 0;
    const u8* px = PNG_LoadImage(data.data(), (int)data.size(), &w, &h, false);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    auto at = [&](int x, int y) { return std::vector<uint8_t>(px + ((size_t)y * w + x) * 4, px + ((size_t)y * w + x) * 4 + 4); };
    EXPECT_EQ(at(12, 0), (std::vector<uint8_t>{0xCC, 0x66, 0x33, 0xFF}));  // img_a's first opaque pixel
    EXPECT_EQ(at(16, 5), (std::vector<uint8_t>{0xCC, 0x66, 0x33, 0xFF}));
    EXPECT_EQ(at(17, 0), (std::vector<uint8_t>{0, 0, 0, 0}));              // the gap
    EXPECT_EQ(at(2, 1), (std::vector<uint8_t>{0xCC, 0x66, 0x33, 0xFF}));   // img_whole kept its margin
    EXPECT_EQ(at(1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
    PNG_FreeDecoder();

    // Images that do not fit a page beside or below each other open pages
    // of their own.
    Image("d.png", 10, 10, 0, 0, 10, 10);
    twpack::PackOutput small;
    ASSERT_TRUE(Pack(R"({"texture_page_size": 16, "images": {"img_a": {"file": "d.png"},
        "img_b": {"file": "d.png"}, "img_c": {"file": "b.png"}}})",
                     &small));
    e = Entries(small);
    EXPECT_EQ(e[0].f[10], 0);
    EXPECT_EQ(e[1].f[10], 1);
    EXPECT_EQ((std::vector<int16_t>{e[2].f[0], e[2].f[1], e[2].f[10]}), (std::vector<int16_t>{12, 0, 1}));
    EXPECT_EQ(Page(small, 0).first, 0u);
}

TEST_F(TexturePack, PagesGivenExactly)
{
    Image("p.png", 8, 4, 0, 0, 8, 4);
    WriteRaw(folder.path + "/junk.bin", std::string("\x89PNG not really", 15));
    twpack::PackOutput out;
    ASSERT_TRUE(Pack(R"({"texture_pages": [
        {"file": "p.png", "may_halve": true, "entries": [{}, {"x": 2, "y": 1, "width": 3, "height": 2,
          "x_offset": 4, "crop_width": 2, "page": -7}]},
        {"file": "p.png", "format": "raw", "raw_kind": 1},
        {"file": "junk.bin", "entries": [{"name": "j", "width": 1, "height": 1, "frame_height": 9}]}],
        "images": {"img": {"file": "p.png"}}})",
                     &out));
    std::vector<Entry> e = Entries(out);
    ASSERT_EQ(e.size(), 4u);
    auto fields = [](const Entry& en) { return std::vector<int16_t>(en.f, en.f + 11); };
    EXPECT_EQ(fields(e[0]), (std::vector<int16_t>{0, 0, 8, 4, 0, 0, 8, 4, 8, 4, 0}));
    EXPECT_EQ(fields(e[1]), (std::vector<int16_t>{2, 1, 3, 2, 4, 0, 2, 2, 6, 2, -7}));
    EXPECT_EQ(fields(e[2]), (std::vector<int16_t>{0, 0, 1, 1, 0, 0, 1, 1, 1, 9, 2}));
    EXPECT_EQ(e[3].f[10], 3);  // the image's page comes after the given ones
    EXPECT_EQ(Page(out, 0).first, 1u);
    std::vector<uint8_t> raw = Page(out, 1).second;
    ASSERT_GE(raw.size(), 16u + 8 * 4 * 2);
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "RAW ");
    EXPECT_EQ(WordAt(raw, 4), 8u);
    EXPECT_EQ(WordAt(raw, 12), 1u);
    EXPECT_EQ(raw[16] | raw[17] << 8, 0xC63F);  // 0xCC, 0x66, 0x33, 0xFF to 4 bits each
    std::vector<uint8_t> junk = Page(out, 2).second;
    EXPECT_EQ(std::string(junk.begin(), junk.begin() + 15), std::string("\x89PNG not really", 15));
}

TEST_F(TexturePack, Errors)
{
    Image("big.png", 40, 10, 0, 0, 40, 10);
    Image("ok.png", 2, 2, 0, 0, 2, 2);
    WriteRaw(folder.path + "/text.png", std::string("hello"));
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"texture_page_size": 32, "images": {"img": {"file": "big.png"}}})",
         "image img is 40 x 10, larger than the texture page size 32"},
        {R"({"images": {"img": {"file": "missing.png"}}})", "cannot read"},
        {R"({"images": {"img": {"file": "text.png"}}})", "is no PNG"},
        {R"({"images": {"img": {}}})", "has no \"file\""},
        {R"({"images": {"img": {"file": "ok.png"}}, "texture_pages": [{"file": "ok.png", "entries": [{"name": "img"}]}]})",
         "two images are named img"},
        {R"({"texture_pages": [{"file": "text.png", "entries": [{}]}]})", "needs its width and height"},
        {R"({"texture_pages": [{"file": "text.png", "format": "raw"}]})", "is no PNG to store as raw"},
        {R"({"texture_pages": [{"file": "ok.png", "format": "bmp"}]})", "cannot be \"bmp\""},
        {R"({"texture_page_size": 4096})", "must be a whole number from 16 to 2048"},
        {R"({"texture_page": 64})", "did you mean texture_pages?"},
    };
    for (const Case& c : cases) {
        twpack::PackOutput out;
        std::string text;
        EXPECT_FALSE(Pack(c.json, &out, &text)) << c.json;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.json << "\n" << text;
    }
}

// An image that cannot be read is reported once, at its own entry, however
// many sprites show it (not at the first sprite's line).
TEST_F(TexturePack, UnreadableImageIsReportedAtItsEntry)
{
    Image("ok.png", 2, 2, 0, 0, 2, 2);
    WriteRaw(folder.path + "/text.png", std::string("hello"));
    ASSERT_EQ(mkdir((folder.path + "/folder.png").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((folder.path + "/fifo.png").c_str(), 0600), 0);
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"missing.png", "cannot read"},
        {"text.png", "is no PNG"},
        {"folder.png", "cannot read"},
        {"fifo.png", "cannot read"},
    };
    for (const auto& c : cases) {
        std::string json = std::string(R"({"sprites": {"spr_a": {"frames": ["img_ok", "img_bad"]},
  "spr_b": {"frames": ["img_bad"]}},
  "images": {"img_ok": {"file": "ok.png"},
    "img_bad": {"file": ")") + c.file + R"("}}})";
        twpack::PackSettings settings;
        twpack::PackOutput out;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_FALSE(twpack::PackManifest(json, settings, &out, &errors, folder.path, "game.json")) << c.file;
        ASSERT_EQ(errors.size(), 1u) << Pack_ErrorText(errors);
        EXPECT_EQ(errors[0].Text().rfind("game.json:4:5: image img_bad: ", 0), 0u) << errors[0].Text();
        EXPECT_NE(errors[0].message.find(c.says), std::string::npos) << errors[0].Text();
    }
}

// Loaded entries are known texture values; their page indices became ids.
TEST_F(TexturePack, LoadedEntriesAreKnownTextureValues)
{
    GR_Texture_Reset();
    Image("p.png", 4, 4, 0, 0, 4, 4);
    twpack::PackOutput out;
    ASSERT_TRUE(Pack(R"({"rooms": {"rm": {}}, "texture_pages": [{"file": "p.png", "entries": [{}, {"page": 3}]}]})",
                     &out));
    bool ok = false;
    std::string log = LoadBoth(out.data, &ok);
    ASSERT_TRUE(ok) << log;
    ASSERT_EQ(g_GameFile.textureCount, 1);
    uint32_t tpag = ChunkPayload(out, "TPAG");
    const TexturePageEntry* first = (const TexturePageEntry*)(g_GameFile.data + WordAt(out.data, tpag + 4));
    const TexturePageEntry* second = (const TexturePageEntry*)(g_GameFile.data + WordAt(out.data, tpag + 8));
    EXPECT_EQ(first->texture, g_GameFile.textureIds[0]);
    EXPECT_EQ(second->texture, 3);
    TextureRef ref = GR_TextureValue_Resolve(GR_TextureValue_FromEntry(first));
    EXPECT_EQ(ref.entry, first);
    EXPECT_EQ(GR_TextureValue_Resolve(GR_TextureValue_FromEntry(second)).entry, second);
    EXPECT_EQ(GR_TextureValue_Resolve((s64)(uintptr_t)((const u8*)first + 2)).entry, nullptr);
    EXPECT_EQ(GR_Texture_GetHandle(first->texture)->data, g_GameFile.data + WordAt(out.data, WordAt(out.data, ChunkPayload(out, "TXTR") + 4) + 4));
    GR_Texture_Reset();
}

}  // namespace
