// The instance lists of a room.
#include "Object/Object_Room.h"

#include "Object/Instance_Class.h"

void CRoomInstances::InsertActive(CInstance* inst)
{
    ++activeCount;
    // The list is ascending by sorted depth: the new instance goes after the
    // last one whose sorted depth is not greater than its depth.
    CInstance* after = activeTail;
    while (after != nullptr && after->sortedDepth > inst->depth) after = after->prev;
    inst->prev = after;
    inst->next = after != nullptr ? after->next : activeHead;
    if (inst->next != nullptr) inst->next->prev = inst;
    else activeTail = inst;
    if (after != nullptr) after->next = inst;
    else activeHead = inst;
    inst->sortedDepth = inst->depth;
}

void CRoomInstances::UnlinkActive(CInstance* inst)
{
    if (inst->prev == nullptr && activeHead != inst) return;  // not in the list
    if (inst->prev != nullptr) inst->prev->next = inst->next;
    else activeHead = inst->next;
    if (inst->next != nullptr) inst->next->prev = inst->prev;
    else activeTail = inst->prev;
    inst->next = inst->prev = nullptr;
    --activeCount;
}

void CRoomInstances::AppendDeactivated(CInstance* inst)
{
    inst->next = nullptr;
    inst->prev = deactivatedTail;
    if (deactivatedTail != nullptr) deactivatedTail->next = inst;
    else deactivatedHead = inst;
    deactivatedTail = inst;
    ++deactivatedCount;
}

void CRoomInstances::UnlinkDeactivated(CInstance* inst)
{
    if (inst->prev == nullptr && deactivatedHead != inst) return;
    if (inst->prev != nullptr) inst->prev->next = inst->next;
    else deactivatedHead = inst->next;
    if (inst->next != nullptr) inst->next->prev = inst->prev;
    else deactivatedTail = inst->prev;
    inst->next = inst->prev = nullptr;
    --deactivatedCount;
}
