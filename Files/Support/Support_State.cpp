#include "Support/Support_State.h"

#include "Support/Support_Async.h"
#include "Support/Support_BufferAsync.h"
#include "Support/Support_DS.h"
#include "Support/Support_Dialog.h"
#include "Support/Support_DSSecure.h"
#include "Support/Support_FileSystem.h"
#include "Support/Support_FileTable.h"
#include "Support/Support_Registry.h"

void SupportState_Reset()
{
    AsyncRequest_ResetForTests();
    Dialog_Reset();
    BufferAsync_ResetForTests();
    FileFind_Close();
    FileTable_Reset();
    Registry_Clear();
    DSMap_SetSecureKey(nullptr);
    DS_ResetAll();
}
