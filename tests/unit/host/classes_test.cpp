// The class registry: registration and its refusals, parents, the
// responds-to and own-method views, typed calls with their conversions, and
// native libraries.
#include <gtest/gtest.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "host/HostClasses.h"
#include "support/TempFolder.h"

namespace {

// Each call to Record appends its argument count and whether it had an object; SetUp empties the
// list before every test.
std::vector<std::string> g_Calls;

// A method body any test class can use: it ignores the arguments and sets the integer return field
// to 7.
void Record(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    g_Calls.push_back(std::to_string(argc) + (self != nullptr ? " self" : " null"));
    ret->i = 7;
}

int g_Made = 0;
// Each call returns the address of one static int and counts itself in g_Made, so a test can see
// whether HostObject_Create called a class's constructor.
void* Make()
{
    static int object;
    ++g_Made;
    return &object;
}

// The registry is emptied before and after every test, so a name one test registers is never
// already taken in the next.
class ClassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostClasses_Reset();
        g_Calls.clear();
    }
    void TearDown() override { HostClasses_Reset(); }
};

TEST_F(ClassesTest, ParentsKindOfAndRespondsTo)
{
    static const TwExtMethod base[] = {{"onPause", "v", Record}, {"Shared", "v", Record}};
    static const TwExtMethod child[] = {{"Shared", "vd", Record}, {"Own:", "id", Record}};
    // The child is listed before its parent.
    const TwExtClass list[] = {{"Child", "Base", Make, child, 2}, {"Base", nullptr, nullptr, base, 2}};
    // This succeeds, so a parent may be named before its own entry appears in the list.
    ASSERT_TRUE(HostClasses_RegisterAll(list, 2, nullptr));

    const HostClass* c = HostClasses_Find("Child");
    const HostClass* b = HostClasses_Find("Base");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(b, nullptr);
    // Lookup by name is case-sensitive.
    EXPECT_EQ(HostClasses_Find("child"), nullptr);
    EXPECT_EQ(HostClass_Parent(c), b);
    EXPECT_TRUE(HostClass_IsKindOf(c, b));
    // A class counts as a kind of itself, and a null class is never matched.
    EXPECT_TRUE(HostClass_IsKindOf(c, c));
    EXPECT_FALSE(HostClass_IsKindOf(b, c));
    EXPECT_FALSE(HostClass_IsKindOf(c, nullptr));

    // Own methods in the listed order; responds-to finds inherited ones,
    // the class's own first.
    ASSERT_EQ(c->methods.size(), 2u);
    EXPECT_EQ(c->methods[1].selector, "Own:");
    // "Own:" with types "id" has one argument: 'i' is the return code and 'd' the only parameter.
    EXPECT_EQ(c->methods[1].ArgCount(), 1);
    // onPause is found through the parent, so the pointer lands in Base's own method table.
    EXPECT_EQ(HostClass_RespondsTo(c, "onPause"), &b->methods[0]);
    // Both classes define Shared; the child's entry is found before the parent's.
    EXPECT_EQ(HostClass_RespondsTo(c, "Shared"), &c->methods[0]);
    // Lookup climbs to parents only, never down to children.
    EXPECT_EQ(HostClass_RespondsTo(b, "Own:"), nullptr);

    HostObject child1 = HostObject_Create(c);
    HostObject base1 = HostObject_Create(b);
    // Only Child has a constructor; Base's is null, so its object is created with a null self and
    // Make runs once.
    EXPECT_EQ(g_Made, 1);
    EXPECT_NE(child1.self, nullptr);
    EXPECT_EQ(base1.self, nullptr);
}

TEST_F(ClassesTest, RefusedClassesRegisterNothing)
{
    static const TwExtMethod ok[] = {{"Go:", "vd", Record}};
    static const TwExtMethod noSelector[] = {{nullptr, "v", Record}};
    static const TwExtMethod emptyTypes[] = {{"Go", "", Record}};
    static const TwExtMethod noFunction[] = {{"Go", "v", nullptr}};
    // 'q' is not a type code the registry accepts.
    static const TwExtMethod unknownCode[] = {{"Go:", "vq", Record}};
    // 'v' is accepted as the return code only, not for an argument.
    static const TwExtMethod voidArgument[] = {{"Go:", "vv", Record}};
    struct Case {
        const char* what;
        std::vector<TwExtClass> list;
        int count;
    };
    // Each list is refused as a whole; after every case "A" must still be missing, even where A
    // itself was good.
    const Case cases[] = {
        {"no name", {{nullptr, nullptr, nullptr, ok, 1}}, 1},
        {"empty name", {{"", nullptr, nullptr, ok, 1}}, 1},
        {"negative count", {{"A", nullptr, nullptr, ok, 1}}, -1},
        {"negative method count", {{"A", nullptr, nullptr, ok, -1}}, 1},
        {"null methods", {{"A", nullptr, nullptr, nullptr, 1}}, 1},
        {"no selector", {{"A", nullptr, nullptr, noSelector, 1}}, 1},
        {"empty types", {{"A", nullptr, nullptr, emptyTypes, 1}}, 1},
        {"no function", {{"A", nullptr, nullptr, noFunction, 1}}, 1},
        {"unknown code", {{"A", nullptr, nullptr, unknownCode, 1}}, 1},
        {"void argument", {{"A", nullptr, nullptr, voidArgument, 1}}, 1},
        {"same name twice", {{"A", nullptr, nullptr, ok, 1}, {"A", nullptr, nullptr, ok, 1}}, 2},
        {"own parent", {{"A", "A", nullptr, ok, 1}}, 1},
        {"parent loop", {{"A", "B", nullptr, ok, 1}, {"B", "A", nullptr, ok, 1}}, 2},
        // The good class before a bad one goes too.
        {"one bad of two", {{"A", nullptr, nullptr, ok, 1}, {"B", nullptr, nullptr, noFunction, 1}}, 2},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(HostClasses_RegisterAll(c.list.data(), c.count, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(HostClasses_Find("A"), nullptr) << c.what;
    }
    // A name registered earlier is taken, and a loop through it is found.
    const TwExtClass a = {"A", "B", nullptr, ok, 1};
    // A parent that is not registered yet does not refuse A.
    ASSERT_TRUE(HostClasses_Register(a, nullptr));
    const TwExtClass b = {"B", "A", nullptr, ok, 1};
    // B's parent A points back to B, closing a loop through the registered class.
    EXPECT_FALSE(HostClasses_Register(b, nullptr));
    // A second registration of a taken name is refused.
    EXPECT_FALSE(HostClasses_Register(a, nullptr));
}

TEST_F(ClassesTest, ArgumentsConvertByTypeCode)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char code;
        double real;
        int64_t want;  // the integer read from the field the code uses
    };
    // Traces: 'i' truncates toward zero and clamps to the int range, NaN gives 0; 's' keeps the
    // low 16 bits of that int, so 70000 gives 70000 − 65536 = 4464 and 40000 gives 40000 − 65536 =
    // −25536; 'c' keeps the low 8 bits, so 300 gives 44 and 200 gives −56; unsigned codes clamp
    // negatives to 0 before that.
    const Case cases[] = {
        {'i', 3.9, 3}, {'i', -3.9, -3}, {'i', 5e9, 2147483647}, {'i', -5e9, -2147483648LL}, {'i', nan, 0},
        {'I', -1, 0}, {'I', 5e9, 4294967295LL}, {'I', 3.9, 3}, {'I', nan, 0},
        {'l', 1e19, INT64_MAX}, {'l', -1e19, INT64_MIN}, {'l', -7.5, -7},
        {'L', -1, 0}, {'L', 1e10, 10000000000LL},
        {'s', 70000, 4464}, {'s', 40000, -25536}, {'s', -1, -1}, {'S', -1, 65535}, {'S', 70000, 4464},
        {'s', 5e9, -1},  // saturated to 2147483647 first: low bits all set
        {'c', 300, 44}, {'c', 200, -56}, {'C', -1, 255}, {'C', 300, 44}, {'c', nan, 0},
    };
    for (const Case& c : cases) {
        TwExtValue v = HostArg_ToParameter(c.code, HostArg{c.real, "ignored"});
        // 'I', 'l' and 'L' have fields of their own; every other code is read through i, so short
        // and char results must already be sign- or zero-extended there ('S' of −1 reads 65535).
        int64_t got = c.code == 'I' ? (int64_t)v.u : c.code == 'l' ? v.l : c.code == 'L' ? (int64_t)v.ul : v.i;
        EXPECT_EQ(got, c.want) << c.code << " " << c.real;
    }
    EXPECT_EQ(HostArg_ToParameter('d', HostArg{2.5, nullptr}).d, 2.5);
    EXPECT_EQ(HostArg_ToParameter('f', HostArg{2.5, nullptr}).f, 2.5f);
    // '*' with no text gives an empty string rather than null.
    EXPECT_STREQ(HostArg_ToParameter('*', HostArg{5, nullptr}).s, "");
    EXPECT_STREQ(HostArg_ToParameter('@', HostArg{0, "abc"}).s, "abc");
}

TEST_F(ClassesTest, ReturnsReadByTypeCode)
{
    // real starts at −99 so a code that reads nothing, such as 'v', leaves a value the test can
    // see.
    auto read = [](char code, TwExtValue v) {
        HostCallResult r;
        r.real = -99;
        HostReturn_Read(code, v, &r);
        return r;
    };
    TwExtValue v{};
    v.i = -1;
    EXPECT_EQ(read('i', v).real, -1);
    // The same bits of −1 read as 4294967295 unsigned, 65535 as an unsigned short and 255 as an
    // unsigned char.
    EXPECT_EQ(read('I', v).real, 4294967295.0);
    EXPECT_EQ(read('s', v).real, -1);
    EXPECT_EQ(read('S', v).real, 65535);
    EXPECT_EQ(read('c', v).real, -1);
    EXPECT_EQ(read('C', v).real, 255);
    EXPECT_EQ(read('v', v).real, -99);  // nothing read
    v.l = -5;
    EXPECT_EQ(read('l', v).real, -5);
    v.ul = 1ull << 40;
    // 1 << 40 is 1099511627776, exactly representable as a double.
    EXPECT_EQ(read('L', v).real, 1099511627776.0);
    v.f = 1.5f;
    EXPECT_EQ(read('f', v).real, 1.5);
    v.s = "Ready";
    HostCallResult text = read('@', v);
    EXPECT_TRUE(text.hasText);
    EXPECT_EQ(text.text, "Ready");
    v.s = nullptr;
    // A null string under '*' leaves hasText false.
    EXPECT_FALSE(read('*', v).hasText);
}

TEST_F(ClassesTest, CallsPassOnlyTheMethodsArguments)
{
    // The lambda below must convert to a plain function pointer, so it cannot capture and writes
    // to this static array.
    static double seen[3];
    static const TwExtMethod methods[] = {
        {"Three:b:c:", "iddd", [](void*, const TwExtValue* a, int argc, TwExtValue* ret) {
             for (int i = 0; i < argc; ++i) seen[i] = a[i].d;
             ret->i = argc;
         }},
    };
    const TwExtClass cls = {"Caller", nullptr, nullptr, methods, 1};
    ASSERT_TRUE(HostClasses_Register(cls, nullptr));
    const HostMethod& m = HostClasses_Find("Caller")->methods[0];
    // Fewer arguments than parameters: the rest are zero.
    const HostArg args[] = {{1.5, nullptr}};
    // Set to −1 first so that reading 0 afterwards proves the call filled them.
    seen[1] = seen[2] = -1;
    // One argument is given for three parameters; the body still sees argc 3 (its return) with the
    // two missing doubles zero.
    HostCallResult r = HostMethod_Call(m, nullptr, args, 1);
    EXPECT_EQ(r.real, 3);
    EXPECT_EQ(seen[0], 1.5);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], 0);
}

// ---- Native libraries ------------------------------------------------------------------

TEST_F(ClassesTest, LibraryClassesRegister)
{
    std::string error;
    // A successful load returns 1 here; refusals below return −1.
    ASSERT_EQ(HostClasses_LoadLibrary(TW_TESTEXT_LIBRARY, &error), 1) << error;
    const HostClass* c = HostClasses_Find("TestExt");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(HostClass_RespondsTo(c, "TestExt_Ready"), nullptr);
    HostObject o = HostObject_Create(c);
    EXPECT_NE(o.self, nullptr);
    HostCallResult r = HostMethod_Call(*HostClass_RespondsTo(c, "TestExt_Ready"), o.self, nullptr, 0);
    EXPECT_EQ(r.text, "Ready");
    std::free(o.self);
    // Loaded again, its class is taken.
    EXPECT_EQ(HostClasses_LoadLibrary(TW_TESTEXT_LIBRARY, &error), -1);
    // The error text names the reason, so the test looks for its phrase.
    EXPECT_NE(error.find("registered already"), std::string::npos) << error;
}

TEST_F(ClassesTest, UnreadableLibrariesAreRefused)
{
    // TW_BADEXT chooses the damage the bad test library reports to the registry; each kind must be
    // refused with a message and no BadExt class.
    for (const char* what : {"null", "negative", "noname", "noselector", "nofunction", "badtype"}) {
        setenv("TW_BADEXT", what, 1);
        std::string error;
        EXPECT_EQ(HostClasses_LoadLibrary(TW_BADEXT_LIBRARY, &error), -1) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_EQ(HostClasses_Find("BadExt"), nullptr) << what;
    }
    // An empty setting makes the same library load, and a null error pointer is accepted.
    setenv("TW_BADEXT", "", 1);
    EXPECT_EQ(HostClasses_LoadLibrary(TW_BADEXT_LIBRARY, nullptr), 1);
    unsetenv("TW_BADEXT");

    std::string error;
    EXPECT_EQ(HostClasses_LoadLibrary(TW_NOENTRYEXT_LIBRARY, &error), -1);
    // A library without the entry point is refused with an error naming the missing symbol.
    EXPECT_NE(error.find("tw_extension_classes"), std::string::npos) << error;
    EXPECT_EQ(HostClasses_LoadLibrary("/nonexistent/Missing.so", &error), -1);
    EXPECT_FALSE(error.empty());
}

// Copies of a good library, damaged, and things that are no library: each
// is refused with why before the loader sees it (a copy cut short, its
// headers whole, ended the process with SIGBUS inside the loader), and
// registers nothing.
TEST_F(ClassesTest, DamagedLibrariesAreRefusedBeforeLoading)
{
    const std::string good = ReadRaw(TW_TESTEXT_LIBRARY);
    ElfW(Ehdr) header;
    ASSERT_GT(good.size(), sizeof header);
    std::memcpy(&header, good.data(), sizeof header);
    // The program header table ends at e_phoff + e_phnum × e_phentsize; below 4096 means a
    // 4096-byte cut keeps every header whole.
    const size_t headersEnd = header.e_phoff + (size_t)header.e_phnum * header.e_phentsize;
    ASSERT_LT(headersEnd, 4096u);
    // Where the segments end (the section headers after them are no
    // loader's business).
    size_t segmentsEnd = 0;
    // The furthest byte any segment reads from the file is p_offset + p_filesz; it must lie past
    // 4096 so the first cut removes segment bytes while leaving the headers whole.
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) p;
        std::memcpy(&p, good.data() + header.e_phoff + (size_t)i * sizeof p, sizeof p);
        segmentsEnd = std::max(segmentsEnd, (size_t)(p.p_offset + p.p_filesz));
    }
    ASSERT_GT(segmentsEnd, 4096u);
    // A full copy of the good library with the byte at one offset replaced.
    auto with = [&](size_t at, unsigned char byte) {
        std::string bytes = good;
        bytes[at] = (char)byte;
        return bytes;
    };
    ScratchFolder dir("classes");
    // The fifo and the folder exist before the loop, which skips writing bytes for any path
    // already present.
    ASSERT_EQ(mkfifo((dir.path + "/fifo.so").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir.path + "/folder.so").c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string bytes;  // written as the file unless it is made above
        const char* why;
    } cases[] = {
        {"cut.so", good.substr(0, 4096), "lies past the end of the file"},
        {"cut-late.so", good.substr(0, segmentsEnd - 1), "lies past the end of the file"},
        {"cut-headers.so", good.substr(0, headersEnd - 1), "its program headers do not lie within the file"},
        {"cut-header.so", good.substr(0, 20), "not a shared library"},
        {"text.so", "not a library", "not a shared library"},
        {"program.so", with(offsetof(ElfW(Ehdr), e_type), ET_EXEC), "not a shared library"},
        {"machine.so", with(offsetof(ElfW(Ehdr), e_machine), (unsigned char)(header.e_machine + 1)),
         "a library for another kind of machine"},
        {"class.so", with(EI_CLASS, header.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64),
         "a library for another kind of machine"},
        {"fifo.so", "", "not a file"},
        {"folder.so", "", "not a file"},
    };
    for (const auto& c : cases) {
        std::string path = dir.path + "/" + c.name;
        if (!PathExists(path)) WriteRaw(path, c.bytes);
        std::string error;
        EXPECT_EQ(HostClasses_LoadLibrary(path.c_str(), &error), -1) << c.name;
        // The error must contain the case's reason phrase, not just be non-empty.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
        // No refused copy may leave its TestExt class registered.
        EXPECT_EQ(HostClasses_Find("TestExt"), nullptr) << c.name;
    }
    // The whole copy loads.
    WriteRaw(dir.path + "/whole.so", good);
    std::string error;
    // The same bytes written whole load, so each refusal above comes from the damage alone.
    EXPECT_EQ(HostClasses_LoadLibrary((dir.path + "/whole.so").c_str(), &error), 1) << error;
}

}  // namespace
