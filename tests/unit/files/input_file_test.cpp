// Files named from outside: only regular files within their bound are read,
// only regular files are written, and nothing else blocks the reader or the
// writer or is even opened.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/InputFile.h"
#include "Base/OutputFile.h"
#include "Base/RegularFile.h"
#include "support/TempFolder.h"

namespace {

class InputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(folder.path, "");
        dir = folder.path + "/";
        WriteRaw(dir + "ten", "0123456789");
        WriteRaw(dir + "empty", "");
        ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((dir + "folder").c_str(), 0700), 0);
        ASSERT_EQ(symlink((dir + "fifo").c_str(), (dir + "link-to-fifo").c_str()), 0);
        ASSERT_EQ(symlink((dir + "ten").c_str(), (dir + "link-to-ten").c_str()), 0);
    }
    ScratchFolder folder{"input-file"};
    std::string dir;
};

// Every kind of path, read whole under a bound of 10 bytes. A FIFO without
// a writer would block an ordinary open: here it is refused at once.
TEST_F(InputFileTest, ReadsOnlyRegularFilesWithinTheBound)
{
    const struct {
        std::string path;
        InputFileStatus status;
        const char* why;
        const char* bytes;
    } cases[] = {
        {dir + "ten", InputFileStatus::Ok, "", "0123456789"},
        {dir + "link-to-ten", InputFileStatus::Ok, "", "0123456789"},
        {dir + "empty", InputFileStatus::Ok, "", ""},
        {dir + "fifo", InputFileStatus::NotAFile, "not a file", ""},
        {dir + "link-to-fifo", InputFileStatus::NotAFile, "not a file", ""},
        {dir + "folder", InputFileStatus::NotAFile, "not a file", ""},
        {"/dev/null", InputFileStatus::NotAFile, "not a file", ""},
        {"/dev/zero", InputFileStatus::NotAFile, "not a file", ""},
        {dir + "missing", InputFileStatus::Missing, "No such file or directory", ""},
        {dir + "ten/below", InputFileStatus::Missing, "Not a directory", ""},
        {"", InputFileStatus::Missing, "No such file or directory", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = "old";
        InputFileResult result;
        EXPECT_EQ(InputFile_Read(c.path.c_str(), 10, &bytes, &result), c.status == InputFileStatus::Ok);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.Why(), c.why);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(InputFile_Check(c.path.c_str(), 10).status, c.status);
    }
}

TEST_F(InputFileTest, AFileOverTheBoundIsRefusedWithTheBound)
{
    std::string bytes;
    InputFileResult result;
    EXPECT_FALSE(InputFile_Read((dir + "ten").c_str(), 9, &bytes, &result));
    EXPECT_EQ(result.status, InputFileStatus::TooLarge);
    EXPECT_EQ(result.Why(), "larger than 9 bytes");
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(InputFile_Open((dir + "ten").c_str(), 9, &result), -1);

    // A sparse file of 3 GiB is refused from its size, without reading it.
    std::string big = dir + "big";
    WriteRaw(big, "");
    ASSERT_EQ(truncate(big.c_str(), (off_t)3 << 30), 0);
    EXPECT_FALSE(InputFile_Read(big.c_str(), u64(1) << 20, &bytes, &result));
    EXPECT_EQ(result.Why(), "larger than 1 MiB");

    // A reader that takes a head reads no further than it.
    bool truncated = false;
    ASSERT_TRUE(InputFile_ReadHead(big.c_str(), 4, &bytes, &truncated, &result)) << result.Why();
    EXPECT_EQ(bytes, std::string(4, '\0'));
    EXPECT_TRUE(truncated);
    ASSERT_TRUE(InputFile_ReadHead((dir + "ten").c_str(), 10, &bytes, &truncated, &result));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_FALSE(truncated);
    EXPECT_FALSE(InputFile_ReadHead((dir + "fifo").c_str(), 10, &bytes, &truncated, &result));
    EXPECT_EQ(result.status, InputFileStatus::NotAFile);
}

TEST_F(InputFileTest, TheDescriptorReadsTheFileAndBlocks)
{
    InputFileResult result;
    int fd = InputFile_Open((dir + "ten").c_str(), 10, &result);
    ASSERT_GE(fd, 0) << result.Why();
    EXPECT_EQ(result.size, 10u);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char text[16] = {};
    EXPECT_EQ(read(fd, text, sizeof text), 10);
    close(fd);
}

// The same rule relative to an opened folder, as the packer walks a game
// folder: a link is not followed under O_NOFOLLOW, a FIFO or a folder is
// never taken for a file (nor cut by O_TRUNC), O_EXCL opens nothing that
// is there; an opened file is read whole from its start, within its bound.
TEST_F(InputFileTest, FilesOpenedInAFolderFollowTheSameRule)
{
    int folderFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    const struct {
        const char* name;
        int flags;
        bool notAFile;
        int error;  // 0 and not notAFile: opened
    } cases[] = {
        {"ten", O_RDONLY, false, 0},
        {"link-to-ten", O_RDONLY, false, 0},
        {"link-to-ten", O_RDONLY | O_NOFOLLOW, false, ELOOP},
        {"fifo", O_WRONLY | O_CREAT | O_TRUNC, true, 0},
        {"link-to-fifo", O_RDONLY, true, 0},
        {"folder", O_RDONLY, true, 0},
        {"missing", O_RDONLY, false, ENOENT},
        {"ten", O_WRONLY | O_CREAT | O_EXCL, false, EEXIST},
        {"fifo", O_WRONLY | O_CREAT | O_EXCL, false, EEXIST},
        {"new", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        RegularFileOpen opened = RegularFile_Open(folderFd, c.name, c.flags);
        EXPECT_EQ(opened.notAFile, c.notAFile);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.Ok(), !c.notAFile && c.error == 0);
        if (opened.Ok()) {
            EXPECT_EQ(fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
            close(opened.fd);
        }
    }
    struct stat st;
    ASSERT_EQ(lstat((dir + "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Read from its start whatever was read before, and held to its bound.
    InputFileResult result;
    int fd = InputFile_OpenAt(folderFd, "ten", O_NOFOLLOW, 10, &result);
    ASSERT_GE(fd, 0) << result.Why();
    char head[3];
    ASSERT_EQ(read(fd, head, sizeof head), 3);
    std::vector<u8> bytes;
    ASSERT_TRUE(InputFile_ReadOpened(fd, 10, &bytes, &result)) << result.Why();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    EXPECT_FALSE(InputFile_ReadOpened(fd, 9, &bytes, &result));
    EXPECT_EQ(result.Why(), "larger than 9 bytes");
    close(fd);

    // O_TRUNC cuts a regular file once it is known to be one.
    RegularFileOpen cut = RegularFile_Open(folderFd, "ten", O_WRONLY | O_TRUNC);
    ASSERT_TRUE(cut.Ok());
    EXPECT_TRUE(RegularFile_WriteAll(cut.fd, "new", 3));
    close(cut.fd);
    EXPECT_EQ(ReadRaw(dir + "ten"), "new");
    close(folderFd);
}

// Outputs named from outside: regular files (through links too) are
// emptied and written, a missing one is made; a FIFO without a reader (which
// an ordinary open for writing waits on for good), a folder and a device
// are refused at once and stay as they were.
TEST_F(InputFileTest, OutputsAreWrittenOnlyToRegularFiles)
{
    // A device node of this folder's own (the null device's numbers);
    // making one may not be allowed here.
    bool device = mknod((dir + "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const struct {
        std::string path;
        const char* kind;  // OutputFile_NotAFile
        const char* why;   // "": written
    } cases[] = {
        {dir + "ten", "", ""},
        {dir + "link-to-ten", "", ""},
        {dir + "new", "", ""},
        {dir + "fifo", "a FIFO", "it is a FIFO, not a regular file"},
        {dir + "link-to-fifo", "a FIFO", "it is a FIFO, not a regular file"},
        {dir + "folder", "a folder", "it is a folder, not a regular file"},
        {dir + "device", "a device", "it is a device, not a regular file"},
        {dir + "missing/new", "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path == dir + "device" && !device) continue;
        EXPECT_EQ(OutputFile_NotAFile(c.path.c_str()), c.kind);
        std::string why;
        std::FILE* f = OutputFile_Open(c.path.c_str(), &why);
        EXPECT_EQ(f != nullptr, c.why[0] == '\0');
        EXPECT_EQ(why, c.why);
        if (f == nullptr) continue;
        EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
        std::fputs("out", f);
        EXPECT_EQ(std::fclose(f), 0);
        EXPECT_EQ(ReadRaw(c.path), "out");
    }
    struct stat st;
    ASSERT_EQ(lstat((dir + "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((dir + "link-to-ten").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    if (device) {
        ASSERT_EQ(lstat((dir + "device").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST(InputFileSizes, SizesAreGivenInTheirLargestWholeUnit)
{
    const struct {
        u64 bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},          {1, "1 byte"},           {1000, "1000 bytes"},
                 {1024, "1 KiB"},         {64 << 10, "64 KiB"},    {(1 << 20) + 1, "1048577 bytes"},
                 {1 << 20, "1 MiB"},      {u64(2) << 30, "2 GiB"}, {u64(3) << 20, "3 MiB"}};
    for (const auto& c : cases) EXPECT_EQ(InputFile_SizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
