// The Ogg Vorbis front's records, shared by the stream threads
// (Audio_Ogg.cpp) and the synchronised groups (Audio_OggSync.cpp). The
// engine's interface to them is COggAudio in Audio_Stream.h.
//
// A channel is one stream slot: a decoder over a sound's Ogg bytes (in
// memory, or a file of its own), a 131072-byte decode block in two halves,
// and two OpenAL buffers that alternate on a source. Source c of the engine's
// pool is served by stream thread c mod 4 in its channel slot c div 4.
//
// What the main thread and a worker share: the commands, pending requests,
// busy flags and the message text, under the worker's "OggMutex"; the
// counters and gains that one side writes and the other reads are atomics.
// A worker never reads a sound record (CAudioSound): a request carries a
// copy of where the bytes are, so freeing a record cannot pull memory from
// under a worker.
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Base/Types.h"
#include "Platform/Thread.h"

struct CAudioSound;

constexpr int kOggHalfBytes = 65536;  // one OpenAL buffer's worth of samples
constexpr int kOggBlockBytes = 2 * kOggHalfBytes;
constexpr int kOggThreadCount = 4;
constexpr int kOggCycleMs = 16;
constexpr int kOggMessageMax = 2047;  // pending log text of one worker
constexpr int kOggMessageLine = 255;  // one message
constexpr s64 kOggUnknownTotal = std::numeric_limits<s64>::max();
// What the decoder answers for the total of a stream it cannot measure.
constexpr int kOggInvalidArgument = -131;

// A channel's command bits; kOggStop stands alone.
enum OggCommand : u8 {
    kOggCmdStart = 1,
    kOggCmdLoop = 2,
    kOggCmdPausePending = 4,
    kOggCmdStop = 8,
    kOggCmdSeek = 16,
};

enum OggChannelState : int {
    kOggClosed = 0,
    kOggPlayingOnce = 1,
    kOggPlayingLooped = 2,
    kOggDrained = 3,  // the decoder reached the end; queued buffers still play
};

// Where a sound's Ogg bytes are: a file path, else a span of memory.
struct OggSource {
    std::string path;
    const u8* data = nullptr;
    u32 size = 0;

    bool IsFile() const { return !path.empty(); }
};
OggSource Ogg_SourceOf(const CAudioSound* sound);

// The log text of a worker: warnings appended under its mutex, printed by the
// main thread (Audio_PrintLines). Without a mutex (a channel used on the main
// thread or a loader) a message goes straight to Audio_Warn.
struct OggMessages {
    Mutex* mutex = nullptr;
    std::string text;

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The text so far, emptied (under the mutex).
    std::string Take();
};

struct SOggChannel {
    SOggChannel() = default;
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;
    ~SOggChannel();

    // ---- The decoder (the worker's) ----
    OggVorbis_File decoder{};
    bool decoderOpen = false;
    int openError = 0;  // the decoder's code when the last Open failed
    vorbis_info* info = nullptr;
    OggSource source;  // of the open stream
    u32 readPosition = 0;
    std::unique_ptr<u8[]> block;  // kOggBlockBytes, two halves
    int half = 0;
    u32 buffers[2] = {0, 0};
    bool buffersGenerated = false;
    u32 alSource = 0;
    int sourceIndex = -1;
    std::atomic<int> state{kOggClosed};

    // ---- Shared under the owner's "OggMutex" ----
    bool busy = false;
    u8 command = 0;
    const CAudioSound* pendingSound = nullptr;
    OggSource pendingSource;
    float seekSeconds = 0.0f;  // also read by the main thread (its writer)
    bool removed = false;      // sync groups: the sound is gone; close

    // ---- Worker's own ----
    const CAudioSound* sound = nullptr;  // identity only, never read
    int seekMilliseconds = 0;

    // ---- Atomics ----
    std::atomic<int> consumed{0};  // buffers played since the last start or seek
    std::atomic<float> gain{1.0f};  // sync groups: the sound's gain, kept by the main thread
    float previousGain = 1.0f;      // sync groups: the gain of the last mixed block
    std::atomic<s64> totalSamples{kOggUnknownTotal};

    // Opens the decoder on from (memory through the read callbacks, or the
    // file). False, with the message in log (when given), when it cannot.
    bool Open(const OggSource& from, OggMessages* log);
    void CloseDecoder();
    // Decodes up to kOggHalfBytes into out (16-bit samples). At the end of
    // the stream a looping decode starts again from the first byte; a wrap
    // that gives nothing ends it. 0 after a read error (logged).
    int Decode(u8* out, bool loop, OggMessages& log);
    // Decodes into the current half and, when anything came, uploads it into
    // the buffer; the half switches either way. Bytes decoded.
    int Fill(u32 buffer, bool loop, OggMessages& log);
    // The stream's channel count and rate (1 and 44100 before it opened).
    int Channels() const;
    int Rate() const;
    // Stops the source, takes every buffer off it, closes the decoder.
    void Close();
    // The block, the buffers and the source of slot (sourceIndex, alSource);
    // false when OpenAL made no buffers.
    bool Prepare(int index, u32 source);
    void Release();
};

// The OpenAL format of 16-bit samples of a stream.
int Ogg_Format(int channels);
// Stops source and unqueues every buffer queued on it.
void Ogg_UnqueueAll(u32 source);

// One stream thread and the channels it serves.
struct COggThread {
    COggThread() = default;
    COggThread(const COggThread&) = delete;
    COggThread& operator=(const COggThread&) = delete;

    ThreadRecord record;
    Mutex mutex{"OggMutex"};
    OggMessages messages;
    std::atomic<bool> quit{false};
    std::atomic<bool> suspended{false};
    bool started = false;
    int index = -1;
    int step = kOggThreadCount;
    std::vector<std::unique_ptr<SOggChannel>> channels;
    std::vector<u8> commands;  // taken at the start of a cycle
    std::atomic<bool> working{false};  // in a cycle's work, between its sleeps
};

constexpr int kOggDefaultRate = 44100;

// A synchronised group: one worker decodes every added sound in step and
// mixes them into blocks queued on the group's own source.
struct COggSyncGroup {
    COggSyncGroup() = default;
    COggSyncGroup(const COggSyncGroup&) = delete;
    COggSyncGroup& operator=(const COggSyncGroup&) = delete;

    ThreadRecord record;
    Mutex mutex{"OggMutex"};
    OggMessages messages;
    std::atomic<bool> quit{false};
    bool started = false;
    std::vector<std::unique_ptr<SOggChannel>> channels;
    int capacity = 0;
    int added = 0;  // main thread
    int index = -1;
    std::atomic<s64> queuedPosition{0};
    std::atomic<s64> syncPosition{0};
    std::atomic<int> failCount{0};
    bool loop = false;
    // Requests, under the mutex.
    bool stopRequest = false, playRequest = false, pauseRequest = false, resumeRequest = false;
    bool playing = false;  // main thread: follows start and stop
    std::unique_ptr<s16[]> mix;  // two halves of kOggHalfBytes
    u32 buffers[2] = {0, 0};
    u32 source = 0;
    int half = 0;
    std::atomic<int> active{0};       // channels mixed since the last play request
    std::atomic<int> outChannels{1};  // the output format of the last play request
    int outRate = kOggDefaultRate;
    std::atomic<bool> working{false};
    std::vector<const CAudioSound*> sounds;  // main thread: what was added, by channel

    int BlockFrames() const { return kOggHalfBytes / (2 * outChannels.load()); }
    s16* MixHalf(int h) { return mix.get() + (size_t)h * (kOggHalfBytes / 2); }
};


// The Ogg front's state: the workers, the sync groups, the suspend flag.
struct OggFrontState {
    std::vector<std::unique_ptr<COggThread>> threads;
    int threadCount = 0;
    int slotTotal = 0;
    std::vector<std::unique_ptr<COggSyncGroup>> syncGroups;
    int debugSyncGroup = -1;
};
extern OggFrontState& g_Ogg;
// One flag for every worker and sync group.
extern std::atomic<bool> g_OggSuspend;

// Sleeps out the rest of a cycle that began at start (microseconds).
void Ogg_SleepRestOfCycle(s64 start);

// ---- Sync groups (Audio_OggSync.cpp) ----
// Adds n decoded samples into mix, the gain ramped from g0 to g1 across
// them; sums are cut to -32767..32767.
void Ogg_MixInto(s16* mix, const s16* decoded, int n, float g0, float g1);
int OggSync_Create(bool loop);
void OggSync_Destroy(int group);
void OggSync_DestroyAll();
int OggSync_Add(int group, CAudioSound* sound);
// The first channel of group whose source index is source (none: null).
SOggChannel* OggSync_Channel(int group, int source);
// The main thread's share of every frame: each sound's gain to its channels.
void OggSync_ShareGains();
// True while a group's worker has work the sound output should wait for.
bool OggSync_NeedsWorker();
// Takes sound out of every group and waits until no worker can touch it.
void OggSync_Forget(const CAudioSound* sound);
