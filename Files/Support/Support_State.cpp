/*
 * Returns every support module to its initial state by calling each module's reset in a fixed
 * order, ending with the container tables.
 */
#include "Support/Support_State.h"

#include "Support/Support_Async.h"
#include "Support/Support_BufferAsync.h"
#include "Support/Support_DS.h"
#include "Support/Support_Dialog.h"
#include "Support/Support_DSSecure.h"
#include "Support/Support_FileSystem.h"
#include "Support/Support_FileTable.h"
#include "Support/Support_Registry.h"

void Support_Reset()
{
    AsyncRequest_Reset();
    Dialog_Reset();
    BufferAsync_Reset();
    FileFind_Close();
    FileTable_Reset();
    Registry_Clear();
    DSMap_SetSecureKey(nullptr);
    DS_Reset();
}
