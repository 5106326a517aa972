// The dispatch loop: branches, stack growth, duplicates and rearrangement,
// the run's result, breakpoints, and fatal errors ending a harness run.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Base/MemoryManager.h"
#include "Code/VMOpcodes.h"
#include "VMTestSupport.h"

namespace vmtest {
namespace {

using FlowTest = VMTest;

TEST_F(FlowTest, BranchesLandOnTheRightWords)
{
    // Word offsets: +1 is the next word, -1 the word before the branch.
    EXPECT_EQ(RunText("push.e 1\n"   // 0
                      "b +2\n"       // 1 -> 3
                      "push.e 50\n"  // 2 skipped
                      "b +1\n"       // 3 -> 4
                      "push.e 2\n"   // 4
                      "add.i.i\n"
                      "ret.i\n"),
              "int32 3");
    EXPECT_EQ(RunText("push.e 5\n"    // 0
                      "b +3\n"        // 1 -> 4
                      "push.e 100\n"  // 2 skipped
                      "ret.i\n"       // 3
                      "b -1\n"),      // 4 -> 3
              "int32 5");
    // Conditional branches pop their bool.
    EXPECT_EQ(RunText("push.e 9\npush.b 0\nbt no\npush.b 1\nbf no\nret.i\nno:\npush.e 0\nret.i\n"), "int32 9");
}

TEST_F(FlowTest, LoopOverGlobals)
{
    // n = 0; i = 0; while (i < 10) { n += i; i += 1 }
    EXPECT_EQ(RunText("push.e 0\npop.v.i global.n\npush.e 0\npop.v.i global.i\n"
                      "top:\npush.v global.i\npush.e 10\nlt.v.i\nbf done\n"
                      "push.v global.n\npush.v global.i\nadd.v.v\npop.v.v global.n\n"
                      "push.v global.i\npush.e 1\nadd.v.i\npop.v.v global.i\nb top\n"
                      "done:\npush.v global.n\nret.v\n"),
              "real 45");
}

TEST_F(FlowTest, StackGrowsWithValuesIntact)
{
    // 1100 variables (17600 bytes) outgrow the first 16384-byte block before
    // the run starts; then they are summed.
    std::string text;
    for (int i = 0; i < 1100; ++i) text += "push.d " + std::to_string(i) + "\nconv.d.v\n";
    for (int i = 1; i < 1100; ++i) text += "add.v.v\n";
    EXPECT_EQ(RunText(text + "ret.v\n"), "real 604450");
    // Texts on the stack survive the moves of a stack that grows while it
    // runs: scr_join(n) keeps "ab" on the stack across its call of
    // scr_join(n - 1), 1200 deep.
    world.AddScript(0, "scr_join",
                    Code("push.d 0\nconv.d.v\ncall t_slot, 1\npush.e 0\nle.v.i\nbf more\n"
                         "push.s \"\"\nconv.s.v\nret.v\n"
                         "more:\npush.s \"ab\"\nconv.s.v\n"
                         "push.d 0\nconv.d.v\ncall t_slot, 1\npush.e 1\nsub.v.i\ncall 100000, 1\n"
                         "add.v.v\nret.v\n"));
    std::string expected = "string ";
    for (int i = 0; i < 1200; ++i) expected += "ab";
    EXPECT_EQ(RunText("push.d 1200\nconv.d.v\ncall scr_join, 1\nret.v\n"), expected);
}

TEST_F(FlowTest, DuplicatesAndRearrangement)
{
    EXPECT_EQ(RunText("push.i 5\ndup.i 0\nadd.i.i\nret.i\n"), "int32 10");
    // Two int32 entries copied as one block: 1 2 1 2.
    EXPECT_EQ(RunText("push.i 1\npush.i 2\ndup.i 1\nsub.i.i\nsub.i.i\nsub.i.i\nret.i\n"), "int32 -2");
    EXPECT_EQ(RunText("push.s \"ab\"\nconv.s.v\ndup.v 1\nadd.v.v\nadd.v.v\nret.v\n"), "string ababab");
    EXPECT_EQ(RunText("push.s \"x\"\ndup.s 0\nadd.s.s\nret.s\n"), "string xx");
    EXPECT_EQ(RunText("push.i 4\ndup.e 3\nret.i\n"), "int32 4");
    // Swap the top int32 with the one below it.
    EXPECT_EQ(RunText("push.i 1\npush.i 2\npop.e.i 1 0\nsub.i.i\nret.i\n"), "int32 1");
    // Swap a double with the double below it, then drop the top (A = 2 words).
    EXPECT_EQ(RunText("push.d 1.5\npush.d 4\npop.e.d 2 2\nret.d\n"), "real 4");
}

TEST_F(FlowTest, WhereTheResultComesFrom)
{
    CCode* code;
    std::string error;
    VMValue result{};
    auto run = [&](const char* text) {
        code = VMHarness::Assemble(text, &error);
        ASSERT_NE(code, nullptr) << error;
        Value_Free(&result);
        result.kind = VALUE_STRING;
        result.str = MEM_STRDUP("previous");
        Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), code, &result);
        delete code;
    };
    run("push.i 1\ndiscard.i\n");  // empty stack: untouched
    EXPECT_EQ(Kinded(result), "string previous");
    run("push.e 3\ndup.i 0\nexit\n");  // exit with raw entries left: untouched
    EXPECT_EQ(Kinded(result), "string previous");
    run("push.d 2.5\nconv.d.v\n");  // an expression's one variable
    EXPECT_EQ(Kinded(result), "real 2.50");
    run("push.e 7\npush.d 1\nconv.d.v\nret.v\npush.e 8\n");  // return left above other entries
    EXPECT_EQ(Kinded(result), "real 1");
    run("push.i 6\nret.i\n");
    EXPECT_EQ(Kinded(result), "int32 6");
    Value_Free(&result);
}

TEST_F(FlowTest, BreakpointTable)
{
    Breakpoints_Clear();
    static u32 words[300];
    for (int i = 0; i < 255; ++i) EXPECT_TRUE(Breakpoint_Add(&words[i]));
    EXPECT_TRUE(Breakpoint_Add(&words[3]));  // already set
    EXPECT_FALSE(Breakpoint_Add(&words[255]));
    EXPECT_EQ(Breakpoints_Count(), 255);
    Breakpoint_Remove(&words[10]);
    EXPECT_TRUE(Breakpoint_Add(&words[255]));
    EXPECT_EQ(Breakpoints_Count(), 255);
    Breakpoints_Clear();
    EXPECT_EQ(Breakpoints_Count(), 0);
}

TEST_F(FlowTest, ArmedBreakpointRunsTheInstructionItStandsFor)
{
    Breakpoints_Clear();
    std::string error;
    CCode* code = VMHarness::Assemble("push.e 2\npush.e 3\nadd.i.i\nret.i\n", &error);
    ASSERT_NE(code, nullptr);
    u32* add = (u32*)code->code->data + 2;
    u32 original = *add;
    ASSERT_TRUE(Breakpoint_Add(add));
    Breakpoints_Arm();
    EXPECT_EQ(*add, VM_WORD_BREAKPOINT);
    VMValue result{};
    Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), code, &result);
    EXPECT_EQ(Kinded(result), "int32 5");
    EXPECT_EQ(*add, VM_WORD_BREAKPOINT);  // armed again after the instruction
    Breakpoints_Disarm();
    EXPECT_EQ(*add, original);
    Breakpoints_Clear();
    delete code;
}

// Runs tarnwick-vmrun on text; its exit status and standard output.
int RunTool(const std::string& text, std::string* output)
{
    // The tool sits beside this test executable.
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    std::string dir(self, (size_t)length);
    dir.resize(dir.rfind('/'));
    // One file a process: the plain-path run of these tests may run beside.
    std::string file = testing::TempDir() + "vmrun_input_" + std::to_string(getpid()) + ".txt";
    std::ofstream(file) << text;
    std::string command = dir + "/tarnwick-vmrun " + file;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    output->clear();
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    int status = pclose(pipe);
    std::remove(file.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HarnessTool, ExitStatusesOfFatalErrors)
{
    std::string out;
    EXPECT_EQ(RunTool("push.e 7\npush.e 2\nrem.i.i\nret.i\n", &out), 0);
    EXPECT_NE(out.find("result = 3\n"), std::string::npos) << out;

    EXPECT_EQ(RunTool("push.e 7\npush.e 0\ndiv.i.i\nret.i\n", &out), 255);
    EXPECT_NE(out.find("ERROR!!! :: ####"), std::string::npos) << out;
    EXPECT_NE(out.find("FATAL ERROR in\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nDoDiv :: Divide by zero\nat harness\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("result ="), std::string::npos) << out;

    EXPECT_EQ(RunTool("push.s \"hello\"\nconv.s.v\ncall show_debug_message, 1\ndiscard.v\n", &out), 0);
    EXPECT_NE(out.find("hello\nresult = 0\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

std::string Hex(u32 w)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", w);
    return text;
}

TEST_F(FlowTest, CodeGeneratorWordsRun)
{
    // x = 5; while (x < 10) x += 1  -- the generator's words, target -6.
    u32 v = (u32)Variable_AddName("x");
    std::string ref = Hex(v | 0xA0000000u);
    std::string text = "word 0xC00F0005 0x4125FFFA " + ref + "\n" +
                       "word 0xC005FFFA " + ref + " 0xC00F000A 0x11520000 0xB9000008\n" +
                       "word 0xC005FFFA " + ref + " 0xC00F0001 0x08520000 0x4155FFFA " + ref + " 0xB7FFFFF5\n" +
                       "word 0xC005FFFA " + ref + " 0x9D050000\n";
    EXPECT_EQ(RunText(text), "real 10");

    // repeat (n) x += 1, for n = 3, 0 and -1.
    for (int n : {3, 0, -1}) {
        std::string repeat = "word 0xC00F0000 0x4125FFFA " + ref + "\n" +  // x = 0
                             "push.i " + std::to_string(n) + "\n" +
                             "word 0x82020000 0xC0020000 0 0x12220000 0xB800000D\n" +  // dup, 0, <=, bt end
                             "word 0xC005FFFA " + ref + " 0xC00F0001 0x08520000 0x4155FFFA " + ref + "\n" +  // body
                             "word 0xC0020000 1 0x09220000 0x82020000 0x03420000 0xB8FFFFF5\n" +  // count down
                             "word 0x9F020000\n" +  // end: discard the count
                             "word 0xC005FFFA " + ref + " 0x9D050000\n";
        EXPECT_EQ(RunText(repeat), "real " + std::to_string(n > 0 ? n : 0)) << n;
    }
}

}  // namespace
}  // namespace vmtest
