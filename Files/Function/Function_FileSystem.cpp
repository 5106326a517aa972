// The built-ins on whole files and folders, the file search, the file-name
// helpers, program execution, command-line parameters and environment
// variables. Apart from filename_path and filename_dir (and the String
// reader of environment_get_variable) they report nothing: a failure gives
// 0, -1 or the empty value.
#include <cstdlib>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/Function_FileArgs.h"
#include "Platform/LoadSave.h"
#include "Game/CommandLineArgs.h"
#include "Support/Support_FileSystem.h"

namespace {

const char* Text(const VMValue* args, int argc, int i)
{
    // Only a string argument gives text. A number or a missing argument gives null without a
    // report, which is why most members here fail quietly.
    return FileArg_TextOrNull(args, argc, i);
}

void SetFlag(VMValue* result, bool flag)
{
    Value_SetReal(result, flag ? 1 : 0);
}

FILE_BUILTIN(F_FileExists)
{
    const char* name = Text(args, argc, 0);
    // A null name short-circuits to 0 before File_Exists is called.
    SetFlag(result, name != nullptr && File_Exists(name));
}

FILE_BUILTIN(F_FileDelete)
{
    SetFlag(result, FileSystem_Delete(Text(args, argc, 0)));
}

FILE_BUILTIN(F_FileRename)
{
    SetFlag(result, FileSystem_Rename(Text(args, argc, 0), Text(args, argc, 1)));
}

FILE_BUILTIN(F_FileCopy)
{
    // file_copy uses its own convention, 0 on success and -1 on failure, unlike the 1 or 0 flags
    // of file_delete and file_rename.
    Value_SetReal(result, FileSystem_Copy(Text(args, argc, 0), Text(args, argc, 1)) ? 0 : -1);
}

FILE_BUILTIN(F_DirectoryExists)
{
    SetFlag(result, FileSystem_DirectoryExists(Text(args, argc, 0)));
}

FILE_BUILTIN(F_DirectoryCreate)
{
    SetFlag(result, FileSystem_CreateDirectory(Text(args, argc, 0)));
}

// The platform keeps no folders to destroy and no attributes.
FILE_BUILTIN(F_DirectoryDestroy) {}
// Both stubs leave the result untouched.
FILE_BUILTIN(F_FileAttributes) {}

FILE_BUILTIN(F_FileFindFirst)
{
    // Only argument 0 is read, and the second registered argument is ignored. The found name is
    // copied into the result, and a null from FileFind_First gives the empty value.
    FileResult_CopyText(result, FileFind_First(Text(args, argc, 0)));
}

FILE_BUILTIN(F_FileFindNext)
{
    // This continues the search begun by file_find_first. When no further name is returned, the
    // result is empty.
    FileResult_CopyText(result, FileFind_Next());
}

FILE_BUILTIN(F_FileFindClose)
{
    FileFind_Close();
}

FILE_BUILTIN(F_FilenameName)
{
    const char* path = Text(args, argc, 0);
    // The block from ExtractFileName is owned by the result. filename_drive, by contrast, copies
    // what File_ExtractDrive returns.
    FileResult_TakeText(result, path != nullptr ? ExtractFileName(path) : nullptr);
}

FILE_BUILTIN(F_FilenamePath)
{
    const char* path = Text(args, argc, 0);
    // A non-string argument is reported as fatal. filename_path and filename_dir differ only in
    // the flag passed to FileName_Folder.
    if (path == nullptr) ReportRuntimeError("null string passed to filename_path", true);
    else FileResult_TakeText(result, FileName_Folder(path, true));
}

FILE_BUILTIN(F_FilenameDir)
{
    const char* path = Text(args, argc, 0);
    if (path == nullptr) ReportRuntimeError("null string passed to filename_dir", true);
    else FileResult_TakeText(result, FileName_Folder(path, false));
}

FILE_BUILTIN(F_FilenameDrive)
{
    const char* path = Text(args, argc, 0);
    FileResult_CopyText(result, path != nullptr ? File_ExtractDrive(path) : nullptr);
}

FILE_BUILTIN(F_FilenameExt)
{
    const char* path = Text(args, argc, 0);
    FileResult_TakeText(result, path != nullptr ? ExtractFileExt(path) : nullptr);
}

FILE_BUILTIN(F_FilenameChangeExt)
{
    const char* path = Text(args, argc, 0);
    const char* ext = Text(args, argc, 1);
    // A new name is built only when both the path and the extension are strings. Otherwise the
    // result is empty.
    FileResult_TakeText(result, path != nullptr && ext != nullptr ? FileName_ChangeExt(path, ext) : nullptr);
}

// Programs cannot be started on this platform.
FILE_BUILTIN(F_ExecuteProgram)
{
    const char* program = Text(args, argc, 0);
    // The message is printed even when the argument is not a string, with an empty name, and the
    // result is -1.
    ErrorConsole->Output("Cannot execute %s\n", program != nullptr ? program : "");
    Value_SetReal(result, -1);
}

FILE_BUILTIN(F_ExecuteShell)
{
    const char* program = Text(args, argc, 0);
    // Unlike execute_program, a non-string argument returns at once, with nothing printed and the
    // result untouched.
    if (program == nullptr) return;
    ErrorConsole->Output("Cannot execute %s\n", program);
    Value_SetReal(result, -1);
}

FILE_BUILTIN(F_ParameterCount)
{
    Value_SetReal(result, CommandLine_ArgCount());
}

FILE_BUILTIN(F_ParameterString)
{
    // The index is rounded to the nearest integer, ties to even, so 1.5 asks for argument 2. A
    // null from CommandLine_Arg gives the empty value.
    FileResult_CopyText(result, CommandLine_Arg(FileArg_Int(args, argc, 0)));
}

FILE_BUILTIN(F_EnvironmentGetVariable)
{
    const char* name = FileArg_String(args, argc, 0);
    // The name goes through the String reader, which reports a wrong kind. The getenv text is
    // copied into the result, and an unset variable gives the empty value.
    FileResult_CopyText(result, name != nullptr ? std::getenv(name) : nullptr);
}

}  // namespace

void InitFileSystemFunctions()
{
    // The number after each name is the argument count the built-in is registered with, whether or
    // not its body reads every argument.
    Builtin_Register("file_exists", F_FileExists, 1);
    Builtin_Register("file_delete", F_FileDelete, 1);
    Builtin_Register("file_rename", F_FileRename, 2);
    Builtin_Register("file_copy", F_FileCopy, 2);
    Builtin_Register("directory_exists", F_DirectoryExists, 1);
    Builtin_Register("directory_create", F_DirectoryCreate, 1);
    Builtin_Register("directory_destroy", F_DirectoryDestroy, 1);
    Builtin_Register("file_attributes", F_FileAttributes, 2);
    Builtin_Register("file_find_first", F_FileFindFirst, 2);
    Builtin_Register("file_find_next", F_FileFindNext, 0);
    Builtin_Register("file_find_close", F_FileFindClose, 0);
    Builtin_Register("filename_name", F_FilenameName, 1);
    Builtin_Register("filename_path", F_FilenamePath, 1);
    Builtin_Register("filename_dir", F_FilenameDir, 1);
    Builtin_Register("filename_drive", F_FilenameDrive, 1);
    Builtin_Register("filename_ext", F_FilenameExt, 1);
    Builtin_Register("filename_change_ext", F_FilenameChangeExt, 2);
    Builtin_Register("execute_program", F_ExecuteProgram, 3);
    Builtin_Register("execute_shell", F_ExecuteShell, 2);
    Builtin_Register("parameter_count", F_ParameterCount, 0);
    Builtin_Register("parameter_string", F_ParameterString, 1);
    Builtin_Register("environment_get_variable", F_EnvironmentGetVariable, 1);
}
