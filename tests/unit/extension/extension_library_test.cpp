// Where extension classes come from: the runner's registry first, then a
// library named after the class in the bundle's extensions folder, never a
// path the name steers elsewhere and never a game in the save area.
#include "ExtensionTest.h"

#include <sys/stat.h>

#include "support/TempFolder.h"

using namespace exttest;

namespace {

class LibraryTest : public ExtensionTest, protected FileAreaPaths {
protected:
    void SetUp() override
    {
        ExtensionTest::SetUp();
        MakeAreas("extlib");
        library = ReadRaw(TW_TESTEXT_LIBRARY);
        ASSERT_FALSE(library.empty());
    }
    void TearDown() override
    {
        ExtensionTest::TearDown();
        RemoveAreas();
    }

    void Place(const std::string& folder, const std::string& name)
    {
        mkdir(folder.c_str(), 0775);
        WriteRaw(folder + name, library);
    }

    std::string library;
};

TEST_F(LibraryTest, ClassesComeFromTheBundlesExtensionsFolder)
{
    Place(bundle + "extensions/", "TestExt.so");
    std::string log = Setup({"TestExt"});
    EXPECT_NE(log.find("Extension library " + bundle + "extensions/TestExt.so: 1 classes\n"
                       "Attempting to create extension class TestExt\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(g_Extension.objects.size(), 1u);

    // Registered now: a second start-up loads nothing.
    log = Setup({"TestExt"});
    EXPECT_EQ(log.find("Extension library"), std::string::npos) << log;
    EXPECT_NE(log.find("Attempting to create extension class TestExt"), std::string::npos) << log;
}

TEST_F(LibraryTest, NamesThatAreNoIdentifiersLoadNothing)
{
    Place(bundle + "extensions/", "TestExt.so");
    Place(bundle, "TestExt.so");
    Place(bundle + "extensions/", "Test Ext.so");
    for (const char* name : {"../TestExt", "Test Ext", "extensions/TestExt", "TestExt.so"}) {
        std::string log = Setup({name});
        EXPECT_NE(log.find(std::string("Unable to create extension class ") + name), std::string::npos) << log;
        EXPECT_EQ(log.find("Extension library"), std::string::npos) << log;
    }
    EXPECT_EQ(HostClasses_Find("TestExt"), nullptr);
}

TEST_F(LibraryTest, NothingLoadsFromTheSaveArea)
{
    // A library in the save area is not the bundle's.
    Place(save + "extensions/", "TestExt.so");
    std::string log = Setup({"TestExt"});
    EXPECT_NE(log.find("Unable to create extension class TestExt"), std::string::npos) << log;

    // A game expanded into the save area (the development download) is the
    // bundle, but brings no native code.
    std::string downloaded = save + "game/assets/";
    mkdir((save + "game").c_str(), 0775);
    mkdir(downloaded.c_str(), 0775);
    Place(downloaded + "extensions/", "TestExt.so");
    ASSERT_TRUE(HostPaths_SetBundleRoot(downloaded.c_str()));
    log = Setup({"TestExt"});
    EXPECT_NE(log.find("Not loading extension library " + downloaded +
                       "extensions/TestExt.so: the game lies in the save area\n"
                       "Unable to create extension class TestExt\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(HostClasses_Find("TestExt"), nullptr);
}

TEST_F(LibraryTest, ARefusedLibraryIsLogged)
{
    mkdir((bundle + "extensions").c_str(), 0775);
    WriteRaw(bundle + "extensions/Broken.so", "not a library");
    std::string log = Setup({"Broken"});
    EXPECT_NE(log.find("Extension library " + bundle + "extensions/Broken.so refused: "), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to create extension class Broken"), std::string::npos) << log;
}

// A library cut short (its headers whole, its segments past the end) ended
// the process inside the loader: it is refused with the same log line, and
// start-up goes on without its classes.
TEST_F(LibraryTest, ALibraryCutShortIsRefused)
{
    mkdir((bundle + "extensions").c_str(), 0775);
    WriteRaw(bundle + "extensions/TestExt.so", library.substr(0, 4096));
    std::string log = Setup({"TestExt"});
    EXPECT_NE(log.find("Extension library " + bundle + "extensions/TestExt.so refused: segment "), std::string::npos)
        << log;
    EXPECT_NE(log.find("lies past the end of the file"), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to create extension class TestExt\nCreated 0 classes \n"), std::string::npos) << log;
    EXPECT_NE(log.find("End SetupExtensions"), std::string::npos) << log;
}

}  // namespace
