/*
 * Turns assembler source text into a vector of 32-bit instruction words: one pass over the lines,
 * then one pass that patches branches. VMAsm_Assemble builds an Assembler over the caller's output
 * vector and error record. Run splits the source into lines, strips comments, records labels at
 * the current word count and hands each remaining mnemonic to Instruction, which emits one or more
 * words. A branch whose target is a label gets a zero offset and a Fixup; after the last line Run
 * resolves each Fixup against the label map. Strings, function names and variable names are
 * resolved through the caller's hooks.
 */
#include "asm/VMAssembler.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Code/Builtin.h"
#include "Code/StringTable.h"
#include "Code/VMOpcodes.h"
#include "Code/VariableAccess.h"
#include "Code/VariableNames.h"

namespace {

// A branch word still waiting for its label: the word's index in out, the label text, and the
// source line, which Run restores so an unknown label is reported where it was used.
struct Fixup {
    size_t wordIndex;
    std::string label;
    int line;
};

struct Assembler {
    const VMAsmHooks& hooks;
    std::vector<uint32_t>& out;
    VMAsmError& error;
    std::map<std::string, size_t> labels;
    std::vector<Fixup> fixups;
    // 1-based number of the source line being read; Fail copies it into error.
    int line = 0;

    // Callers return its false result straight away, so the first message and line stay in error.
    bool Fail(const std::string& message)
    {
        error.line = line;
        error.message = message;
        return false;
    }

    // Only the nine one-letter suffixes map to a VMT_ code; an empty, longer or unknown suffix
    // returns false and leaves *t untouched.
    static bool TypeOf(const std::string& s, uint32_t* t)
    {
        static const std::map<std::string, uint32_t> kTypes = {
            {"d", VMT_DOUBLE}, {"f", VMT_FLOAT},  {"i", VMT_INT32},        {"l", VMT_INT64}, {"b", VMT_BOOL},
            {"v", VMT_VARIABLE}, {"s", VMT_STRING}, {"t", VMT_DEBUG_STRING}, {"e", VMT_NONE}};
        auto it = kTypes.find(s);
        if (it == kTypes.end()) return false;
        *t = it->second;
        return true;
    }

    static bool ParseInt(const std::string& s, long long* v)
    {
        if (s.empty()) return false;
        errno = 0;
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal, so "010" reads as 8.
        long long r = std::strtoll(s.c_str(), &end, 0);
        // An out-of-range value sets errno and trailing text leaves end short of the terminator;
        // either way the unsigned parse is tried, so "0xFFFFFFFFFFFFFFFF" wraps to -1 through the
        // cast.
        if (errno != 0 || *end != 0) {
            // Large unsigned hexadecimal words.
            errno = 0;
            unsigned long long u = std::strtoull(s.c_str(), &end, 0);
            if (errno != 0 || *end != 0) return false;
            r = (long long)u;
        }
        *v = r;
        return true;
    }

    void Emit(uint32_t w) { out.push_back(w); }
    // A 64-bit value takes two words, low half first at the lower index.
    void Emit64(uint64_t v)
    {
        Emit((uint32_t)v);
        Emit((uint32_t)(v >> 32));
    }

    // A branch operand: a label (patched later) or a signed word offset.
    bool BranchOperand(uint32_t opcode, const std::string& arg)
    {
        if (arg.empty()) return Fail("missing branch target");
        long long offset;
        // Only text starting with a sign is taken as an offset, so "+3" is written straight into
        // the word while "5" is looked up as a label.
        if ((arg[0] == '+' || arg[0] == '-') && ParseInt(arg, &offset)) {
            Emit(VM_BranchWord(opcode, (s32)offset));
            return true;
        }
        // out.size() before Emit is the index the branch word will take; Run ORs the real offset
        // into it later, which is why the offset field starts at 0.
        fixups.push_back({out.size(), arg, line});
        Emit(VM_BranchWord(opcode, 0));
        return true;
    }

    // Parses REF; fills the reference word and the immediate.
    bool Reference(const std::string& text, uint32_t* ref, uint32_t* immediate)
    {
        std::string s = text;
        bool indexed = false;
        // The "[]" suffix is stripped before the dot search; only a reference without it gets
        // VMREF_WHOLE at the end.
        if (s.size() > 2 && s.compare(s.size() - 2, 2, "[]") == 0) {
            indexed = true;
            s.resize(s.size() - 2);
        }
        // The dot search starts after a leading minus, so "-5.3" splits into target "-5" and name
        // "3".
        size_t dot = s.find('.', s[0] == '-' ? 1 : 0);
        if (dot == std::string::npos) return Fail("variable reference needs TARGET.NAME: " + text);
        std::string target = s.substr(0, dot), name = s.substr(dot + 1);
        static const std::map<std::string, int> kTargets = {
            {"self", VMTARGET_SELF},    {"other", VMTARGET_OTHER},   {"all", VMTARGET_ALL},
            {"noone", VMTARGET_NOONE},  {"global", VMTARGET_GLOBAL}, {"gvar", VMTARGET_GLOBAL_OR_SELF},
            {"local", VMTARGET_LOCAL}, {"lvar", VMTARGET_LOCAL_OR_SELF}};
        uint32_t r = 0;
        *immediate = 0;
        // A stack target sets no VMREF_IMMEDIATE_TARGET flag and leaves the immediate 0.
        if (target != "stack") {
            long long t;
            auto it = kTargets.find(target);
            if (it != kTargets.end()) t = it->second;
            else if (!ParseInt(target, &t)) return Fail("unknown target: " + target);
            // Numbers from VMTARGET_INSTANCE_BASE up are rebased and flagged, so
            // VMTARGET_INSTANCE_BASE + 7 is stored as 7 with VMREF_INSTANCE_ID and passes the
            // 16-bit check below.
            if (t >= VMTARGET_INSTANCE_BASE) {
                t -= VMTARGET_INSTANCE_BASE;
                r |= VMREF_INSTANCE_ID;
            }
            // Negative targets are kept in two's complement under VM_IMMEDIATE_MASK, so -1 becomes
            // all ones within the mask.
            if (t < -32768 || t > 32767) return Fail("target does not fit in 16 bits: " + target);
            r |= VMREF_IMMEDIATE_TARGET;
            *immediate = (uint32_t)t & VM_IMMEDIATE_MASK;
        }
        long long id;
        // A numeric name is used as the id directly; otherwise the variableId hook decides, and a
        // missing hook counts as unknown.
        if (!ParseInt(name, &id)) {
            id = hooks.variableId ? hooks.variableId(name) : -1;
            if (id < 0) return Fail("unknown variable: " + name);
        }
        // Bits of the id outside VMREF_ID_MASK are dropped.
        r |= (uint32_t)id & VMREF_ID_MASK;
        if (!indexed) r |= VMREF_WHOLE;
        *ref = r;
        return true;
    }

    // Splits "op.a.b" into parts.
    static std::vector<std::string> Parts(const std::string& mnemonic)
    {
        // The result always has at least one part, so p[0] in Instruction is valid; "pop.v.i"
        // gives {"pop", "v", "i"} and "a..b" keeps an empty middle part.
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t dot = mnemonic.find('.', start);
            parts.push_back(mnemonic.substr(start, dot - start));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return parts;
    }

    // Splits operands on spaces and commas; a double-quoted operand is kept whole with its quotes,
    // so `"a, b", 3` gives two arguments. An unclosed quote runs to the end of the line, and there
    // is no escape for a quote inside one.
    static std::vector<std::string> Args(const std::string& rest)
    {
        std::vector<std::string> args;
        size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && (std::isspace((unsigned char)rest[i]) || rest[i] == ',')) ++i;
            if (i >= rest.size()) break;
            if (rest[i] == '"') {
                size_t end = rest.find('"', i + 1);
                if (end == std::string::npos) end = rest.size();
                args.push_back(rest.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
            size_t start = i;
            while (i < rest.size() && !std::isspace((unsigned char)rest[i]) && rest[i] != ',') ++i;
            args.push_back(rest.substr(start, i - start));
        }
        return args;
    }

    bool Instruction(const std::string& mnemonic, const std::string& rest)
    {
        std::vector<std::string> p = Parts(mnemonic);
        std::vector<std::string> args = Args(rest);
        const std::string& op = p[0];
        uint32_t t1 = 0, t2 = 0;
        // type(i, t) reads suffix i of the mnemonic, failing when it is absent or not a known
        // letter.
        auto type = [&](size_t i, uint32_t* t) {
            if (p.size() <= i) return Fail(op + " needs a type suffix");
            if (!TypeOf(p[i], t)) return Fail("unknown type: " + p[i]);
            return true;
        };
        // A missing operand reads as an empty string, so each operand parser reports its own error
        // instead of indexing past args.
        auto arg = [&](size_t i) -> const std::string& {
            static const std::string kEmpty;
            return i < args.size() ? args[i] : kEmpty;
        };

        static const std::map<std::string, uint32_t> kBinary = {
            {"mul", VMOP_MUL}, {"div", VMOP_DIV}, {"rem", VMOP_REM},   {"mod", VMOP_MOD},
            {"add", VMOP_ADD}, {"sub", VMOP_SUB}, {"and", VMOP_AND},   {"or", VMOP_OR},
            {"xor", VMOP_XOR}, {"shl", VMOP_SHL}, {"shr", VMOP_SHR},   {"lt", VMOP_SET_LT},
            {"le", VMOP_SET_LE}, {"eq", VMOP_SET_EQ}, {"ne", VMOP_SET_NE}, {"ge", VMOP_SET_GE},
            {"gt", VMOP_SET_GT}};
        auto binary = kBinary.find(op);
        if (binary != kBinary.end()) {
            // The first suffix (L) fills t2 and goes second to VM_Word: "add.i.d" emits
            // VM_Word(VMOP_ADD, VMT_INT32, VMT_DOUBLE, 0).
            if (!type(1, &t2) || !type(2, &t1)) return false;
            Emit(VM_Word(binary->second, t2, t1, 0));
            return true;
        }
        if (op == "push") {
            if (!type(1, &t1)) return false;
            long long v = 0;
            // Each push form emits an opcode word carrying the type, then zero, one or two data
            // words depending on that type.
            switch (t1) {
            case VMT_DOUBLE: {
                char* end = nullptr;
                double d = std::strtod(arg(0).c_str(), &end);
                if (arg(0).empty() || *end != 0) return Fail("bad number: " + arg(0));
                uint64_t bits;
                // memcpy copies the double's bit pattern unchanged; Emit64 then writes its low
                // word first.
                std::memcpy(&bits, &d, 8);
                Emit(VM_Word(VMB_PUSH, 0, t1, 0));
                Emit64(bits);
                return true;
            }
            case VMT_FLOAT: {
                char* end = nullptr;
                float f = std::strtof(arg(0).c_str(), &end);
                if (arg(0).empty() || *end != 0) return Fail("bad number: " + arg(0));
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Emit(VM_Word(VMB_PUSH, 0, t1, 0));
                Emit(bits);
                return true;
            }
            case VMT_INT32:
            case VMT_BOOL:
            case VMT_DEBUG_STRING:
                if (!ParseInt(arg(0), &v)) return Fail("bad number: " + arg(0));
                Emit(VM_Word(VMB_PUSH, 0, t1, 0));
                // The cast keeps only the low 32 bits of the parsed value.
                Emit((uint32_t)v);
                return true;
            case VMT_INT64:
                if (!ParseInt(arg(0), &v)) return Fail("bad number: " + arg(0));
                Emit(VM_Word(VMB_PUSH, 0, t1, 0));
                Emit64((uint64_t)v);
                return true;
            case VMT_NONE:
                // The value rides in the opcode word's immediate, with no data word; the range
                // takes either a signed or an unsigned 16-bit reading.
                if (!ParseInt(arg(0), &v) || v < -32768 || v > 65535) return Fail("bad immediate: " + arg(0));
                Emit(VM_Word(VMB_PUSH, 0, t1, (uint32_t)v));
                return true;
            case VMT_STRING: {
                const std::string& a = arg(0);
                // Args keeps the quotes, so they are required here and stripped before the hook:
                // "hi" in quotes sends hi.
                if (a.size() < 2 || a.front() != '"' || a.back() != '"') return Fail("string needs quotes");
                int index = hooks.stringIndex ? hooks.stringIndex(a.substr(1, a.size() - 2)) : -1;
                if (index < 0) return Fail("string table refused the text");
                Emit(VM_Word(VMB_PUSH, 0, t1, 0));
                Emit((uint32_t)index);
                return true;
            }
            case VMT_VARIABLE: {
                uint32_t ref, imm;
                if (!Reference(arg(0), &ref, &imm)) return false;
                // The reference's 16-bit target goes into the opcode word's immediate; the
                // reference itself follows as a second word.
                Emit(VM_Word(VMB_PUSH, 0, t1, imm));
                Emit(ref);
                return true;
            }
            default:
                return Fail("push of this type has no form");
            }
        }
        if (op == "pop") {
            if (!type(1, &t1) || !type(2, &t2)) return false;
            // pop.e stores nothing: D and A are packed by VM_RearrangeImmediate into the single
            // word and no reference word follows.
            if (t1 == VMT_NONE) {
                long long d, a;
                if (!ParseInt(arg(0), &d) || !ParseInt(arg(1), &a)) return Fail("pop.e needs D and A");
                Emit(VM_Word(VMB_POP_SWAP, t2, t1, VM_RearrangeImmediate((int)d, (int)a)));
                return true;
            }
            uint32_t ref, imm;
            if (!Reference(arg(0), &ref, &imm)) return false;
            Emit(VM_Word(VMB_POP, t2, t1, imm));
            Emit(ref);
            return true;
        }
        if (op == "dup") {
            if (!type(1, &t1)) return false;
            long long n = 0;
            // The count is optional: a bare "dup.i" emits immediate 0.
            if (!arg(0).empty() && !ParseInt(arg(0), &n)) return Fail("bad count: " + arg(0));
            Emit(VM_Word(VMB_DUP, 0, t1, (uint32_t)n));
            return true;
        }
        if (op == "conv") {
            // The first suffix (FROM) becomes VM_Word's third argument and TO its second, the
            // opposite placement from the binary operators.
            if (!type(1, &t1) || !type(2, &t2)) return false;
            Emit(VM_Word(VMB_CONV, t2, t1, 0));
            return true;
        }
        if (op == "neg" || op == "not" || op == "discard" || op == "ret") {
            if (!type(1, &t1)) return false;
            uint32_t code = op == "neg" ? VMOP_NEG : op == "not" ? VMOP_NOT : op == "discard" ? VMB_DISCARD : VMB_RET;
            Emit(VM_Word(code, 0, t1, 0));
            return true;
        }
        if (op == "exit") {
            // exit takes no suffix or operand and always encodes VMT_INT32.
            Emit(VM_Word(VMB_EXIT, 0, VMT_INT32, 0));
            return true;
        }
        if (op == "b") return BranchOperand(VMB_BRANCH, arg(0));
        if (op == "bt") return BranchOperand(VMB_BRANCH_TRUE, arg(0));
        if (op == "bf") return BranchOperand(VMB_BRANCH_FALSE, arg(0));
        // pushenv and popenv take a target like branches and share the same fixup path.
        if (op == "pushenv") return BranchOperand(VMB_PUSHENV, arg(0));
        if (op == "popenv") {
            // popenv.break is a fixed word with no target; any other suffix on popenv is ignored.
            if (p.size() > 1 && p[1] == "break") {
                Emit(VM_WORD_POPENV_BREAK);
                return true;
            }
            return BranchOperand(VMB_POPENV, arg(0));
        }
        if (op == "call") {
            long long id, argc;
            if (!ParseInt(arg(0), &id)) {
                id = hooks.functionId ? hooks.functionId(arg(0)) : -1;
                if (id < 0) return Fail("unknown function: " + arg(0));
            }
            // The argument count lives in the opcode word's immediate, so it must fit
            // VM_IMMEDIATE_MASK; an empty second operand fails here. The function id follows as
            // its own word.
            if (!ParseInt(arg(1), &argc) || argc < 0 || argc > VM_IMMEDIATE_MASK) return Fail("bad argument count: " + arg(1));
            Emit(VM_Word(VMB_CALL, 0, VMT_INT32, (uint32_t)argc));
            Emit((uint32_t)id);
            return true;
        }
        if (op == "chkindex") {
            Emit(VM_WORD_ARRAY_CHECK);
            return true;
        }
        if (op == "brk") {
            Emit(VM_WORD_BREAKPOINT);
            return true;
        }
        if (op == "word") {
            if (args.empty()) return Fail("word needs a value");
            // Each value is cut to 32 bits, so "word -1" emits 0xFFFFFFFF.
            for (const std::string& a : args) {
                long long v;
                if (!ParseInt(a, &v)) return Fail("bad word: " + a);
                Emit((uint32_t)v);
            }
            return true;
        }
        return Fail("unknown instruction: " + mnemonic);
    }

    bool Run(const std::string& source)
    {
        size_t start = 0;
        // Testing start <= size lets an empty source or a last line without a newline be read
        // once; the check at the bottom stops after the line that ends at the end of the text.
        while (start <= source.size()) {
            size_t end = source.find('\n', start);
            if (end == std::string::npos) end = source.size();
            std::string text = source.substr(start, end - start);
            start = end + 1;
            ++line;
            // Strip comments outside quotes.
            bool quoted = false;
            for (size_t i = 0; i < text.size(); ++i) {
                // A quote toggles the state, so ';' or '#' inside quotes stays part of a string
                // operand.
                if (text[i] == '"') quoted = !quoted;
                else if (!quoted && (text[i] == ';' || text[i] == '#')) {
                    text.resize(i);
                    break;
                }
            }
            size_t i = 0;
            while (i < text.size() && std::isspace((unsigned char)text[i])) ++i;
            // Leading words ending in ':' are labels; a line may hold several, then at most one
            // instruction, whose mnemonic is the first word without the colon.
            while (i < text.size()) {
                size_t j = i;
                while (j < text.size() && !std::isspace((unsigned char)text[j])) ++j;
                std::string head = text.substr(i, j - i);
                if (!head.empty() && head.back() == ':') {
                    std::string label = head.substr(0, head.size() - 1);
                    if (labels.count(label)) return Fail("label defined twice: " + label);
                    // A label names the index the next emitted word will take, so a label alone on
                    // its line points at the instruction on a following line.
                    labels[label] = out.size();
                    i = j;
                    while (i < text.size() && std::isspace((unsigned char)text[i])) ++i;
                    continue;
                }
                // Everything after the mnemonic, spaces included, goes to Args.
                if (!Instruction(head, text.substr(j))) return false;
                break;
            }
            if (end == source.size()) break;
        }
        // line is reset to the branch's line so an unknown label is reported there, not at the end
        // of the source.
        for (const Fixup& f : fixups) {
            auto it = labels.find(f.label);
            line = f.line;
            if (it == labels.end()) return Fail("unknown label: " + f.label);
            // The offset counts words from the branch word itself: a label at word 10 gives +6
            // from a branch at word 4 and -2 from one at word 12. The OR relies on BranchOperand
            // having left the field 0.
            int32_t offset = (int32_t)it->second - (int32_t)f.wordIndex;
            out[f.wordIndex] |= (uint32_t)offset & VM_BRANCH_OFFSET_MASK;
        }
        return true;
    }
};

}  // namespace

bool VMAsm_Assemble(const std::string& source, const VMAsmHooks& hooks, std::vector<uint32_t>* words,
                    VMAsmError* error)
{
    // scratch takes the error when the caller passes null, so the Assembler always has a record to
    // write through.
    VMAsmError scratch;
    // Cleared first, so after a failure words holds only what was emitted before the error.
    words->clear();
    Assembler a{hooks, *words, error != nullptr ? *error : scratch, {}, {}, 0};
    return a.Run(source);
}

// Hooks bound to the engine's tables: texts are added to the string table, functions are looked up
// among builtins, and a variable name that is not a builtin is passed to Variable_AddName, whose
// result is returned.
VMAsmHooks VMAsm_EngineHooks()
{
    VMAsmHooks hooks;
    hooks.stringIndex = [](const std::string& text) { return StringTable_Add(text.data(), (int)text.size()); };
    hooks.functionId = [](const std::string& name) {
        // id starts at -1, which Instruction treats as an unknown function unless Builtin_Find
        // writes an id.
        int id = -1;
        Builtin_Find(name.c_str(), &id);
        return id;
    };
    hooks.variableId = [](const std::string& name) {
        int id = Variable_FindBuiltin(name.c_str());
        return id >= 0 ? id : Variable_AddName(name.c_str());
    };
    return hooks;
}
