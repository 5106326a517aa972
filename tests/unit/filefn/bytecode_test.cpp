// The file built-ins called from byte code, as games call them.
#include "Code/Code.h"
#include "Code/World.h"
#include "FileFnTest.h"
#include "Variable/VariableAccess.h"
#include "support/FakeWorld.h"

namespace filefn {
namespace {

// Fixture for running assembled byte code: a FakeWorld is set as the current world for the length
// of each test, and the dummy instance's variables start empty.
class ByteCode : public FileFnTest {
protected:
    void SetUp() override
    {
        FileFnTest::SetUp();
        // The world is set before Globals_Init, and the dummy's variables are cleared so that
        // self.f and self.g from an earlier test cannot carry over.
        World_Set(&world);
        Globals_Init();
        VMHarness::Dummy()->variables->Clear();
    }
    void TearDown() override
    {
        // Unsets the world before the base teardown, so that nothing points at the member world
        // once the fixture is gone.
        World_Set(nullptr);
        FileFnTest::TearDown();
    }

    // Assembles and runs text; the result's text.
    static std::string Run(const std::string& text)
    {
        std::string error;
        CCode* code = VMHarness::Assemble(text, &error);
        // A failed assembly fails the test with the assembler's message, and the early return of
        // "" also fails the caller's comparison.
        EXPECT_NE(code, nullptr) << error;
        if (code == nullptr) return "";
        VMValue result{};
        VMHarness::Run(code, &result);
        // The text is taken before the code is deleted; it is the kind word, a space and the
        // value, as in "string hi0.25 \r\n".
        std::string out = Kinded(result);
        delete code;
        return out;
    }

    FakeWorld world;
};

TEST_F(ByteCode, TextFileWrittenAndReadBack)
{
    // f = file_text_open_write("bc.txt"); file_text_write_string(f, "hi");
    // file_text_write_real(f, 0.25); file_text_writeln(f); file_text_close(f);
    // g = file_text_open_read("bc.txt"); return file_text_readln(g);
    std::string code =
        "push.s \"bc.txt\"\nconv.s.v\ncall file_text_open_write, 1\npop.v.v self.f\n"
        "push.s \"hi\"\nconv.s.v\npush.v self.f\ncall file_text_write_string, 2\ndiscard.v\n"
        "push.d 0.25\nconv.d.v\npush.v self.f\ncall file_text_write_real, 2\ndiscard.v\n"
        "push.v self.f\ncall file_text_writeln, 1\ndiscard.v\n"
        "push.v self.f\ncall file_text_close, 1\ndiscard.v\n"
        "push.s \"bc.txt\"\nconv.s.v\ncall file_text_open_read, 1\npop.v.v self.g\n"
        "push.v self.g\ncall file_text_readln, 1\nret.v\n";
    // readln returns the whole line with its break: "hi", then 0.25 followed by a space, then the
    // CRLF from writeln. The same bytes are on disk.
    EXPECT_EQ(Run(code), "string hi0.25 \r\n");
    EXPECT_EQ(ReadRaw(save + "bc.txt"), "hi0.25 \r\n");
}

}  // namespace
}  // namespace filefn
