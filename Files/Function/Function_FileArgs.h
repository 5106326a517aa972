// Argument and result helpers of the file built-ins, and the registration of
// their sub-groups (called by InitFileFunctions).
#pragma once

#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"

#define FILE_BUILTIN(name) \
    void name(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)

// Number argument i read with the Number reader (0 when missing).
inline double FileArg_Real(const VMValue* args, int argc, int i)
{
    return i < argc ? Arg_GetReal(args, i) : 0.0;
}

// Number argument i rounded to the nearest integer, ties to even, saturating
// at the int range (NaN 0).
inline int FileArg_Int(const VMValue* args, int argc, int i)
{
    return Math_RoundToInt32(FileArg_Real(args, argc, i));
}

// String argument i read with the String reader (null when missing).
inline const char* FileArg_String(const VMValue* args, int argc, int i)
{
    return i < argc ? Arg_GetString(args, i) : nullptr;
}

// The text of argument i when it is a string; null for other kinds, without
// a report.
inline const char* FileArg_TextOrNull(const VMValue* args, int argc, int i)
{
    return i < argc && args[i].Kind() == VALUE_STRING ? args[i].str : nullptr;
}

inline bool FileArg_IsString(const VMValue* args, int argc, int i)
{
    return i < argc && args[i].Kind() == VALUE_STRING;
}

inline bool FileArg_IsNumber(const VMValue* args, int argc, int i)
{
    return i < argc && Arg_IsNumber(args[i]);
}

// The result becomes a string owning text (a managed block; null is the
// empty value).
inline void FileResult_TakeText(VMValue* result, char* text)
{
    Value_Free(result);
    result->str = text;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// The result becomes a string with a copy of text (null: the empty value).
void FileResult_CopyText(VMValue* result, const char* text);

void InitFileHandleFunctions();
void InitFileSystemFunctions();
void InitIniFunctions();
void InitZipFunctions();
void InitHttpFunctions();
