// Fixture of the debugger tests: requests handed to ProcessDebugPacket as
// the IDE's connection would, with the reply read from the other end of a
// socket pair; requests built and replies read field by field; and compiled
// code entries of a small in-memory game data block (live code objects that
// handles and breakpoints name).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/VMValue.h"
#include "Debug/Debug_Protocol.h"
#include "Debug/Debugger.h"
#include "Debug/Profiler.h"
#include "Networking/vxSocket.h"
#include "support/HarnessTest.h"

namespace debugtest {

// A request's parameters, written as the IDE writes them.
class Params {
public:
    Params& U32(u32 v) { return Raw(&v, 4); }
    Params& S32(s32 v) { return Raw(&v, 4); }
    Params& U64(u64 v) { return Raw(&v, 8); }
    Params& F64(double v) { return Raw(&v, 8); }
    Params& String(const std::string& s)
    {
        U32((u32)s.size() + 1);
        Raw(s.c_str(), s.size() + 1);
        return *this;
    }
    Params& Bytes(const std::vector<u8>& b) { return Raw(b.data(), b.size()); }
    Params& Words(const std::vector<u32>& words)
    {
        for (u32 w : words) U32(w);
        return *this;
    }
    const std::vector<u8>& Data() const { return m_Bytes; }

private:
    Params& Raw(const void* p, size_t n)
    {
        const u8* b = (const u8*)p;
        m_Bytes.insert(m_Bytes.end(), b, b + n);
        return *this;
    }
    std::vector<u8> m_Bytes;
};

// A request: the header words and the parameters.
inline std::vector<u8> Request(u32 command, const Params& params = Params())
{
    Params r;
    r.U32(kDebugMagic).U32(44).U32((u32)(16 + params.Data().size())).U32(command).Bytes(params.Data());
    return r.Data();
}

// A reply's body read field by field; reading past the end fails the test
// and gives zeros.
class Reply {
public:
    Reply() = default;
    explicit Reply(std::vector<u8> body) : m_Bytes(std::move(body)) {}

    u32 U32() { return Read<u32>(); }
    s32 S32() { return Read<s32>(); }
    u64 U64() { return Read<u64>(); }
    float F32() { return Read<float>(); }
    double F64() { return Read<double>(); }
    std::string String()
    {
        u32 n = U32();
        if (!Has(n)) return "";
        std::string s((const char*)m_Bytes.data() + m_At, n > 0 ? n - 1 : 0);
        m_At += n;
        return s;
    }
    // A value as "kind:payload" ("0:42", "1:text", "2:handle", "5:").
    std::string Value()
    {
        u32 kind = U32() & 0xFFFFFF;
        switch (kind) {
        case 0: return "0:" + Num(F64());
        case 1: return "1:" + String();
        case 2:
        case 3:
        case 6: return std::to_string(kind) + ":" + std::to_string(U64());
        case 4: return "4:" + std::to_string(S32());
        default: return std::to_string(kind) + ":";
        }
    }
    void Skip(size_t n)
    {
        if (Has(n)) m_At += n;
    }
    size_t Left() const { return m_Bytes.size() - m_At; }
    bool Done() const { return m_At == m_Bytes.size(); }
    const std::vector<u8>& Bytes() const { return m_Bytes; }

    static std::string Num(double d)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%g", d);
        return text;
    }

private:
    bool Has(size_t n)
    {
        if (m_Bytes.size() - m_At >= n) return true;
        ADD_FAILURE() << "the reply ends " << (n - (m_Bytes.size() - m_At)) << " bytes short";
        m_At = m_Bytes.size();
        return false;
    }
    template <typename T>
    T Read()
    {
        T v{};
        if (!Has(sizeof v)) return v;
        std::memcpy(&v, m_Bytes.data() + m_At, sizeof v);
        m_At += sizeof v;
        return v;
    }
    std::vector<u8> m_Bytes;
    size_t m_At = 0;
};

class DebugTest : public testing::Test {
protected:
    void SetUp() override
    {
        VMHarness::Start();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_Ide = fds[1];
        client = new vxSocket(fds[0], 0, true);
    }
    void TearDown() override
    {
        delete client;
        close(m_Ide);
        Debugger_Reset();
        Profiler_Reset();
        Code_SetGameData(CodeGameData());
        for (CCode* c : m_Codes) delete c;
        g_Code.debuggerAttached = false;
    }

    // Sends a request; the whole reply ({command, body}), or command 0 when
    // none came.
    std::pair<u32, Reply> Exchange(const std::vector<u8>& request)
    {
        ProcessDebugPacket(client, request.data(), (int)request.size());
        return ReadReply();
    }
    // The body of the reply to command, which must answer it.
    Reply Ask(u32 command, const Params& params = Params())
    {
        auto [answered, body] = Exchange(Request(command, params));
        EXPECT_EQ(answered, command) << "no reply, or a reply to another command";
        return body;
    }
    std::pair<u32, Reply> ReadReply()
    {
        std::vector<u8> head = ReadBytes(12);
        if (head.size() < 12) return {0, Reply()};
        u32 magic, size, command;
        std::memcpy(&magic, head.data(), 4);
        std::memcpy(&size, head.data() + 4, 4);
        std::memcpy(&command, head.data() + 8, 4);
        EXPECT_EQ(magic, kDebugMagic);
        EXPECT_GE(size, 12u);
        return {command, Reply(ReadBytes(size - 12))};
    }
    // Bytes from the IDE's end (a reply is whole once the request was
    // handled); fewer when nothing more comes.
    std::vector<u8> ReadBytes(size_t n)
    {
        std::vector<u8> out;
        while (out.size() < n) {
            pollfd p{m_Ide, POLLIN, 0};
            if (poll(&p, 1, out.empty() ? 0 : 200) < 1) break;
            u8 chunk[65536];
            size_t want = n - out.size() < sizeof chunk ? n - out.size() : sizeof chunk;
            ssize_t got = read(m_Ide, chunk, want);
            if (got <= 0) break;
            out.insert(out.end(), chunk, chunk + got);
        }
        return out;
    }

    // Sends command 8 with {handle, set flag} pairs; what it logged (it
    // never replies).
    std::string SetBreakpoints(const std::vector<std::pair<u64, u32>>& items)
    {
        Params p;
        p.U32((u32)items.size());
        for (auto [handle, flag] : items) p.U64(handle).U32(flag);
        return VMHarness::CaptureConsole([&] { EXPECT_EQ(Exchange(Request(eDbg_Breakpoints, p)).first, 0u); });
    }

    // Live code objects over compiled entries of an in-memory game data
    // block, one per word list; their entry indices are 0, 1, ...
    std::vector<CCode*> CompiledEntries(const std::vector<std::vector<u32>>& codes)
    {
        m_Data.assign(16, 0);
        m_Offsets.clear();
        for (size_t i = 0; i < codes.size(); ++i) {
            u32 name = (u32)m_Data.size();
            std::string text = "entry" + std::to_string(i);
            m_Data.insert(m_Data.end(), text.begin(), text.end());
            m_Data.push_back(0);
            while (m_Data.size() % 4 != 0) m_Data.push_back(0);
            m_Offsets.push_back((u32)m_Data.size());
            u32 header[2] = {name, (u32)(codes[i].size() * 4)};
            m_Data.insert(m_Data.end(), (u8*)header, (u8*)header + 8);
            m_Data.insert(m_Data.end(), (const u8*)codes[i].data(), (const u8*)codes[i].data() + codes[i].size() * 4);
        }
        CodeGameData g;
        g.base = m_Data.data();
        g.size = (u32)m_Data.size();
        g.entryCount = (int)codes.size();
        g.entryOffsets = m_Offsets.data();
        g.compiled = true;
        Code_SetGameData(g);
        std::vector<CCode*> made;
        for (size_t i = 0; i < codes.size(); ++i) {
            CCode* c = CCode_FromIndex(new CCode, (int)i, false);
            m_Codes.push_back(c);
            made.push_back(c);
        }
        return made;
    }
    // Deletes one of the code objects made above.
    void DropCode(CCode* code)
    {
        m_Codes.erase(std::find(m_Codes.begin(), m_Codes.end(), code));
        delete code;
    }
    // The word at a byte offset of a code object.
    static u32 WordOf(const CCode* code, u32 offset)
    {
        u32 w;
        std::memcpy(&w, code->code->data + offset, 4);
        return w;
    }

    vxSocket* client = nullptr;

private:
    int m_Ide = -1;
    std::vector<u8> m_Data;
    std::vector<u32> m_Offsets;
    std::vector<CCode*> m_Codes;
};

}  // namespace debugtest
