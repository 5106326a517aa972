// Helpers of the loader tests: games packed in-process, the loader's walks
// run over them with the console captured, and hand-made files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/VMOpcodes.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "pack/Pack.h"
#include "pack/PackWriter.h"
#include "support/PackTest.h"
#include "support/RunEnd.h"

namespace loadertest {

// A managed copy of bytes, as the loader keeps its file.
inline u8* Block(const std::vector<uint8_t>& bytes)
{
    u8* p = (u8*)MEM_ALLOC(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Runs both walks over a copy of bytes; returns the console output.
inline std::string LoadBoth(const std::vector<uint8_t>& bytes, bool* result = nullptr)
{
    u8* data = Block(bytes);
    testing::internal::CaptureStdout();
    Code_Load(data, (u32)bytes.size());
    bool ok = LoadGameData();
    std::string log = testing::internal::GetCapturedStdout();
    if (result != nullptr) *result = ok;
    return log;
}

// A container from chunks given as (tag, payload) with no alignment added.
inline std::vector<uint8_t> Container(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
{
    twpack::FileWriter w;
    w.BeginFile();
    for (const auto& [tag, payload] : chunks) {
        w.Bytes(tag.data(), 4);
        w.U32((uint32_t)payload.size());
        w.Bytes(payload.data(), payload.size());
    }
    w.EndFile();
    return w.Bytes();
}

inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(w >> (8 * i)));
    return out;
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t)bytes[at] | ((uint32_t)bytes[at + 1] << 8) | ((uint32_t)bytes[at + 2] << 16) |
           ((uint32_t)bytes[at + 3] << 24);
}

// The payload offset of the first chunk with tag.
inline uint32_t ChunkPayload(const twpack::PackOutput& out, const char* tag)
{
    for (const auto& c : out.chunks)
        if (c.tag == tag) return c.offset + 8;
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

// A game with one code entry of an exit and four instructions (two words
// each) and the chains given as {name, count, first instruction (0-3, or a
// raw offset when raw), operand words}.
struct Chain {
    std::string name;
    uint32_t count;
    int first;  // instruction index, or -1 for firstOffset
    uint32_t firstOffset = 0;
};

struct Built {
    std::vector<uint8_t> bytes;
    uint32_t instr[4];  // file offsets of the instructions
};

inline Built Build(const uint32_t (&operands)[4], const std::vector<Chain>& vars, const std::vector<Chain>& funcs,
            bool variTail = false)
{
    Built b;
    twpack::FileWriter w;
    w.BeginFile();
    w.BeginChunk("CODE");
    w.U32(1);
    w.U32(w.Here() + 4);
    w.U32(0);
    w.U32(36);
    // An exit first: the byte-code check walks none of the four, whatever
    // their operands become.
    w.U32(VM_Word(VMB_EXIT, 0, VMT_INT32, 0));
    for (int i = 0; i < 4; ++i) {
        b.instr[i] = w.Here();
        w.U32(0xC0500000);  // push.v
        w.U32(operands[i]);
    }
    w.EndChunk();
    auto records = [&](const char* tag, const std::vector<Chain>& chains) {
        w.BeginChunk(tag);
        for (const Chain& c : chains) {
            w.TextRef(c.name);
            w.U32(c.count);
            w.U32(c.first >= 0 ? b.instr[c.first] : c.firstOffset);
        }
        if (variTail && std::string(tag) == "VARI") w.U32(0);  // a length of 16
        w.EndChunk();
    };
    records("VARI", vars);
    records("FUNC", funcs);
    w.FinishWithTexts();
    b.bytes = w.Bytes();
    return b;
}

// The built-in the code tests call ("loader_test_fn"), registered once.
inline int TestFunctionId()
{
    int id = -1;
    if (!Builtin_Find("loader_test_fn", &id)) {
        Builtin_Register("loader_test_fn", [](VMValue*, CInstance*, CInstance*, int, VMValue*) {}, -1);
        Builtin_Find("loader_test_fn", &id);
    }
    return id;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameFile_Reset();
        // The built-ins are registered (their labels logged) before any walk
        // is watched.
        testing::internal::CaptureStdout();
        InitTWLFunctions();
        testing::internal::GetCapturedStdout();
        TestFunctionId();
    }
    void TearDown() override { GameFile_Reset(); }
};

}  // namespace loadertest
