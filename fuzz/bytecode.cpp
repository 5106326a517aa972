// The interpreter on byte code: the input's 32-bit words as one code buffer,
// checked as the loader checks game code and, when it passes, run on an
// instance of its own, held to an instruction budget.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/VMBuffer.h"
#include "Code/VMCheck.h"
#include "Object/Instance_Class.h"

namespace {

CCode* CodeOver(const uint8_t* data, size_t size)
{
    auto* buffer = new VMWriteBuffer(16);
    // Only whole 32-bit words go in: a 10-byte input gives the words at offsets 0 and 4, and its
    // last two bytes are dropped.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        u32 word;
        // The word is copied out because the fuzzer's bytes may not be aligned for a direct u32
        // read.
        std::memcpy(&word, data + i, 4);
        buffer->WriteWord(word);
    }
    buffer->Finish();
    auto* code = new CCode;
    // Empty source text marked as compiled, with the input's words as its code buffer.
    CCode_FromSource(code, "", false);
    code->compiled = true;
    code->code = buffer;
    code->name = MEM_STRDUP("fuzz");
    code->nameOwned = true;
    return code;
}

// TW_FUZZ_WRITE_SEEDS=DIR: the byte code of a few statements as seed files.
void WriteSeeds(const char* dir)
{
    static const char* const kSources[] = {
        "var a, b; a = 1; b = a + 2.5; if (a < b) a = b * 2; else a = -b;",
        "var s; s = \"ab\" + string(3); s = string_copy(s, 1, 2); return string_length(s);",
        "var i, t; t = 0; for (i = 0; i < 4; i += 1) t += i; while (t > 0) t -= 3; return t;",
        "var a; a[2, 1] = 5; a[0] = \"x\"; return array_length_1d(a) + a[2, 1];",
        "var m; m = ds_map_create(); ds_map_add(m, \"k\", 3); return ds_map_find_value(m, \"k\");",
        "global.g = 4; x = global.g; switch (x) { case 4: y = 1; break; default: y = 2; } return y;",
        "var i; i = 0; repeat (3) { i = i << 1 | 1; } do { i = i div 2; } until (i == 0); exit;",
        "with (self) { z = 2; } return z mod 3 ^ 1 && true || !false;",
    };
    int n = 0;
    for (const char* source : kSources) {
        auto* code = new CCode;
        CCode_FromSource(code, source, false);
        if (CCode_Compile(code, "seed") && code->code != nullptr) {
            // n counts only sources that compiled, so seed files stay numbered seed_0, seed_1 and
            // so on without gaps.
            std::string path = std::string(dir) + "/seed_" + std::to_string(n++);
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(code->code->data, 1, code->code->size, f);
                std::fclose(f);
            }
        }
        // Each CCode is deleted whether or not it compiled.
        Code_Delete(code);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzz::StartEngineOrWriteSeeds(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    fuzz::StartEngine();
    CCode* code = CodeOver(data, size);
    VMCheckResult failure;
    // Only buffers that pass the same check as loaded game code are run; the failure detail is not
    // used.
    if (VMCheck_Buffer(code->code, &failure)) {
        auto* self = new CInstance;
        self->id = 100000;
        self->objectIndex = -1;
        VMValue result{};
        // Cleared before the run so an error flag left by an earlier input does not carry into
        // this one.
        g_Code.errorFlag = false;
        {
            // The budget's scope closes before the result and instance are freed, so it covers
            // only Code_Execute.
            fuzz::CodeBudget budget;
            try {
                // The instance is both self and other; an EngineExit ends the run quietly, while
                // any other exception escapes to the fuzzer.
                Code_Execute(self, self, code, &result);
            } catch (const EngineExit&) {
            }
        }
        Value_Free(&result);
        delete self;
    }
    Code_Delete(code);
    fuzz::ResetGame();
    fuzz::ClearSaveFolder();
    return 0;
}
