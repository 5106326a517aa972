// The buffer area's state in one record: the buffer table.
// Buffer_Reset puts it back to its process-start values (the seams of
// Buffer_Table.h and Buffer_Surface.h stay).
#pragma once

class IBuffer;

struct BufferState {
    // ---- The buffer table (Buffer_Table.h) ----
    // A memory-manager array of slotCount pointers, null for a free slot.
    IBuffer** slots = nullptr;
    int slotCount = 0;
};

extern BufferState g_Buffer;

// Deletes every buffer (buffers in use are left to their users) and frees
// the table (the engine never empties the table; tests do).
void Buffer_Reset();
