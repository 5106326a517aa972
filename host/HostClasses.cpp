/*
 * Keeps a process-wide registry of classes, each a validated copy of a TwExtClass with its
 * methods' selectors and type codes. Registration checks a class against the registry and, for
 * batches, against earlier members of the batch, and adds a batch only after every member passes,
 * so a refusal adds none. LoadLibrary vets the ELF file on disk, loads it, asks its entry function
 * for a class list, and hands that list to RegisterAll. Parents are stored by name and resolved on
 * each lookup. A typed call converts HostArgs to parameter values with HostArg_ToParameter,
 * invokes the method through Invoke, and decodes the answer with HostReturn_Read.
 */
#include "host/HostClasses.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>

#include "Base/InputFile.h"
#include "Base/MathHelpers.h"
#include "Base/RegularFile.h"

// The ELF header of the program itself (the linker defines the symbol).
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace {

// Classes keep their addresses for the run (objects point at them).
std::deque<HostClass>& Classes()
{
    // A deque keeps each element's address when more are pushed at the end, so HostClass pointers
    // handed out stay valid as classes are added.
    static std::deque<HostClass> classes;
    return classes;
}

// The parameter type codes; 'v' is accepted only as a return code.
constexpr char kArgCodes[] = "dfiIlLsScC*@";

bool KnownArgCode(char c)
{
    // strchr would find the string's own terminator, so '\0' is excluded explicitly.
    return c != '\0' && std::strchr(kArgCodes, c) != nullptr;
}

bool KnownReturnCode(char c)
{
    return c == 'v' || KnownArgCode(c);
}

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr) *error = text;
}

// The class of name among the registered ones and those of batch.
const HostClass* FindIn(const std::string& name, const std::vector<HostClass>* batch)
{
    // Registered classes are searched first, then the batch being checked; both searches are
    // linear.
    for (const HostClass& c : Classes())
        if (c.name == name) return &c;
    if (batch != nullptr)
        for (const HostClass& c : *batch)
            if (c.name == name) return &c;
    return nullptr;
}

// A copy of cls, checked; false with *error.
bool Check(const TwExtClass& cls, const std::vector<HostClass>* batch, HostClass* out, std::string* error)
{
    if (cls.name == nullptr || cls.name[0] == '\0') {
        SetError(error, "a class has no name");
        return false;
    }
    std::string name = cls.name;
    // A name already taken, in the registry or earlier in the batch, is refused.
    if (FindIn(name, batch) != nullptr) {
        SetError(error, "class " + name + " is registered already");
        return false;
    }
    // A negative count, or a non-empty count without an array, cannot be read.
    if (cls.methodCount < 0 || (cls.methodCount > 0 && cls.methods == nullptr)) {
        SetError(error, "class " + name + " has an unreadable method list");
        return false;
    }
    out->name = name;
    out->parent = cls.parent != nullptr ? cls.parent : "";
    out->create = cls.create;
    // The parent chain, by name, must not come back to the class.
    for (std::string p = out->parent; !p.empty();) {
        if (p == name) {
            SetError(error, "the parents of class " + name + " form a loop");
            return false;
        }
        const HostClass* parent = FindIn(p, batch);
        p = parent != nullptr ? parent->parent : "";
    }
    for (int i = 0; i < cls.methodCount; ++i) {
        const TwExtMethod& m = cls.methods[i];
        std::string at = "method " + std::to_string(i) + " of class " + name;
        if (m.selector == nullptr || m.selector[0] == '\0' || m.types == nullptr || m.types[0] == '\0' ||
            m.fn == nullptr) {
            SetError(error, at + " lacks a selector, types or function");
            return false;
        }
        std::string types = m.types;
        // The first code is the return type and each later one an argument, so "v" alone is a
        // method with no arguments.
        bool known = KnownReturnCode(types[0]);
        for (size_t k = 1; k < types.size() && known; ++k) known = KnownArgCode(types[k]);
        if (!known) {
            SetError(error, at + " (" + m.selector + ") has an unknown type code in \"" + types + "\"");
            return false;
        }
        out->methods.push_back(HostMethod{m.selector, types, m.fn});
    }
    return true;
}

// Whether the file of fd, size bytes, is a shared library of this process's
// kind (class, byte order, machine) whose headers and segments all lie within
// it; false with why.
bool ElfLoadable(int fd, u64 size, std::string* why)
{
    // The program's own header (the linker's symbol) says what this process
    // can load.
    const ElfW(Ehdr)& self = __ehdr_start;
    ElfW(Ehdr) h;
    if (size < sizeof h || !RegularFile_ReadAt(fd, 0, &h, sizeof h) ||
        std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_type != ET_DYN) {
        *why = "not a shared library";
        return false;
    }
    // The program's own header decides what is loadable: word size, byte order and machine must
    // all match it.
    if (h.e_ident[EI_CLASS] != self.e_ident[EI_CLASS] || h.e_ident[EI_DATA] != self.e_ident[EI_DATA] ||
        h.e_machine != self.e_machine) {
        *why = "a library for another kind of machine";
        return false;
    }
    // Computed in 64 bits; the check below compares it against size minus offset, after the offset
    // is known to be within the file, so neither sum nor difference can wrap.
    u64 headers = (u64)h.e_phnum * sizeof(ElfW(Phdr));
    // PN_XNUM means the true header count lives elsewhere, so such files are refused.
    if (h.e_phentsize != sizeof(ElfW(Phdr)) || h.e_phnum == 0 || h.e_phnum == PN_XNUM || h.e_phoff > size ||
        headers > size - h.e_phoff) {
        *why = "its program headers do not lie within the file";
        return false;
    }
    for (int i = 0; i < h.e_phnum; ++i) {
        ElfW(Phdr) p;
        if (!RegularFile_ReadAt(fd, h.e_phoff + (u64)i * sizeof p, &p, sizeof p)) {
            *why = "its program headers cannot be read";
            return false;
        }
        // Segments with no file bytes are not checked; the subtraction form keeps offset plus
        // length from overflowing.
        if (p.p_filesz > 0 && (p.p_offset > size || p.p_filesz > size - p.p_offset)) {
            *why = "segment " + std::to_string(i) + " lies past the end of the file (bytes " +
                   std::to_string((u64)p.p_offset) + " to " + std::to_string((u64)p.p_offset + p.p_filesz) +
                   " of " + std::to_string(size) + "): the file is cut short";
            return false;
        }
    }
    return true;
}

// Truncation toward zero to unsigned widths, saturating; NaN gives 0.
uint32_t TruncToUInt32(double d)
{
    // NaN and anything not above zero give 0; the upper bound is tested before the cast because
    // converting an out-of-range double to an unsigned type is undefined.
    if (std::isnan(d) || d <= 0.0) return 0;
    if (d >= 4294967295.0) return UINT32_MAX;
    return (uint32_t)d;
}

uint64_t TruncToUInt64(double d)
{
    if (std::isnan(d) || d <= 0.0) return 0;
    // 2^64 is exactly representable and is the first double that does not fit; every double below
    // it truncates into range.
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return (uint64_t)d;
}

}  // namespace

bool HostClasses_Register(const TwExtClass& cls, std::string* error)
{
    HostClass c;
    // A single class is checked against the registry alone.
    if (!Check(cls, nullptr, &c, error)) return false;
    Classes().push_back(std::move(c));
    return true;
}

bool HostClasses_RegisterAll(const TwExtClass* list, int count, std::string* error)
{
    if (count < 0 || (count > 0 && list == nullptr)) {
        SetError(error, "the class list is unreadable");
        return false;
    }
    std::vector<HostClass> batch;
    for (int i = 0; i < count; ++i) {
        HostClass c;
        // The first refusal returns with its message and nothing from the batch added.
        if (!Check(list[i], &batch, &c, error)) return false;
        batch.push_back(std::move(c));
    }
    // Reached only when every class passed, so the batch goes in whole.
    for (HostClass& c : batch) Classes().push_back(std::move(c));
    return true;
}

int HostClasses_LoadLibrary(const char* path, std::string* error)
{
    // The loader maps the library's segments from the file as its headers
    // place them: a segment past the end of the file (a truncated copy)
    // would end the process with SIGBUS as soon as it is touched.
    InputFileResult open;
    // Opening applies the size limit and reports the file's size, which the ELF check uses as its
    // bound.
    int fd = InputFile_Open(path, kHostMaxExtensionLibrary, &open);
    if (fd < 0) {
        SetError(error, open.Why());
        return -1;
    }
    std::string why;
    bool loadable = ElfLoadable(fd, open.size, &why);
    // The descriptor is only for the check; dlopen opens the path again itself.
    close(fd);
    if (!loadable) {
        SetError(error, why);
        return -1;
    }
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at a later
    // call; RTLD_LOCAL keeps the library's symbols from other libraries.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        SetError(error, reason != nullptr ? reason : "it cannot be loaded");
        return -1;
    }
    using ListFn = const TwExtClass* (*)(int*);
    auto list = (ListFn)dlsym(handle, TW_EXTENSION_ENTRY);
    if (list == nullptr) {
        SetError(error, std::string("it exports no ") + TW_EXTENSION_ENTRY);
        return -1;
    }
    // Starts at -1 so an entry that never sets the count is refused: a null list fails below, and
    // a non-null one fails the negative-count check in RegisterAll.
    int count = -1;
    const TwExtClass* classes = list(&count);
    if (classes == nullptr && count != 0) {
        SetError(error, "its class list is null");
        return -1;
    }
    if (!HostClasses_RegisterAll(classes, count, error)) return -1;
    return count;
}

const HostClass* HostClasses_Find(const char* name)
{
    // Check refuses unnamed classes, so an empty name can never match.
    if (name == nullptr || name[0] == '\0') return nullptr;
    return FindIn(name, nullptr);
}

const HostClass* HostClass_Parent(const HostClass* cls)
{
    if (cls == nullptr || cls->parent.empty()) return nullptr;
    // Resolved by name each time, so a parent registered after its child is found once it exists.
    return FindIn(cls->parent, nullptr);
}

bool HostClass_IsKindOf(const HostClass* cls, const HostClass* ancestor)
{
    if (ancestor == nullptr) return false;
    // Ends because the registry's parent chains are acyclic.
    for (; cls != nullptr; cls = HostClass_Parent(cls))
        if (cls == ancestor) return true;
    return false;
}

const HostMethod* HostClass_RespondsTo(const HostClass* cls, const char* selector)
{
    if (selector == nullptr) return nullptr;
    for (; cls != nullptr; cls = HostClass_Parent(cls))
        for (const HostMethod& m : cls->methods)
            if (m.selector == selector) return &m;
    return nullptr;
}

HostObject HostObject_Create(const HostClass* cls)
{
    HostObject o;
    o.cls = cls;
    // Without a create function the object's self stays null.
    if (cls != nullptr && cls->create != nullptr) o.self = cls->create();
    return o;
}

void HostMethod_Invoke(const HostMethod& m, void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    // The argument count comes from the method's types, not argc: surplus args are ignored and
    // missing ones zeroed.
    int n = m.ArgCount();
    // One spare element keeps the vector non-empty, so data() points at storage even for a method
    // with no arguments.
    std::vector<TwExtValue> values((size_t)n + 1);
    for (int i = 0; i < n; ++i) {
        if (i < argc) values[(size_t)i] = args[i];
        else std::memset(&values[(size_t)i], 0, sizeof(TwExtValue));
    }
    // Zeroing first leaves a 'v' method's answer, or the bytes a narrow write does not touch, at
    // zero.
    std::memset(ret, 0, sizeof *ret);
    m.fn(self, values.data(), n, ret);
}

TwExtValue HostArg_ToParameter(char code, const HostArg& arg)
{
    TwExtValue out;
    // Zeroed so an unknown code yields all zero bytes.
    std::memset(&out, 0, sizeof out);
    double r = arg.real;
    switch (code) {
    case 'd': out.d = r; break;
    case 'f': out.f = (float)r; break;
    case '*':
    case '@': out.s = arg.text != nullptr ? arg.text : ""; break;
    case 'i': out.i = Math_TruncToInt32(r); break;
    case 'I': out.u = TruncToUInt32(r); break;
    case 'l': out.l = Math_TruncToInt64(r); break;
    case 'L': out.ul = TruncToUInt64(r); break;
    // The narrow codes truncate to 32 bits, then keep the low bits: 's' 40000.7 gives 40000, low
    // 16 bits 0x9C40, read as -25536; 'S' 70000 gives 4464; 'c' 200 gives -56.
    case 's': out.i = (int16_t)(uint16_t)(uint32_t)Math_TruncToInt32(r); break;
    case 'S': out.i = (uint16_t)(uint32_t)Math_TruncToInt32(r); break;
    case 'c': out.i = (int8_t)(uint8_t)(uint32_t)Math_TruncToInt32(r); break;
    case 'C': out.i = (uint8_t)(uint32_t)Math_TruncToInt32(r); break;
    default: break;
    }
    return out;
}

void HostReturn_Read(char code, const TwExtValue& ret, HostCallResult* result)
{
    switch (code) {
    case 'd': result->real = ret.d; break;
    case 'f': result->real = (double)ret.f; break;
    case 'i': result->real = ret.i; break;
    case 'I': result->real = ret.u; break;
    case 'l': result->real = (double)ret.l; break;
    case 'L': result->real = (double)ret.ul; break;
    // The same low-bit rule as for parameters, applied to the integer the method wrote.
    case 's': result->real = (int16_t)(uint16_t)(uint32_t)ret.i; break;
    case 'S': result->real = (uint16_t)(uint32_t)ret.i; break;
    case 'c': result->real = (int8_t)(uint8_t)(uint32_t)ret.i; break;
    case 'C': result->real = (uint8_t)(uint32_t)ret.i; break;
    case '*':
    case '@':
        // A null text leaves hasText false, which keeps it apart from an empty text.
        if (ret.s != nullptr) {
            result->hasText = true;
            result->text = ret.s;
        }
        break;
    default: break;  // 'v'
    }
}

HostCallResult HostMethod_Call(const HostMethod& m, void* self, const HostArg* args, int argc)
{
    int n = m.ArgCount();
    std::vector<TwExtValue> values((size_t)n + 1);
    // A missing argument is a default HostArg, so real 0 for numbers and "" for text codes.
    for (int i = 0; i < n; ++i) values[(size_t)i] = HostArg_ToParameter(m.ArgCode(i), i < argc ? args[i] : HostArg{});
    TwExtValue ret;
    HostMethod_Invoke(m, self, values.data(), n, &ret);
    HostCallResult result;
    HostReturn_Read(m.ReturnCode(), ret, &result);
    return result;
}

void HostClasses_Reset()
{
    // Libraries are not unloaded, and a later load of the same one would register its classes
    // again.
    Classes().clear();
}
