// Fixture of the asynchronous request tests: fresh file areas, buffer and
// container tables and request list; the buffer, container, maths and
// string built-ins registered once; a dispatch that records every raised
// asynchronous event with async_load and the content of its map at that
// moment, and can run game code as the event's handler.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Support/Support_BufferAsync.h"
#include "Support/Support_State.h"
#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_DS.h"
#include "Function/Function_Math.h"
#include "Support/Support_Async.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"
#include "Code/VariableAccess.h"
#include "support/BuiltinCall.h"
#include "support/FakeWorld.h"
#include "support/HarnessTest.h"
#include "support/MapText.h"
#include "support/TestValues.h"
#include "support/VMHarness.h"
#include "support/TempFolder.h"

namespace asynctest {

using ::MapText;

class AsyncTest : public FileAreas {
protected:
    // One raised event: its sub-event, async_load meanwhile, and the map.
    struct Delivery {
        int sub;
        int asyncLoad;
        std::string map;
    };

    void SetUp() override
    {
        FileAreas::SetUp();
        static bool registered = false;
        if (!registered) {
            VMHarness::Start();
            Constants_RegisterBuiltins();
            OS_RegisterConstants();
            InitMathFunctions();
            InitDSFunctions();
            InitBufferFunctions();
            VMHarness::RegisterPrint();
            AsyncLoad_RegisterVariable();
            registered = true;
        }
        World_Set(&world);
        Error_Reset();
        g_Code.silentErrors = false;
        g_Code.showErrors = true;
        g_Code.headless = true;
        g_Code.errorsAbort = false;
        ResetTables();
        s_current = this;
        AsyncEvent_SetDispatch(Record);
    }

    void TearDown() override
    {
        ResetTables();
        s_current = nullptr;
        Error_Reset();
        g_Code.headless = false;
        World_Set(nullptr);
        FileAreas::TearDown();
    }

    static void ResetTables()
    {
        Support_Reset();
        Buffer_Reset();
    }

    static void Record(int sub)
    {
        AsyncTest* t = s_current;
        t->deliveries.push_back({sub, AsyncLoad_Get(), MapText(AsyncLoad_Get())});
        if (t->onEvent) t->onEvent(sub);
    }

    // Calls a built-in as the interpreter does; args are released. A
    // non-fatal report's message line is left in message ("" for none).
    VMValue Call(const char* name, std::vector<VMValue> args)
    {
        Error_Reset();
        VMValue result = Builtin_Call(name, std::move(args), VMHarness::Dummy(), VMHarness::Dummy());
        message = Error_LastMessage();
        return result;
    }

    double Number(const char* name, std::vector<VMValue> args)
    {
        VMValue v = Call(name, std::move(args));
        EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
        EXPECT_EQ(message, "") << name;
        double d = v.real;
        Value_Free(&v);
        return d;
    }

    // Game code run on the harness's dummy instance; the result's text (an
    // expression's value, "0" for statements).
    static std::string Game(const std::string& text, bool expression = false)
    {
        return VMHarness::EvalText(text, expression);
    }

    // A buffer of size bytes (kind fixed unless given) holding bytes.
    static int MakeBuffer(const std::string& bytes, int size = -1, int kind = eBufferKind_Fixed)
    {
        int h = Buffer_Create(size < 0 ? (int)bytes.size() : size, kind, 1);
        IBuffer* b = Buffer_Get(h);
        if (b != nullptr && !bytes.empty()) std::memcpy(b->Data(), bytes.data(), bytes.size());
        return h;
    }

    static std::string Content(int h)
    {
        IBuffer* b = Buffer_Get(h);
        return b != nullptr ? std::string((const char*)b->Data(), (size_t)b->Size()) : "<none>";
    }

    FakeWorld world;
    std::string message;
    std::vector<Delivery> deliveries;
    std::function<void(int)> onEvent;

    static inline AsyncTest* s_current = nullptr;
};

}  // namespace asynctest
