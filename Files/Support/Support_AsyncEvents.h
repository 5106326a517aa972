// The asynchronous Other sub-events (event type 7, sub-events 60..75): what a
// completed request, a queued platform answer or a networking layer raises,
// with a fresh ds_map in async_load. The rest of the event numbering is in
// Object/Events.h.
#pragma once

enum AsyncEvent : int {
    kAsyncEventImageLoaded = 60,
    kAsyncEventSoundLoaded = 61,
    kAsyncEventHttp = 62,
    kAsyncEventDialog = 63,
    // 64 and 65: no event of their own.
    kAsyncEventIap = 66,
    kAsyncEventCloud = 67,
    kAsyncEventNetworking = 68,
    kAsyncEventSteam = 69,
    kAsyncEventSocial = 70,
    kAsyncEventPush = 71,
    kAsyncEventSaveLoad = 72,
    kAsyncEventAudioRecording = 73,
    kAsyncEventAudioPlayback = 74,
    kAsyncEventSystem = 75,

    kAsyncEventFirst = kAsyncEventImageLoaded,
    kAsyncEventLast = kAsyncEventSystem,
};
