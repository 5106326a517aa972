// Source text run in the harness with the ds and JSON built-ins registered:
// the console lines it leaves, and direct looks at the containers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Function/Function_DS.h"
#include "Function/Function_JSON.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Code/VariableAccess.h"
#include "support/HarnessTest.h"
#include "support/VMHarness.h"

namespace dssource {

// Registers the ds and JSON built-ins (again after a suite emptied the
// registry) and empties the containers.
inline void SetUp()
{
    static bool once = false;
    if (!once) {
        once = true;
        VMHarness::Start();
        Constants_RegisterBuiltins();
        OS_RegisterConstants();
    }
    int id;
    if (!Builtin_Find("json_decode", &id)) {
        InitDSFunctions();
        InitJSONFunctions();
    }
    VMHarness::RegisterPrint();
    DS_Reset();
    Code_Reset();
    g_Code.showErrors = false;
}

inline void TearDown()
{
    DS_Reset();
    Code_Reset();
}

// Compiles and runs text; the console lines joined by '|'.
inline std::string Run(const std::string& text)
{
    return VMHarness::JoinLines(VMHarness::RunCaptured(text));
}

// The report since the last check ("" for none).
inline std::string TakeError()
{
    std::string e = g_Code.errorOccurred && g_Code.errorLast != nullptr ? g_Code.errorLast : "";
    Error_Reset();
    g_Code.errorFlag = false;
    return e;
}

// Runs text as planned steps, then one instruction at a time (a debugger
// attached, as the reference): each run's console lines, its report and
// what look gives after it.
struct BothWays {
    std::string output[2], error[2], after[2];
};
inline BothWays RunBothWays(const std::string& text, const std::function<std::string()>& look = {})
{
    BothWays r;
    for (int connected = 0; connected < 2; ++connected) {
        SetUp();
        g_Code.debuggerAttached = connected != 0;
        r.output[connected] = Run(text);
        g_Code.debuggerAttached = false;
        r.error[connected] = TakeError();
        if (look) r.after[connected] = look();
    }
    return r;
}

// The one-instruction run said and left the same as the planned one.
inline void ExpectSameBothWays(const BothWays& r)
{
    EXPECT_EQ(r.output[1], r.output[0]);
    EXPECT_EQ(r.error[1], r.error[0]);
    EXPECT_EQ(r.after[1], r.after[0]);
}

// The cells of a grid, rows joined by '/', cells by ' '.
inline std::string Dump(int handle)
{
    CDS_Grid* g = g_DSGrids.Get(handle);
    if (g == nullptr) return "<none>";
    std::string out;
    for (int y = 0; y < g->Height(); ++y) {
        if (y > 0) out += '/';
        for (int x = 0; x < g->Width(); ++x) {
            if (x > 0) out += ' ';
            out += VMHarness::ValueText(*g->Cell(x, y));
        }
    }
    return out;
}

std::string Tree(const VMValue* v);

// A map as {key=value;...} with its keys sorted and nested structures
// expanded; lists as [a,b]; texts quoted; reals with 17 digits.
inline std::string MapTree(int handle)
{
    CDS_Map* m = g_DSMaps.Get(handle);
    if (m == nullptr) return "<no map " + std::to_string(handle) + ">";
    std::vector<std::string> members;
    for (int i = 0; i < m->Size(); ++i) {
        const DSMapPair* p = m->PairAt(i);
        members.push_back(VMHarness::ValueText(p->key) + "=" + Tree(&p->value));
    }
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i) out += (i > 0 ? ";" : "") + members[i];
    return out + "}";
}

inline std::string ListTree(int handle)
{
    CDS_List* l = g_DSLists.Get(handle);
    if (l == nullptr) return "<no list " + std::to_string(handle) + ">";
    std::string out = "[";
    for (int i = 0; i < l->Size(); ++i) {
        if (i > 0) out += ',';
        out += Tree(l->Get(i));
    }
    return out + "]";
}

inline std::string Tree(const VMValue* v)
{
    if (v->kind == (VALUE_REAL | DS_MARK_MAP)) return MapTree((int)v->real);
    if (v->kind == (VALUE_REAL | DS_MARK_LIST)) return ListTree((int)v->real);
    if (v->kind == VALUE_STRING) {
        std::string quoted = "'";
        quoted += VMHarness::ValueText(*v);
        quoted += '\'';
        return quoted;
    }
    char text[64];
    if (v->kind == VALUE_REAL) std::snprintf(text, sizeof text, "%.17g", v->real);
    else std::snprintf(text, sizeof text, "kind %u", v->kind);
    return text;
}

}  // namespace dssource

class DSSourceTest : public ::testing::Test {
protected:
    void SetUp() override { dssource::SetUp(); }
    void TearDown() override { dssource::TearDown(); }

    static std::string Run(const std::string& text) { return dssource::Run(text); }
    static std::string TakeError() { return dssource::TakeError(); }
    static std::string Dump(int handle) { return dssource::Dump(handle); }
};
