// Binary files, text files and the older single text file.
#include "FileFnTest.h"
#include "Code/Code_State.h"

namespace filefn {
namespace {

using TextFiles = FileFnTest;
using BinaryFiles = FileFnTest;
using OldFile = FileFnTest;

// The text handles hold their output until the file is closed. A lone LF in a written string
// becomes CRLF, while an existing CR LF pair is kept as it is and not doubled.
TEST_F(TextFiles, WritesExactBytesOnClose)
{
    // f is "real 1" because the first text id handed out is 1.
    EXPECT_EQ(Run("var f; f = file_text_open_write('out/log.txt');\n"
                  "file_text_write_string(f, 'a' + chr(10) + 'b');\n"
                  "file_text_write_real(f, 1.5);\n"
                  "file_text_write_real(f, -2);\n"
                  "file_text_write_real(f, 100000000000000000000);\n"
                  "file_text_writeln(f);\n"
                  "file_text_write_string(f, 'x' + chr(13) + chr(10) + 'y');\n"
                  "global.before = file_exists('out/log.txt');\n"
                  "file_text_close(f);\n"
                  "return f;\n"),
              "real 1");
    // The trace gives these bytes: 'a', LF, 'b' becomes "a\r\nb". Each real is followed by a
    // space, so the three reals give "1.5 ", "-2 " and "1e+20 ". writeln adds CRLF, and "x", CR,
    // LF, "y" keeps its single CRLF.
    EXPECT_EQ(ReadRaw(save + "out/log.txt"), "a\r\nb1.5 -2 1e+20 \r\nx\r\ny");
    // global.before was taken while the handle was still open, before file_text_close.
    EXPECT_EQ(Run("return global.before"), "real 0") << "nothing reaches the save area before closing";

    // Read back as game code reads lines.
    EXPECT_EQ(Run("var f, s; f = file_text_open_read('out/log.txt'); s = '';\n"
                  "while (!file_text_eof(f)) { s += '<' + file_text_read_string(f) + '>'; file_text_readln(f); }\n"
                  "file_text_close(f);\n"
                  "return s;\n"),
              "string <a><b1.5 -2 1e+20 ><x><y>");

    // Opening for writing starts empty; folders are made on opening.
    Run("global.f = file_text_open_write('out/log.txt'); return 0;");
    // global.f stays open across Run calls while a second file is opened. The folder new/dir is
    // created when the file is opened, before anything is written or closed.
    Run("global.g = file_text_open_write('new/dir/x.txt'); return 0;");
    EXPECT_TRUE(Exists(save + "new/dir"));
    Run("file_text_close(global.f); return 0;");
    // Reopening for writing has already emptied the file, even though nothing was written before
    // the close.
    EXPECT_EQ(ReadRaw(save + "out/log.txt"), "");
}

TEST_F(TextFiles, ReadsLinesStringsAndNumbers)
{
    WriteRaw(save + "lines.txt", "a\r\nb\r\n");
    double id = Num("file_text_open_read", {S("lines.txt")});
    // read_string stops before the CRLF. eoln is then 1, and readln returns the break it consumed
    // as text.
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "a");
    EXPECT_EQ(Num("file_text_eoln", {R(id)}), 1);
    EXPECT_EQ(Str("file_text_readln", {R(id)}), "\r\n");
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "b");
    // The cursor already sits at the second break, so read_string gives "" and does not move past
    // it.
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "") << "the line break stays unread";
    EXPECT_EQ(Str("file_text_readln", {R(id)}), "\r\n");
    // After the last break, eof and eoln are both 1, and any further read_string returns "".
    EXPECT_EQ(Num("file_text_eof", {R(id)}), 1);
    EXPECT_EQ(Num("file_text_eoln", {R(id)}), 1);
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "");
    Call("file_text_close", {R(id)});

    // A byte-order mark is skipped, a last line without a break reads
    // whole, bytes above 127 are text like any other, numbers skip blanks.
    WriteRaw(save + "nums.txt", "\xEF\xBB\xBF  3.5 -2e1x\n\xFFz");
    id = Num("file_text_open_read", {S("nums.txt")});
    // read_real skips the two blanks and reads 3.5, then " -2e1" gives -20. At "x" no number
    // follows, so the result is 0 and the "x" is left unread.
    EXPECT_EQ(Num("file_text_read_real", {R(id)}), 3.5);
    EXPECT_EQ(Num("file_text_read_real", {R(id)}), -20);
    EXPECT_EQ(Num("file_text_read_real", {R(id)}), 0) << "no number follows";
    // The LF-only break is returned exactly as it is in the file, without being turned into CRLF.
    EXPECT_EQ(Str("file_text_readln", {R(id)}), "x\n");
    EXPECT_EQ(Num("file_text_eof", {R(id)}), 0);
    // The last line has no break, so read_string returns it whole, high byte included, and eof
    // then becomes 1.
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "\xFFz");
    EXPECT_EQ(Num("file_text_eof", {R(id)}), 1);
    Call("file_text_close", {R(id)});
}

TEST_F(TextFiles, ReadOrderAppendAndStrings)
{
    // Reading looks in the save area first, then in the bundle.
    WriteRaw(bundle + "both.txt", "bundle");
    WriteRaw(bundle + "only.txt", "from bundle");
    WriteRaw(save + "both.txt", "save");
    // both.txt is in the save area and in the bundle; the save-area copy is the one read.
    double id = Num("file_text_open_read", {S("both.txt")});
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "save");
    Call("file_text_close", {R(id)});
    // "Only.TXT" still finds the bundle's only.txt, so the bundle lookup ignores case.
    id = Num("file_text_open_read", {S("Only.TXT")});
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "from bundle");
    Call("file_text_close", {R(id)});

    // Appending to a bundle file copies it into the save area first.
    WriteRaw(bundle + "notes.txt", "one\r\n");
    // Appending to a file found only in the bundle first copies it to the save area. The "\n" in
    // "two\n" is then written as "\r\n", and the bundle copy is left unchanged.
    id = Num("file_text_open_append", {S("notes.txt")});
    Call("file_text_write_string", {R(id), S("two\n")});
    Call("file_text_close", {R(id)});
    EXPECT_EQ(ReadRaw(save + "notes.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(ReadRaw(bundle + "notes.txt"), "one\r\n");
    // The second append opens the save-area copy, and the real 3 is written as "3 " with its
    // trailing space.
    id = Num("file_text_open_append", {S("notes.txt")});
    Call("file_text_write_real", {R(id), R(3)});
    Call("file_text_close", {R(id)});
    EXPECT_EQ(ReadRaw(save + "notes.txt"), "one\r\ntwo\r\n3 ");

    // A text opened as a file is read, never written.
    id = Num("file_text_open_from_string", {S("x 12\ny")});
    // read_string reads up to the line break, not up to a blank, so "x 12" comes back whole.
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "x 12");
    EXPECT_EQ(Str("file_text_readln", {R(id)}), "\n");
    EXPECT_EQ(Str("file_text_read_string", {R(id)}), "y");
    EXPECT_EQ(Num("file_text_eof", {R(id)}), 1);
    Call("file_text_close", {R(id)});
    // An empty text opened as a file is at eof from the start.
    id = Num("file_text_open_from_string", {S("")});
    EXPECT_EQ(Num("file_text_eof", {R(id)}), 1);
    Call("file_text_close", {R(id)});
}

TEST_F(TextFiles, MisuseIsReported)
{
    // A failed open prints an error and returns -1 instead of an id.
    std::string out = Console([] { EXPECT_EQ(Num("file_text_open_read", {S("missing.txt")}), -1); });
    EXPECT_TRUE(Has(out, "ERROR!!! :: Failed to open file: missing.txt")) << out;
    out = Console([] { EXPECT_EQ(Num("file_text_open_read", {R(5)}), -1); });
    EXPECT_TRUE(Has(out, "ERROR!!! :: wrong type for filename")) << out;
    // open_from_string with a value that is not text reports the same "filename" message as
    // open_read.
    out = Console([] { EXPECT_EQ(Num("file_text_open_from_string", {Undefined()}), -1); });
    EXPECT_TRUE(Has(out, "ERROR!!! :: wrong type for filename")) << out;

    // w can only be written and r can only be read, so each one tests the wrong direction.
    double w = Num("file_text_open_write", {S("w.txt")});
    double r = Num("file_text_open_from_string", {S("r")});
    struct Case {
        const char* builtin;
        std::vector<VMValue> args;
        const char* message;
    };
    // The cases cover three kinds of id. Some are open the other way (w, r), some are in range but
    // unopened (30), and some are out of range (0, -1, 32). Read errors say "is not opened" and
    // write errors say "not opened", and the exact text is checked.
    std::vector<Case> cases = {
        {"file_text_read_string", {R(w)}, "File is not opened for reading."},
        {"file_text_readln", {R(30)}, "File is not opened for reading."},
        {"file_text_eof", {R(0)}, "File is not opened for reading."},
        {"file_text_write_string", {R(r), S("x")}, "File not opened for writing."},
        {"file_text_writeln", {R(-1)}, "File not opened for writing."},
        {"file_text_close", {R(32)}, "Trying to close text file that has not been opened."},
    };
    for (Case& c : cases) {
        // The arguments are moved out of the case, so each case can be run only once.
        out = Console([&] { Call(c.builtin, std::move(c.args)); });
        EXPECT_TRUE(Has(out, c.message)) << c.builtin << ": " << out;
        EXPECT_FALSE(Has(out, "FATAL")) << c.builtin;
        // Misuse is only reported: nothing fatal is printed and g_Code.errorAborting stays false.
        EXPECT_FALSE(g_Code.errorAborting) << c.builtin;
    }
    // A closed id in range is accepted silently.
    out = Console([] { Call("file_text_close", {R(20)}); });
    EXPECT_EQ(out, "");
}

// Each kind hands out ids 1 to 31 in order, and a 32nd open fails. For text, the 32nd open is from
// a string, so text opened from a string counts against the same limit.
TEST_F(FileFnTest, ThirtyOneFilesOfEachKind)
{
    for (const char* kind : {"text", "bin"}) {
        std::vector<double> ids;
        for (int i = 0; i < 31; ++i) {
            std::string name = "f" + std::to_string(i);
            ids.push_back(std::string(kind) == "text" ? Num("file_text_open_write", {S(name)})
                                                      : Num("file_bin_open", {S(name), R(1)}));
            EXPECT_EQ(ids.back(), i + 1) << kind;
        }
        std::string out = Console([&] {
            double id = std::string(kind) == "text" ? Num("file_text_open_from_string", {S("x")})
                                                    : Num("file_bin_open", {S("extra"), R(1)});
            EXPECT_EQ(id, -1) << kind;
        });
        EXPECT_TRUE(Has(out, "Cannot open another file (maximum exceeded).")) << kind << out;
        // Closing one frees its id for the next open.
        Call(std::string(kind) == "text" ? "file_text_close" : "file_bin_close", {R(7)});
        double again = std::string(kind) == "text" ? Num("file_text_open_write", {S("again")})
                                                   : Num("file_bin_open", {S("again"), R(1)});
        EXPECT_EQ(again, 7) << kind;
        // All handles are cleared, so the second kind starts again at id 1.
        FileTable_Reset();
    }
}

TEST_F(BinaryFiles, ReadBackByteByByte)
{
    // The 300 values go past 255 and are stored as their low 8 bits, which is why the check
    // compares against (n * 7) mod 256. For example, n = 40 gives 280, read back as 24. The loop
    // reads until position equals size and returns the count.
    EXPECT_EQ(Run("var f, i; f = file_bin_open('data/d.bin', 1);\n"
                  "for (i = 0; i < 300; i += 1) file_bin_write_byte(f, i * 7);\n"
                  "file_bin_close(f);\n"
                  "f = file_bin_open('data/d.bin', 0);\n"
                  "var n, b; n = 0;\n"
                  "while (file_bin_position(f) < file_bin_size(f)) {\n"
                  "  b = file_bin_read_byte(f);\n"
                  "  if (b != (n * 7) mod 256) return 'byte ' + string(n) + ' is ' + string(b);\n"
                  "  n += 1;\n"
                  "}\n"
                  "file_bin_close(f);\n"
                  "return n;\n"),
              "real 300");
    EXPECT_EQ(ReadRaw(save + "data/d.bin").size(), 300u);
}

TEST_F(BinaryFiles, BytesWriteAndReadBack)
{
    double id = Num("file_bin_open", {S("data/d.bin"), R(1)});
    // ASSERT stops the test here, because every later call uses this id.
    ASSERT_EQ(id, 1);
    // The low 8 bits of the value rounded to nearest, ties to even.
    for (double v : {0.0, 255.0, 256.0, -1.0, 2.5, 3.5, 65.4})
        Call("file_bin_write_byte", {R(id), R(v)});
    EXPECT_EQ(Num("file_bin_size", {R(id)}), 7);
    EXPECT_EQ(Num("file_bin_position", {R(id)}), 7);
    // Mode 1 only writes, so reading gives 0 together with an error.
    std::string out = Console([&] { EXPECT_EQ(Num("file_bin_read_byte", {R(id)}), 0); });
    EXPECT_TRUE(Has(out, "Error reading byte.")) << "mode 1 cannot read: " << out;
    Call("file_bin_close", {R(id)});
    EXPECT_EQ(ReadRaw(save + "data/d.bin"), std::string("\x00\xFF\x00\xFF\x02\x04\x41", 7));

    id = Num("file_bin_open", {S("data/d.bin"), R(0)});
    std::vector<double> bytes;
    while (Num("file_bin_position", {R(id)}) < Num("file_bin_size", {R(id)}))
        bytes.push_back(Num("file_bin_read_byte", {R(id)}));
    EXPECT_EQ(bytes, (std::vector<double>{0, 255, 0, 255, 2, 4, 65}));
    // A read at the end of the file also gives 0 with an error.
    out = Console([&] { EXPECT_EQ(Num("file_bin_read_byte", {R(id)}), 0); });
    EXPECT_TRUE(Has(out, "Error reading byte.")) << out;
    // A negative seek leaves the position at 0.
    Call("file_bin_seek", {R(id), R(-5)});
    EXPECT_EQ(Num("file_bin_position", {R(id)}), 0);
    Call("file_bin_write_byte", {R(id), R(9)});  // mode 0: nothing
    // The byte 9 was not written, so the first byte read is still the original 0.
    EXPECT_EQ(Num("file_bin_read_byte", {R(id)}), 0);
    Call("file_bin_close", {R(id)});
    EXPECT_EQ(ReadRaw(save + "data/d.bin").size(), 7u);

    // Read and write: a seek past the end leaves a zero-filled gap.
    id = Num("file_bin_open", {S("data/d.bin"), R(2)});
    EXPECT_EQ(Num("file_bin_read_byte", {R(id)}), 0);
    Call("file_bin_seek", {R(id), R(9)});
    Call("file_bin_write_byte", {R(id), R(7)});
    EXPECT_EQ(Num("file_bin_size", {R(id)}), 10);
    Call("file_bin_close", {R(id)});
    EXPECT_EQ(ReadRaw(save + "data/d.bin"), std::string("\x00\xFF\x00\xFF\x02\x04\x41\x00\x00\x07", 10));

    // Rewriting empties the file and makes it write-only.
    id = Num("file_bin_open", {S("data/d.bin"), R(2)});
    // rewrite empties the file, and from then on reads fail, so the file ends as the single byte
    // 1.
    Call("file_bin_rewrite", {R(id)});
    EXPECT_EQ(Num("file_bin_size", {R(id)}), 0);
    Call("file_bin_write_byte", {R(id), R(1)});
    out = Console([&] { Num("file_bin_read_byte", {R(id)}); });
    EXPECT_TRUE(Has(out, "Error reading byte.")) << out;
    Call("file_bin_close", {R(id)});
    EXPECT_EQ(ReadRaw(save + "data/d.bin"), std::string("\x01", 1));
}

TEST_F(BinaryFiles, OpeningMissingAndBundleFiles)
{
    std::string out = Console([] { EXPECT_EQ(Num("file_bin_open", {S("missing.bin"), R(0)}), -1); });
    EXPECT_TRUE(Has(out, "Error opening binary file missing.bin")) << out;

    // A file opened in mode 1 appears on disk only when it is closed, and closing with no writes
    // leaves it empty.
    double id = Num("file_bin_open", {S("new.bin"), R(1)});
    EXPECT_FALSE(Exists(save + "new.bin"));
    Call("file_bin_close", {R(id)});
    EXPECT_EQ(ReadRaw(save + "new.bin"), "");

    // A bundle file opened for reading and writing is written back to the
    // save area under its own name; the bundle keeps its copy.
    LoadSave_SetWorkingDirectory(bundle.c_str());
    WriteRaw(bundle + "level.dat", "AB");
    // After the working directory is set to the bundle, "Level.dat" finds the bundle's level.dat
    // despite the different case.
    id = Num("file_bin_open", {S("Level.dat"), R(2)});
    EXPECT_EQ(Num("file_bin_read_byte", {R(id)}), 'A');
    Call("file_bin_write_byte", {R(id), R('x')});
    Call("file_bin_close", {R(id)});
    // The save-area copy takes the name as the game gave it, "Level.dat", not the bundle's
    // spelling.
    EXPECT_EQ(ReadRaw(save + "Level.dat"), "Ax");
    EXPECT_EQ(ReadRaw(bundle + "level.dat"), "AB");
    id = Num("file_bin_open", {S("Level.dat"), R(0)});
    EXPECT_EQ(Num("file_bin_size", {R(id)}), 2);
    Num("file_bin_read_byte", {R(id)});
    // The second byte is 'x', so the reopen reads the changed save-area copy rather than the
    // bundle.
    EXPECT_EQ(Num("file_bin_read_byte", {R(id)}), 'x') << "the changed copy is found again";
    Call("file_bin_close", {R(id)});
}

TEST_F(BinaryFiles, UnopenedIdsAreReported)
{
    struct Case {
        const char* builtin;
        std::vector<VMValue> args;
        const char* message;
    };
    // Ids 1, 3, 4 and 5 are in range but unopened, and 0, 32 and -1 are out of range. Every case
    // prints a message.
    std::vector<Case> cases = {
        {"file_bin_rewrite", {R(1)}, "Trying to rewrite unopened file."},
        {"file_bin_close", {R(0)}, "Trying to close unopened file."},
        {"file_bin_position", {R(32)}, "File is not opened."},
        {"file_bin_size", {R(-1)}, "File is not opened."},
        {"file_bin_seek", {R(3), R(0)}, "File is not opened."},
        {"file_bin_read_byte", {R(4)}, "File is not opened."},
        {"file_bin_write_byte", {R(5), R(1)}, "File is not opened."},
    };
    for (Case& c : cases) {
        std::string out = Console([&] { Call(c.builtin, std::move(c.args)); });
        EXPECT_TRUE(Has(out, c.message)) << c.builtin << ": " << out;
    }
    EXPECT_FALSE(g_Code.errorAborting);
}

TEST_F(OldFile, WritesAndReadsByTheGivenName)
{
    // The single text file uses the name exactly as given, here an absolute path under root, and
    // not the save area.
    std::string name = root + "/old.txt";
    Call("file_open_write", {S(name)});
    Call("file_write_string", {S("12.5 rest\r\n")});
    Call("file_write_real", {R(1.5)});
    Call("file_writeln", {});
    Call("file_write_string", {S("line3")});
    Call("file_close", {});
    // The real 1.5 comes out as "    1.5000", ten characters with four decimals. writeln here
    // writes a bare LF, while the handle-based writeln writes CRLF.
    EXPECT_EQ(ReadRaw(name), "12.5 rest\r\n    1.5000\nline3");

    Call("file_open_append", {S(name)});
    // The append adds an LF after "line3".
    Call("file_writeln", {});
    Call("file_close", {});

    Call("file_open_read", {S(name)});
    EXPECT_EQ(Num("file_read_real", {}), 12.5);
    // read_real has stopped after 12.5, so read_string takes " rest" and consumes the CR.
    EXPECT_EQ(Str("file_read_string", {}), " rest") << "the CR is consumed";
    // The LF now ends an empty string and is itself consumed, so the next readln starts on the
    // following line.
    EXPECT_EQ(Str("file_read_string", {}), "") << "the LF ends an empty string";
    EXPECT_EQ(Str("file_readln", {}), "    1.5000\n");
    EXPECT_EQ(Str("file_readln", {}), "line3\n");
    // eof stays 0 until a read actually meets the end; the empty read_string that follows is what
    // sets it.
    EXPECT_EQ(Num("file_eof", {}), 0) << "the end is seen only by a read";
    EXPECT_EQ(Str("file_read_string", {}), "");
    EXPECT_EQ(Num("file_eof", {}), 1);
    Call("file_close", {});

    // Long lines come in pieces of 1024 characters.
    WriteRaw(name, std::string(1500, 'q') + "\n");
    Call("file_open_read", {S(name)});
    // A 1500-character line comes in two pieces: 1024 characters, then the other 476 plus the LF,
    // which is 477.
    EXPECT_EQ(Str("file_readln", {}).size(), 1024u);
    EXPECT_EQ(Str("file_readln", {}).size(), 477u);
    Call("file_close", {});
}

TEST_F(OldFile, MisuseIsReported)
{
    // A name found nowhere opens nothing.
    Call("file_open_read", {S(root + "/none.txt")});
    struct Case {
        const char* builtin;
        std::vector<VMValue> args;
        const char* message;
    };
    // Only file_eof uses the wording "is not opened", so each message is checked word for word.
    std::vector<Case> cases = {
        {"file_eof", {}, "File is not opened for reading."},
        {"file_read_string", {}, "File not opened for reading."},
        {"file_readln", {}, "File not opened for reading."},
        {"file_read_real", {}, "File not opened for reading."},
        {"file_write_string", {S("x")}, "File not opened for writing."},
        {"file_write_real", {R(1)}, "File not opened for writing."},
        {"file_writeln", {}, "File not opened for writing."},
        {"file_open_write", {S(nullptr)}, "Error opening file for writing."},
        {"file_open_append", {S(nullptr)}, "Error opening file for appending."},
    };
    for (Case& c : cases) {
        std::string out = Console([&] { Call(c.builtin, std::move(c.args)); });
        EXPECT_TRUE(Has(out, c.message)) << c.builtin << ": " << out;
    }

    // A file open for reading cannot be written.
    WriteRaw(root + "/r.txt", "r");
    Call("file_open_read", {S(root + "/r.txt")});
    // Writing to a file opened for reading is refused, and the file keeps its single "r".
    std::string out = Console([] { Call("file_write_string", {S("x")}); });
    EXPECT_TRUE(Has(out, "File not opened for writing.")) << out;
    Call("file_close", {});
    EXPECT_EQ(ReadRaw(root + "/r.txt"), "r");
}

}  // namespace
}  // namespace filefn
