// The buffer area's state in one record: the buffer table, the release its
// users that give way install, and the surface layer's operations.
// BufferState_Reset puts all of it back to its process-start values.
#pragma once

class IBuffer;
struct BufferSurfaceAccess;

struct BufferState {
    // ---- The buffer table (Buffer_Table.h) ----
    // A memory-manager array of slotCount pointers, null for a free slot.
    IBuffer** slots = nullptr;
    int slotCount = 0;
    // Installed by the pending asynchronous loads (Buffer_SetInUseRelease).
    bool (*inUseRelease)(IBuffer* buffer) = nullptr;

    // ---- Surfaces (Buffer_Surface.h) ----
    // The surface layer's operations, null until it connects.
    const BufferSurfaceAccess* surfaces = nullptr;
};

extern BufferState g_Buffer;

// Deletes every buffer (buffers in use are left to their users), frees the
// table and forgets the release and the surface layer (the engine never
// empties the table; tests do).
void BufferState_Reset();
