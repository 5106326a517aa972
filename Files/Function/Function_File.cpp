// The file handle built-ins: binary files (file_bin_*), text files
// (file_text_*) and the older single text file (file_open_read and its
// family). The tables live in Support/Support_FileTable.h.
#include "Function/Function_File.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "Code/ErrorReport.h"
#include "Function/Function_FileArgs.h"
#include "Function/Function_JSON.h"
#include "Buffer/LoadSaveFOpen.h"
#include "Support/Support_FileTable.h"

// Duplicates text into a managed block with MEM_STRDUP and gives that block to the result, so the
// caller keeps its own text. A null text stays null, which FileResult_TakeText stores as the empty
// value.
void FileResult_CopyText(VMValue* result, const char* text)
{
    FileResult_TakeText(result, text != nullptr ? MEM_STRDUP(text) : nullptr);
}

namespace {

// The result of an open built-in: the id, or -1 (reporting a full table).
void OpenResult(VMValue* result, int id)
{
    // A full table is reported without stopping the game. After that, an id above 0 is returned as
    // it is, and 0 or any negative id becomes -1. For example, 3 gives 3, and 0 gives -1.
    if (id == kFileTableFull) ReportRuntimeError("Cannot open another file (maximum exceeded).", false);
    Value_SetReal(result, id > 0 ? id : -1);
}

// ---- Binary files ----

BinFileEntry* OpenBinFile(const VMValue* args, int argc)
{
    // The handle is rounded to the nearest integer, ties to even, so 2.5 looks up entry 2. An
    // unknown handle is reported without stopping the game and gives null, and every caller then
    // returns with its result untouched.
    BinFileEntry* entry = BinFile_Get(FileArg_Int(args, argc, 0));
    if (entry == nullptr) ReportRuntimeError("File is not opened.", false);
    return entry;
}

FILE_BUILTIN(F_FileBinOpen)
{
    // When argument 0 is missing, the name is null and is passed on as it is. The mode comes from
    // argument 1, rounded, and is 0 when missing.
    const char* name = FileArg_String(args, argc, 0);
    OpenResult(result, BinFile_Open(name, FileArg_Int(args, argc, 1)));
}

FILE_BUILTIN(F_FileBinRewrite)
{
    // Only a handle that BinFile_Rewrite rejects is reported. The result is never set here.
    if (!BinFile_Rewrite(FileArg_Int(args, argc, 0))) ReportRuntimeError("Trying to rewrite unopened file.", false);
}

FILE_BUILTIN(F_FileBinClose)
{
    if (!BinFile_Close(FileArg_Int(args, argc, 0))) ReportRuntimeError("Trying to close unopened file.", false);
}

FILE_BUILTIN(F_FileBinPosition)
{
    if (BinFileEntry* entry = OpenBinFile(args, argc)) Value_SetReal(result, LoadSave_ftell(entry->handle));
}

FILE_BUILTIN(F_FileBinSize)
{
    // The size is read from the handle's data buffer, so it does not depend on the current
    // position.
    if (BinFileEntry* entry = OpenBinFile(args, argc)) Value_SetReal(result, entry->handle->data->Size());
}

FILE_BUILTIN(F_FileBinSeek)
{
    BinFileEntry* entry = OpenBinFile(args, argc);
    if (entry == nullptr) return;
    int position = FileArg_Int(args, argc, 1);
    // A negative position is clamped to 0, so -5 seeks to 0. A position of 2.5 rounds to 2.
    LoadSave_fseek(entry->handle, position > 0 ? position : 0, 0);
}

FILE_BUILTIN(F_FileBinReadByte)
{
    BinFileEntry* entry = OpenBinFile(args, argc);
    if (entry == nullptr) return;
    // A negative value from BinFile_ReadByte means the read failed. It is reported, and the result
    // keeps whatever it held before.
    int byte = BinFile_ReadByte(entry);
    if (byte < 0) ReportRuntimeError("Error reading byte.", false);
    else Value_SetReal(result, byte);
}

FILE_BUILTIN(F_FileBinWriteByte)
{
    BinFileEntry* entry = OpenBinFile(args, argc);
    // The byte is argument 1 rounded to the nearest integer, and 0 when missing.
    if (entry != nullptr) BinFile_WriteByte(entry, FileArg_Int(args, argc, 1));
}

// ---- Text files ----

LoadSaveFile* TextFileFor(const VMValue* args, int argc, int state)
{
    // TextFile_Get gives null unless the handle is open in the requested state. The message is
    // chosen by that state, so a file opened for writing can't be read through this path.
    LoadSaveFile* f = TextFile_Get(FileArg_Int(args, argc, 0), state);
    if (f == nullptr)
        ReportRuntimeError(state == eTextFile_Reading ? "File is not opened for reading."
                                                      : "File not opened for writing.",
                           false);
    return f;
}

bool NeedFileName(VMValue* result, const VMValue* args, int argc)
{
    // Only a string argument passes. Any other kind prints to the error console and sets the
    // result to -1, but raises no runtime error. The write and append openers use the String
    // reader instead.
    if (FileArg_IsString(args, argc, 0)) return true;
    ErrorConsole->Output("ERROR!!! :: wrong type for filename\n");
    Value_SetReal(result, -1);
    return false;
}

FILE_BUILTIN(F_FileTextOpenFromString)
{
    // args[0].str is read only after NeedFileName has confirmed that argument 0 exists and is a
    // string.
    if (NeedFileName(result, args, argc)) OpenResult(result, TextFile_OpenFromString(args[0].str));
}

FILE_BUILTIN(F_FileTextOpenRead)
{
    if (NeedFileName(result, args, argc)) OpenResult(result, TextFile_OpenRead(args[0].str));
}

FILE_BUILTIN(F_FileTextOpenWrite)
{
    // The String reader gives null when argument 0 is missing, and that null goes straight to
    // TextFile_OpenWrite.
    const char* name = FileArg_String(args, argc, 0);
    OpenResult(result, TextFile_OpenWrite(name));
}

FILE_BUILTIN(F_FileTextOpenAppend)
{
    const char* name = FileArg_String(args, argc, 0);
    OpenResult(result, TextFile_OpenAppend(name));
}

FILE_BUILTIN(F_FileTextClose)
{
    if (!TextFile_Close(FileArg_Int(args, argc, 0)))
        ReportRuntimeError("Trying to close text file that has not been opened.", false);
}

FILE_BUILTIN(F_FileTextReadString)
{
    // The block returned by TextFile_ReadString becomes owned by the result.
    if (LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Reading))
        FileResult_TakeText(result, TextFile_ReadString(f));
}

FILE_BUILTIN(F_FileTextReadln)
{
    if (LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Reading)) FileResult_TakeText(result, TextFile_ReadLine(f));
}

FILE_BUILTIN(F_FileTextReadReal)
{
    LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Reading);
    if (f == nullptr) return;
    double x = 0.0;
    // The value stored in x by LoadSave_freadreal is returned as a real.
    LoadSave_freadreal(f, &x);
    Value_SetReal(result, x);
}

FILE_BUILTIN(F_FileTextEof)
{
    // The end-of-file test is turned into 1 or 0.
    if (LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Reading)) Value_SetReal(result, LoadSave_feof(f) ? 1 : 0);
}

FILE_BUILTIN(F_FileTextEoln)
{
    if (LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Reading)) Value_SetReal(result, LoadSave_feoln(f) ? 1 : 0);
}

FILE_BUILTIN(F_FileTextWriteString)
{
    LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Writing);
    if (f == nullptr) return;
    const char* text = FileArg_String(args, argc, 1);
    // A missing argument 1 gives null text, and then nothing is written.
    if (text != nullptr) LoadSave_fputs(f, text);
}

FILE_BUILTIN(F_FileTextWriteReal)
{
    LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Writing);
    // The value written is argument 1 as a real, and 0 when missing.
    if (f != nullptr) TextFile_WriteReal(f, FileArg_Real(args, argc, 1));
}

FILE_BUILTIN(F_FileTextWriteln)
{
    // The line end is always the two bytes CR LF, written as two items of size 1.
    if (LoadSaveFile* f = TextFileFor(args, argc, eTextFile_Writing)) LoadSave_fwrite("\r\n", 1, 2, f);
}

// ---- The older text file ----

bool OldFileIs(int state, const char* message)
{
    // The older family shares one file, so each call checks that file's single state against the
    // state it needs. A mismatch is reported with the caller's message, without stopping the game.
    if (OldFile_State() == state) return true;
    ReportRuntimeError(message, false);
    return false;
}

FILE_BUILTIN(F_FileOpenRead)
{
    // A failed open for reading is not reported, unlike the write and append openers below.
    OldFile_OpenRead(FileArg_String(args, argc, 0));
}

FILE_BUILTIN(F_FileOpenWrite)
{
    if (!OldFile_OpenWrite(FileArg_String(args, argc, 0))) ReportRuntimeError("Error opening file for writing.", false);
}

FILE_BUILTIN(F_FileOpenAppend)
{
    if (!OldFile_OpenAppend(FileArg_String(args, argc, 0)))
        ReportRuntimeError("Error opening file for appending.", false);
}

FILE_BUILTIN(F_FileClose)
{
    // The file is closed without checking its state first.
    OldFile_Close();
}

FILE_BUILTIN(F_FileEof)
{
    // This message starts "File is not", while the read members below use "File not". Keep each
    // text as it is.
    if (OldFileIs(eTextFile_Reading, "File is not opened for reading.")) Value_SetReal(result, OldFile_Eof() ? 1 : 0);
}

FILE_BUILTIN(F_FileReadString)
{
    if (OldFileIs(eTextFile_Reading, "File not opened for reading.")) FileResult_TakeText(result, OldFile_ReadString());
}

FILE_BUILTIN(F_FileReadReal)
{
    if (OldFileIs(eTextFile_Reading, "File not opened for reading.")) Value_SetReal(result, OldFile_ReadReal());
}

FILE_BUILTIN(F_FileReadln)
{
    if (OldFileIs(eTextFile_Reading, "File not opened for reading.")) FileResult_TakeText(result, OldFile_ReadLine());
}

FILE_BUILTIN(F_FileWriteString)
{
    if (OldFileIs(eTextFile_Writing, "File not opened for writing."))
        OldFile_WriteString(FileArg_String(args, argc, 0));
}

FILE_BUILTIN(F_FileWriteReal)
{
    if (OldFileIs(eTextFile_Writing, "File not opened for writing.")) OldFile_WriteReal(FileArg_Real(args, argc, 0));
}

FILE_BUILTIN(F_FileWriteln)
{
    if (OldFileIs(eTextFile_Writing, "File not opened for writing.")) OldFile_WriteLine();
}

}  // namespace

void InitFileHandleFunctions()
{
    // The number after each name is the argument count the built-in is registered with. The older
    // family takes no handle, so its counts are one less than the matching file_text_ members.
    Builtin_Register("file_bin_open", F_FileBinOpen, 2);
    Builtin_Register("file_bin_rewrite", F_FileBinRewrite, 1);
    Builtin_Register("file_bin_close", F_FileBinClose, 1);
    Builtin_Register("file_bin_position", F_FileBinPosition, 1);
    Builtin_Register("file_bin_size", F_FileBinSize, 1);
    Builtin_Register("file_bin_seek", F_FileBinSeek, 2);
    Builtin_Register("file_bin_read_byte", F_FileBinReadByte, 1);
    Builtin_Register("file_bin_write_byte", F_FileBinWriteByte, 2);

    Builtin_Register("file_text_open_from_string", F_FileTextOpenFromString, 1);
    Builtin_Register("file_text_open_read", F_FileTextOpenRead, 1);
    Builtin_Register("file_text_open_write", F_FileTextOpenWrite, 1);
    Builtin_Register("file_text_open_append", F_FileTextOpenAppend, 1);
    Builtin_Register("file_text_close", F_FileTextClose, 1);
    Builtin_Register("file_text_read_string", F_FileTextReadString, 1);
    Builtin_Register("file_text_read_real", F_FileTextReadReal, 1);
    Builtin_Register("file_text_readln", F_FileTextReadln, 1);
    Builtin_Register("file_text_eof", F_FileTextEof, 1);
    Builtin_Register("file_text_eoln", F_FileTextEoln, 1);
    Builtin_Register("file_text_write_string", F_FileTextWriteString, 2);
    Builtin_Register("file_text_write_real", F_FileTextWriteReal, 2);
    Builtin_Register("file_text_writeln", F_FileTextWriteln, 1);

    Builtin_Register("file_open_read", F_FileOpenRead, 1);
    Builtin_Register("file_open_write", F_FileOpenWrite, 1);
    Builtin_Register("file_open_append", F_FileOpenAppend, 1);
    Builtin_Register("file_close", F_FileClose, 0);
    Builtin_Register("file_read_string", F_FileReadString, 0);
    Builtin_Register("file_read_real", F_FileReadReal, 0);
    Builtin_Register("file_readln", F_FileReadln, 0);
    Builtin_Register("file_eof", F_FileEof, 0);
    Builtin_Register("file_write_string", F_FileWriteString, 1);
    Builtin_Register("file_write_real", F_FileWriteReal, 1);
    Builtin_Register("file_writeln", F_FileWriteln, 0);
}

void InitFileFunctions()
{
    // The open-file tables are emptied before any member is registered. The sub-groups are then
    // registered in this fixed order.
    FileTable_Reset();
    InitFileHandleFunctions();
    InitFileSystemFunctions();
    InitIniFunctions();
    InitJSONFunctions();
    InitZipFunctions();
    InitHttpFunctions();
}
