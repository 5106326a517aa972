// The packer's skeleton sprites: both texts checked against the format, the
// error naming the file and the fault; a good one written as kind 2 with
// its texts scrambled.
#include <gtest/gtest.h>

#include <string>

#include "Animation/Skeleton.h"
#include "pack/Pack.h"
#include "support/ImageFixtures.h"
#include "support/PackTest.h"
#include "support/TempFolder.h"

namespace {

// One 4 x 4 page whose region "body" covers the whole page.
const char* kPackedAtlas = "page sk.png 4 4\nregion body 0 0 4 4\n";
// The manifest builds spr_sk from the three files the test writes.
const char* kManifest =
    R"({"sprites": {"spr_sk": {"skeleton": {"data": "sk.json", "atlas": "sk.atlas", "image": "sk.png"}}}})";

bool Pack(const std::string& dir, twpack::PackOutput* out, std::vector<twpack::Diagnostic>* errors)
{
    twpack::PackSettings settings;
    // Default settings, so each run differs only in the files written.
    return twpack::PackFolder(dir, settings, out, errors);
}

TEST(SkeletonPacking, RefusesAMissingBoneNamingFileAndBone)
{
    ScratchFolder dir("skpack");
    WriteRaw(dir.path + "/game.json", kManifest);
    WriteRaw(dir.path + "/sk.atlas", kPackedAtlas);
    WriteRaw(dir.path + "/sk.png", fixtures::MakeRGBAPNG(4, 4, std::vector<uint8_t>(64, 255)));
    // The slot names a bone "hip" that the bones list lacks.
    WriteRaw(dir.path + "/sk.json",
             R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "hip"}]})");
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    EXPECT_FALSE(Pack(dir.path, &out, &errors));
    const std::string text = Pack_ErrorText(errors);
    // The error names the skeleton file by its full path as well as the fault.
    EXPECT_NE(text.find(dir.path + "/sk.json"), std::string::npos) << text;
    EXPECT_NE(text.find("missing bone 'hip'"), std::string::npos) << text;

    // A bad atlas is named too.
    WriteRaw(dir.path + "/sk.json", R"({"bones": [{"name": "root"}]})");
    // The region starts at (2, 2) and is 4 wide and 4 high, so it reaches 6 on a 4 x 4 page.
    WriteRaw(dir.path + "/sk.atlas", "page sk.png 4 4\nregion body 2 2 4 4\n");
    // The error list is cleared before each run, so each check reads only that run's errors.
    errors.clear();
    EXPECT_FALSE(Pack(dir.path, &out, &errors));
    EXPECT_NE(Pack_ErrorText(errors).find(dir.path + "/sk.atlas: atlas line 2: region 'body' runs past its page"),
              std::string::npos)
        << Pack_ErrorText(errors);

    // Good texts pack, stored scrambled.
    WriteRaw(dir.path + "/sk.atlas", kPackedAtlas);
    errors.clear();
    ASSERT_TRUE(Pack(dir.path, &out, &errors)) << Pack_ErrorText(errors);
    const std::string file(out.data.begin(), out.data.end());
    // The plain key "bones" is absent from the output, so the text is not stored as written.
    EXPECT_EQ(file.find("\"bones\""), std::string::npos);
    std::string scrambled = R"({"bones": [{"name": "root"}]})";
    // Scrambling the same text with the same key reproduces the stored bytes, so a search of the
    // output finds them.
    Skeleton_Scramble((u8*)scrambled.data(), scrambled.size(), kSkeletonTextKey);
    EXPECT_NE(file.find(scrambled), std::string::npos);
}

}  // namespace
