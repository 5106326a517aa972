// The secure map file: saved and loaded on one device, refused on another,
// its layout, its header, and files that were cut or changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Base/Base64.h"
#include "Base/Digest.h"
#include "Support/Support_DSSecure.h"
#include "Support/Support_JSON.h"
#include "host/HostDevice.h"
#include "unit/ds/DSSource.h"
#include "support/TempFolder.h"

namespace {

using dssource::MapTree;
using dssource::TakeError;

class SecureTest : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        dssource::SetUp();
        unsetenv("TW_DEVICE_ID");
        unsetenv("TW_SECURE_MAP_KEY");
        HostDevice_SetUniqueId("device-A");
        DSMap_SetSecureKey(nullptr);
    }
    void TearDown() override
    {
        HostDevice_SetUniqueId(nullptr);
        DSMap_SetSecureKey(nullptr);
        unsetenv("TW_DEVICE_ID");
        unsetenv("TW_SECURE_MAP_KEY");
        dssource::TearDown();
        FileAreas::TearDown();
    }

    static std::string Run(const std::string& text) { return dssource::Run(text); }

    static std::string Header(const char* id, const DSSecureKey& key = kDSSecureKeyDefault)
    {
        char out[81];
        DSMap_SecureHeaderFor(id, key, out);
        return out;
    }
};

TEST_F(SecureTest, SavedAndLoadedOnTheSameDeviceRefusedOnAnother)
{
    EXPECT_EQ(Run("m = ds_map_create(); ds_map_add(m, \"name\", \"hero\"); ds_map_add(m, 7, 12.25);"
                  "l = ds_list_create(); ds_list_add(l, 1, \"two\"); ds_map_add_list(m, \"l\", l);"
                  "n = ds_map_create(); ds_map_add(n, \"deep\", true); ds_map_add_map(m, \"n\", n);"
                  "show_debug_message(ds_map_secure_save(m, \"saves/slot.dat\"));"
                  "show_debug_message(ds_map_secure_load(\"saves/slot.dat\"))"),
              "0|3");
    // Numbers come back as reals, nested structures marked, real keys as
    // their names.
    EXPECT_EQ(MapTree(3), "{7=12.25;l=[1,'two'];n={deep=1};name='hero'}");
    EXPECT_TRUE(Exists(save + "saves/slot.dat"));

    HostDevice_SetUniqueId("device-B");
    EXPECT_EQ(Run("show_debug_message(ds_map_secure_load(\"saves/slot.dat\"))"), "-1");
    setenv("TW_DEVICE_ID", "device-A", 1);  // the setting, when nothing overrides it
    HostDevice_SetUniqueId(nullptr);
    EXPECT_EQ(Run("show_debug_message(ds_map_secure_load(\"saves/slot.dat\"))"), "5");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(SecureTest, FileLayout)
{
    Run("m = ds_map_create(); ds_map_add(m, \"k\", \"a/b\"); ds_map_secure_save(m, \"f.dat\")");
    std::string file = ReadRaw(save + "f.dat");
    ASSERT_GT(file.size(), 80u);
    EXPECT_EQ(file.substr(0, 80), Header("device-A"));
    EXPECT_EQ(file.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos);
    // The body: Base64 of the JSON text with its NUL, no line breaks.
    std::string body = file.substr(80);
    EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos);
    std::string json = "{ \"k\": \"a\\/b\" }";
    std::string bytes = json + '\0';
    std::string want(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    Base64_Encode((const u8*)bytes.data(), (u32)bytes.size(), want.data());
    want.pop_back();
    EXPECT_EQ(body, want);
}

// The mixing step: k from the character at the key's index, read as a
// signed byte, reduced into the identifier; the insert from the character
// at k; the two digests interleaved word by word.
TEST_F(SecureTest, HeaderOfAnIdentifier)
{
    auto sha = [](const std::string& bytes, u32 out[5]) {
        SHA1Context c;
        SHA1_Reset(&c);
        SHA1_Input(&c, (const u8*)bytes.data(), (u32)bytes.size());
        ASSERT_TRUE(SHA1_Result(&c));
        for (int i = 0; i < 5; ++i) out[i] = c.digest[i];
    };
    auto expect = [&](const std::string& bound, const std::string& insert) {
        u32 a[5], b[5];
        sha(bound + '\0', a);
        sha(insert + '\0', b);
        char text[81];
        for (int i = 0; i < 5; ++i) std::snprintf(text + 16 * i, 17, "%08x%08x", a[i], b[i]);
        return std::string(text);
    };
    // 'h' (104) at index 7: k = 104 mod 8 = 0; 'a' (97) XOR 0x5A = 59.
    EXPECT_EQ(Header("abcdefgh", {7, 0x5A, 0xC3}), expect("059abcdefgh", "059"));
    // 0xE9 at index 2 reads as -23: k = 1 (odd); 'b' (98) XOR 0xC3 = 161.
    EXPECT_EQ(Header("ab\xe9" "d", {2, 0x5A, 0xC3}), expect("a161b\xe9" "d", "161"));
    // Without an identifier the header still exists, the same every time.
    EXPECT_EQ(Header(nullptr), Header(""));
    EXPECT_NE(Header(nullptr), Header("device-A"));
    char* h = DSMap_SecureHeader();
    EXPECT_EQ(MemoryManager::GetSize(h), 81);
    EXPECT_EQ(std::string(h), Header("device-A"));
    MEM_FREE(h);
}

TEST_F(SecureTest, ChangedOrShortFilesAreRefused)
{
    Run("m = ds_map_create(); ds_map_add(m, \"a\", 1); ds_map_add(m, \"b\", \"text\"); ds_map_secure_save(m, \"f.dat\")");
    std::string file = ReadRaw(save + "f.dat");
    for (size_t i = 0; i < 80; ++i) {
        std::string changed = file;
        changed[i] = changed[i] == '0' ? '1' : '0';
        WriteRaw(save + "g.dat", changed);
        EXPECT_EQ(DSMap_SecureLoad("g.dat"), -1) << i;
    }
    // A changed body gives -1 or some other map, and nothing is left over.
    for (size_t i = 80; i < file.size(); ++i) {
        for (char c : {'A', '/', '=', '!'}) {
            std::string changed = file;
            changed[i] = c;
            WriteRaw(save + "g.dat", changed);
            int h = DSMap_SecureLoad("g.dat");
            if (h >= 0) DSMap_Destroy(h);
            for (int k = 0; k < g_DSMaps.count; ++k) EXPECT_EQ(g_DSMaps.items[k] != nullptr, k == 0) << i;
        }
    }
    WriteRaw(save + "short.dat", file.substr(0, 79));
    EXPECT_EQ(DSMap_SecureLoad("short.dat"), -1);
    WriteRaw(save + "bare.dat", file.substr(0, 80));
    EXPECT_EQ(DSMap_SecureLoad("bare.dat"), -1);
    // A body that is JSON but not an object.
    std::string array = "[1]";
    std::string encoded(12, '\0');
    Base64_Encode((const u8*)array.c_str(), 4, encoded.data());
    WriteRaw(save + "array.dat", file.substr(0, 80) + encoded.c_str());
    EXPECT_EQ(DSMap_SecureLoad("array.dat"), -1);
    EXPECT_EQ(Run("show_debug_message(ds_map_secure_load(\"missing.dat\")); show_debug_message(ds_map_secure_load(3));"
                  "ds_map_secure_save(0, 4)"),
              "-1|-1");
    EXPECT_EQ(TakeError(), "");
    for (int k = 1; k < g_DSMaps.count; ++k) EXPECT_EQ(g_DSMaps.items[k], nullptr);  // nothing was made
}

TEST_F(SecureTest, BadHandleSavesAnEmptyObject)
{
    EXPECT_EQ(Run("ds_map_secure_save(9, \"e.dat\"); m = ds_map_secure_load(\"e.dat\");"
                  "show_debug_message(m); show_debug_message(ds_map_size(m))"),
              "0|0");
    EXPECT_EQ(TakeError(), "");
    std::string body = ReadRaw(save + "e.dat").substr(80);
    char decoded[16] = {};
    Base64_Decode(body.c_str(), sizeof decoded, (u8*)decoded, true);
    EXPECT_STREQ(decoded, "{ }");
}

TEST_F(SecureTest, TheBindingKeyIsASetting)
{
    Run("m = ds_map_create(); ds_map_secure_save(m, \"k.dat\")");
    DSSecureKey other = {3, 1, 2};
    DSMap_SetSecureKey(&other);
    EXPECT_EQ(DSMap_SecureLoad("k.dat"), -1);
    EXPECT_EQ(Header("device-A", other), Header("device-A", DSMap_SecureKey()));
    DSMap_SetSecureKey(nullptr);
    setenv("TW_SECURE_MAP_KEY", "3,0x1,2", 1);
    EXPECT_EQ(DSMap_SecureLoad("k.dat"), -1);
    DSSecureKey fromEnv = DSMap_SecureKey();
    EXPECT_EQ(fromEnv.index * 10000 + fromEnv.even * 100 + fromEnv.odd, 30102);
    for (const char* bad : {"", "3,1", "3,1,256", "-1,1,2", "3,1,2,", "x,1,2"}) {
        setenv("TW_SECURE_MAP_KEY", bad, 1);
        DSSecureKey k = DSMap_SecureKey();
        EXPECT_EQ(k.index * 100000 + k.even * 1000 + k.odd,
                  kDSSecureKeyDefault.index * 100000 + kDSSecureKeyDefault.even * 1000 + kDSSecureKeyDefault.odd)
            << bad;
    }
    EXPECT_GE(DSMap_SecureLoad("k.dat"), 0);
}

}  // namespace
