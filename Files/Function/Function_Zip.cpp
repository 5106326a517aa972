// zip_unzip: expands a ZIP archive of the save area or the bundle into a
// folder of the save area (the archive command, Run/Command_Unzip.h).
#include "Code/ErrorReport.h"
#include "Function/Function_FileArgs.h"
#include "Platform/LoadSave.h"
#include "Run/Command_Unzip.h"
#include "Support/Support_FileSystem.h"

namespace {

FILE_BUILTIN(F_ZipUnzip)
{
    if (argc != 2) {
        ShowError("Wrong number of arguments to function or script.", false);
        return;
    }
    // Both must be texts: reals, other kinds and the empty value are refused.
    const char* archive = FileArg_TextOrNull(args, argc, 0);
    const char* folder = FileArg_TextOrNull(args, argc, 1);
    if (archive == nullptr || folder == nullptr) {
        ShowError("Wrong type of arguments to zip_unzip()", false);
        return;
    }
    char archivePath[kLoadSavePathMax];
    FileSystem_FindPath(archivePath, sizeof archivePath, archive);
    char target[kLoadSavePathMax];
    LoadSave_SaveFileName(target, sizeof target, folder);
    if (target[0] == '\0') return;
    Value_SetReal(result, Command_Unzip(archivePath, target, 0, 0, nullptr));
}

}  // namespace

void InitZipFunctions()
{
    Builtin_Register("zip_unzip", F_ZipUnzip, 2);
}
