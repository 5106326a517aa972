// The buffer table: game code and engine code name byte buffers by handle,
// the index of the buffer's slot.
//
// Layout: a slot count and a memory-manager array of that many IBuffer
// pointers, null for a free slot. The table starts empty. A new buffer takes
// the first free slot from 0; with none free the count becomes 32 (from 0)
// or doubles and the buffer takes the first new slot, so handles of deleted
// buffers are reused lowest first. Main thread only.
//
// A buffer in use (IBuffer::InUseCount above 0: buffer sounds, pending
// asynchronous loads) is never freed behind its users' backs. Deleting one
// that only pending asynchronous loads hold cancels their part (their
// requests report status 0, Buffer_Async.h) and deletes it; any other user
// keeps it in its slot until it lets go and the buffer is deleted again.
#pragma once

class IBuffer;

// A new buffer of size bytes cleared to zero: kinds fixed, grow, wrap and
// vbuffer make a Buffer_Standard, fast a Buffer_Fast; the alignment is
// rounded up to a power of two from 1 to 1024. Returns its handle. Another
// kind is a fatal runtime error ("Unknown buffer type, ..."); that, a size
// outside 0..kBufferMaxSize and running out of memory give -1 and make
// nothing.
int Buffer_Create(int size, int kind, int alignment);

// Puts a buffer made with new into the table; its handle, or -1 (the table
// cannot grow; the caller still owns the buffer).
int Buffer_Add(IBuffer* buffer);

// The buffer of a handle; null for a negative handle, one not below the slot
// count, or a free slot.
IBuffer* Buffer_Get(int handle);

// A fixed buffer of alignment 1 over size bytes of memory, used as they are;
// with owns the buffer frees the memory (a memory-manager block) when it is
// deleted. Its handle, or -1 (with owns the memory is freed then).
int Buffer_Wrap(void* memory, int size, bool owns);

// Deletes the buffer of a handle and frees its slot; true also for a free
// slot or a handle outside the table. A buffer in use is not deleted and
// stays in its slot (false), unless the users that give way (the release,
// below) held every use.
bool Buffer_Free(int handle);

// The users of buffers that give way when a buffer in use is freed: the
// pending asynchronous loads' release (true when they held every use and let
// the buffer go; Engine_Wire). The reset keeps it.
void Buffer_SetInUseRelease(bool (*release)(IBuffer* buffer));

// The slot count (0 before the first buffer).
int Buffer_SlotCount();

// The table is g_Buffer (Buffer_State.h); Buffer_Reset empties it.
