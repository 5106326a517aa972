// The INI built-ins (one open IniFile at a time) and the registry built-ins.
// Their misuse is reported as a runtime error that is not fatal, except the
// "invalid parameter" of ini_open.
#include <cstdio>

#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/Function_File.h"
#include "Function/Function_FileArgs.h"
#include "Support/Support_FileTable.h"
#include "Support/Support_Registry.h"

namespace {

// The open INI, null when none is open.
IniFile* g_Ini = nullptr;

// Flushes the open INI (written when changed and named), deletes it and
// returns its text (null when none was open).
char* CloseIni()
{
    // With nothing open there is nothing to flush, so callers get null, and MEM_FREE or
    // FileResult_TakeText receive null.
    if (g_Ini == nullptr) return nullptr;
    // Flush writes the file when it is changed and named and returns its text; the caller then
    // owns that text and frees it or hands it on.
    char* text = g_Ini->Flush();
    delete g_Ini;
    g_Ini = nullptr;
    return text;
}

// Returns true when an INI is open; otherwise reports the given message as a runtime error that is
// not fatal and returns false, so each caller returns with its result untouched.
bool IniOpen(const char* message)
{
    if (g_Ini != nullptr) return true;
    ReportRuntimeError(message, false);
    return false;
}

const char* Text(const VMValue* args, int argc, int i)
{
    return FileArg_TextOrNull(args, argc, i);
}

// Int32 and int64 values become doubles, and any other kind is read from the real field, so
// callers first test that the argument is a number or handle strings themselves.
double Number(const VMValue* v)
{
    switch (v->Kind()) {
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return (double)v->v64;
    default:
        return v->real;
    }
}

// x printed with "%f" (six decimals).
void PrintReal(char* out, int size, double x)
{
    File_FormatReal(out, size, "%f", x);
}

// Room for "%f" of any double: the largest doubles print with over 300 digits before the point.
constexpr int kRealTextSize = 400;

FILE_BUILTIN(F_IniOpen)
{
    if (argc != 1 || !FileArg_IsString(args, argc, 0)) {
        ReportRuntimeError("invalid parameter", true);
        return;
    }
    // Opening while another INI is open flushes and closes that one first, and its returned text
    // is freed.
    MEM_FREE(CloseIni());
    g_Ini = new IniFile();
    g_Ini->CreateFromFile(args[0].str, false);
}

FILE_BUILTIN(F_IniOpenFromString)
{
    MEM_FREE(CloseIni());
    g_Ini = new IniFile();
    // Text gives null for a missing or non-string argument, and LoadFromString receives that null
    // as it is.
    g_Ini->LoadFromString(Text(args, argc, 0));
}

FILE_BUILTIN(F_IniClose)
{
    // The flushed text becomes the result, so ini_close returns the file's contents; with none
    // open it hands over null.
    FileResult_TakeText(result, CloseIni());
}

FILE_BUILTIN(F_IniReadString)
{
    // The open check comes before the argument check, so with no INI open only the "undefined"
    // error is raised.
    if (!IniOpen("Trying to read from undefined INI file")) return;
    if (argc != 3 || !FileArg_IsString(args, argc, 0) || !FileArg_IsString(args, argc, 1) ||
        !(FileArg_IsString(args, argc, 2) || FileArg_IsNumber(args, argc, 2))) {
        ReportRuntimeError("ini_read_string wrong type of arguments", false);
        FileResult_TakeText(result, nullptr);
        return;
    }
    // A stored key wins over the default: with section "a", key "b" and default 5, the result is
    // the stored text when a/b exists, else "5".
    IniKey* key = g_Ini->FindKey(args[0].str, args[1].str);
    if (key != nullptr) {
        FileResult_CopyText(result, key->value);
    } else if (args[2].Kind() == VALUE_STRING) {
        FileResult_CopyText(result, args[2].str);
    } else {
        // The default truncated to an integer (saturating; NaN 0).
        double d = Number(&args[2]);
        // For example, a default of 3.9 gives "3" and -2.7 gives "-2".
        int whole = Math_TruncToInt32(d);
        char text[16];
        std::snprintf(text, sizeof text, "%d", whole);
        FileResult_CopyText(result, text);
    }
}

FILE_BUILTIN(F_IniReadReal)
{
    if (argc != 3 || !FileArg_IsString(args, argc, 0) || !FileArg_IsString(args, argc, 1) ||
        !FileArg_IsNumber(args, argc, 2)) {
        ReportRuntimeError("ini_read_real wrong type of arguments", false);
        return;
    }
    // Unlike ini_read_string, the arguments are checked first and the default is stored before the
    // open check, so with no INI open the caller still gets the default after the error.
    Value_SetReal(result, Number(&args[2]));
    if (!IniOpen("Trying to read from undefined INI file")) return;
    IniKey* key = g_Ini->FindKey(args[0].str, args[1].str);
    // A found key is parsed with File_ParseReal, and its value replaces the default whatever the
    // text holds.
    if (key != nullptr) Value_SetReal(result, File_ParseReal(key->value));
}

FILE_BUILTIN(F_IniWriteString)
{
    if (!IniOpen("Trying to read from undefined INI file")) return;
    if (argc != 3 || !FileArg_IsString(args, argc, 0) || !FileArg_IsString(args, argc, 1) ||
        !FileArg_IsString(args, argc, 2)) {
        ReportRuntimeError("Wrong argument types for ini_write_string", false);
        return;
    }
    g_Ini->WriteString(args[0].str, args[1].str, args[2].str);
}

FILE_BUILTIN(F_IniWriteReal)
{
    if (!IniOpen("Trying to read from undefined INI file")) return;
    if (argc != 3 || !FileArg_IsString(args, argc, 0) || !FileArg_IsString(args, argc, 1) ||
        !FileArg_IsNumber(args, argc, 2)) {
        ReportRuntimeError("Wrong argument types for ini_write_real", false);
        return;
    }
    char text[kRealTextSize];
    // For example, 2.5 is stored as "2.500000".
    PrintReal(text, sizeof text, Number(&args[2]));
    g_Ini->WriteString(args[0].str, args[1].str, text);
}

FILE_BUILTIN(F_IniKeyExists)
{
    // A missing key or section gives 0 and a found one gives 1; with no INI open the result is
    // left untouched.
    if (IniOpen("Trying to read from undefined INI file"))
        Value_SetReal(result, g_Ini->FindKey(Text(args, argc, 0), Text(args, argc, 1)) != nullptr ? 1 : 0);
}

FILE_BUILTIN(F_IniSectionExists)
{
    if (IniOpen("Trying to read from undefined INI file"))
        Value_SetReal(result, g_Ini->FindSection(Text(args, argc, 0)) != nullptr ? 1 : 0);
}

FILE_BUILTIN(F_IniKeyDelete)
{
    if (IniOpen("Trying to change undefined INI file")) g_Ini->DeleteKey(Text(args, argc, 0), Text(args, argc, 1));
}

FILE_BUILTIN(F_IniSectionDelete)
{
    if (IniOpen("Trying to change undefined INI file")) g_Ini->DeleteSection(Text(args, argc, 0));
}

// ---- Registry ----

FILE_BUILTIN(F_RegistryWriteString)
{
    // The key is argument 0 and the value argument 1; either may be null when it is missing or not
    // a string.
    Registry_Write(Text(args, argc, 0), Text(args, argc, 1));
}

FILE_BUILTIN(F_RegistryWriteReal)
{
    char text[kRealTextSize];
    // The value is printed as ini_write_real prints it, so 1 becomes "1.000000".
    PrintReal(text, sizeof text, FileArg_Real(args, argc, 1));
    Registry_Write(Text(args, argc, 0), text);
}

FILE_BUILTIN(F_RegistryReadString)
{
    FileResult_CopyText(result, Registry_Read(Text(args, argc, 0)));
}

FILE_BUILTIN(F_RegistryReadReal)
{
    // The stored text is parsed as a real, so a value written by registry_write_real reads back as
    // the same number.
    Value_SetReal(result, File_ParseReal(Registry_Read(Text(args, argc, 0))));
}

FILE_BUILTIN(F_RegistryExists)
{
    // The result is 1 exactly when Registry_Read gives text for the key.
    Value_SetReal(result, Registry_Read(Text(args, argc, 0)) != nullptr ? 1 : 0);
}

// The keyed registry and its root do not exist on this platform.
FILE_BUILTIN(F_RegistryReadStringExt)
{
    // Null is handed to TakeText, as ini_close does when nothing is open.
    FileResult_TakeText(result, nullptr);
}

// The result is left as the caller set it.
FILE_BUILTIN(F_RegistryNothing) {}

}  // namespace

void IniFunctions_Reset()
{
    // Deletes the INI without calling Flush, so no text is returned and unsaved changes are not
    // written by this path.
    delete g_Ini;
    g_Ini = nullptr;
}

void InitIniFunctions()
{
    // The counts are the script argument counts; ini_open still checks for exactly one string
    // itself.
    Builtin_Register("ini_open", F_IniOpen, 1);
    Builtin_Register("ini_open_from_string", F_IniOpenFromString, 1);
    Builtin_Register("ini_close", F_IniClose, 0);
    Builtin_Register("ini_read_string", F_IniReadString, 3);
    Builtin_Register("ini_read_real", F_IniReadReal, 3);
    Builtin_Register("ini_write_string", F_IniWriteString, 3);
    Builtin_Register("ini_write_real", F_IniWriteReal, 3);
    Builtin_Register("ini_key_exists", F_IniKeyExists, 2);
    Builtin_Register("ini_section_exists", F_IniSectionExists, 1);
    Builtin_Register("ini_key_delete", F_IniKeyDelete, 2);
    Builtin_Register("ini_section_delete", F_IniSectionDelete, 1);

    Builtin_Register("registry_write_string", F_RegistryWriteString, 2);
    Builtin_Register("registry_write_real", F_RegistryWriteReal, 2);
    Builtin_Register("registry_read_string", F_RegistryReadString, 1);
    Builtin_Register("registry_read_real", F_RegistryReadReal, 1);
    Builtin_Register("registry_exists", F_RegistryExists, 1);
    Builtin_Register("registry_read_string_ext", F_RegistryReadStringExt, 2);
    // The remaining keyed registry members share one body that does nothing.
    Builtin_Register("registry_read_real_ext", F_RegistryNothing, 2);
    Builtin_Register("registry_exists_ext", F_RegistryNothing, 2);
    Builtin_Register("registry_write_string_ext", F_RegistryNothing, 3);
    Builtin_Register("registry_write_real_ext", F_RegistryNothing, 3);
    Builtin_Register("registry_set_root", F_RegistryNothing, 1);
}
