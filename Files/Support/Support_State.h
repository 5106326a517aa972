// The support area's one reset. Its modules keep their state in records of
// their own: the containers' handle tables (Support_DS.h), the asynchronous
// request list (Support_Async.h), the buffer saves and loads
// (Support_BufferAsync.h), the files game code opens (Support_FileTable.h),
// the file search (Support_FileSystem.h), the registry (Support_Registry.h)
// and the secure maps' key (Support_DSSecure.h).
#pragma once

// Ends the pending requests, buffer saves and loads and the file search,
// closes the open files, empties the registry and every container table and
// forgets an installed secure key: the area as at process start.
void Support_Reset();
