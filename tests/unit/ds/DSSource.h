// Source text run in the harness with the ds and JSON built-ins registered:
// the console lines it leaves, and direct looks at the containers.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Function/Function_DS.h"
#include "Function/Function_JSON.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"
#include "Variable/VariableAccess.h"
#include "support/VMHarness.h"

class DSSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool once = false;
        if (!once) {
            once = true;
            MemoryManager::Init();
            Globals_Init();
            VM_Init();
            Constants_RegisterBuiltins();
        }
        // Other suites of this program empty the registry.
        int id;
        if (!Builtin_Find("json_decode", &id)) {
            InitDSFunctions();
            InitJSONFunctions();
        }
        VMHarness::RegisterPrint();
        DS_ResetAll();
        Error_Reset();
        g_ShowErrors = false;
        g_VMSilentErrors = false;
        Code_ErrorFlag = false;
    }
    void TearDown() override
    {
        DS_ResetAll();
        Error_Reset();
        g_ShowErrors = true;
        g_VMSilentErrors = false;
    }

    // Compiles and runs text; the console lines joined by '|'.
    static std::string Run(const std::string& text)
    {
        std::string error;
        CCode* code = VMHarness::Compile(text, &error);
        if (code == nullptr) {
            ADD_FAILURE() << error << "\n" << text;
            return "compile error";
        }
        testing::internal::CaptureStdout();
        VMHarness::Run(code, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        delete code;
        std::string lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines += (lines.empty() ? "" : "|") + line;
        return lines;
    }

    // The report since the last check ("" for none).
    static std::string TakeError()
    {
        std::string e = g_ErrorOccurred && g_ErrorLast != nullptr ? g_ErrorLast : "";
        Error_Reset();
        Code_ErrorFlag = false;
        return e;
    }

    // The cells of a grid, rows joined by '/', cells by ' '.
    static std::string Dump(int handle)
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
};
