// Synchronised groups: several compressed sounds decoded in step by one
// worker per group, mixed with a gain ramp per block against one sample
// counter, and queued on one OpenAL source of the group's own.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Stream.h"

namespace {

// A channel whose gain is below this is neither decoded nor mixed for a block. Because each block
// first seeks to the group's position, a channel that becomes audible again picks up in step with
// the others.
constexpr float kAudibleGain = 0.01f;
// Mixed sums are clamped to plus or minus this, so -32768 is never written.
constexpr int kMixLimit = 32767;
// When the group table is full, it grows by this many slots at a time.
constexpr size_t kGroupTableStep = 8;

}  // namespace

namespace {

// Returns null for an index out of range or for a slot whose group was destroyed, which leaves a
// null pointer behind. Callers treat null as "do nothing".
COggSyncGroup* Group(int index)
{
    if (index < 0 || index >= (int)g_Ogg.syncGroups.size()) return nullptr;
    return g_Ogg.syncGroups[(size_t)index].get();
}

// Busy is read by the main thread, so it is only changed under the group's mutex.
void ClearBusy(COggSyncGroup* g, SOggChannel* c)
{
    g->mutex.Lock();
    c->busy = false;
    g->mutex.Unlock();
}

// Decodes one block of the channel and adds it into the current mix half,
// the gain ramped from the last block's to the sound's gain now.
int DecodeAndMix(COggSyncGroup* g, SOggChannel* c, bool wrap)
{
    // Decodes into the channel's current half of its own block. The half then toggles, so the next
    // decode goes to the other half. Bytes / 2 is the count of interleaved 16-bit samples: a full
    // 65536-byte decode mixes 32768 samples. The gain ramps from the previous block's gain, so a
    // gain change is spread across the block rather than applied as a step.
    s16* decoded = (s16*)(c->block.get() + (size_t)c->half * kOggHalfBytes);
    int bytes = c->Decode((u8*)decoded, wrap, g->messages);
    c->half ^= 1;
    if (bytes >= 2) {
        float g1 = c->gain.load();
        Ogg_MixInto(g->MixHalf(g->half), decoded, bytes / 2, c->previousGain, g1);
        c->previousGain = g1;
    }
    return bytes;
}

// The next block of every audible channel into the current mix half, each
// from the group's position (its own length folded in when the group loops).
void MixNextBlock(COggSyncGroup* g)
{
    // The group position is read once, so every channel decodes from the same frame. For example,
    // in a looping group with a sound of 100000 frames and a position of 250000, that sound
    // decodes from 50000. A total of 0 (unknown) never wraps and never ends. A seek happens only
    // when the decoder is not already at the wanted frame, for example after it was skipped while
    // inaudible.
    s64 sync = g->syncPosition.load();
    for (int k = 0; k < g->active.load(); ++k) {
        SOggChannel* c = g->channels[(size_t)k].get();
        if (c->state.load() == kOggClosed || c->gain.load() < kAudibleGain) continue;
        s64 total = c->totalSamples.load();
        s64 wanted = total > 0 && g->loop ? sync % total : sync;
        // Counts one block for each mix this channel takes part in.
        c->consumed.fetch_add(1);
        // A group that does not loop lets a sound end at its length.
        bool ended = !g->loop && total > 0 && wanted >= total;
        if (!ended && ov_pcm_tell(&c->decoder) != wanted) ov_pcm_seek(&c->decoder, wanted);
        // A channel that reached its end, or whose decode gave nothing (its end without looping,
        // or a read error), is closed and marked not busy.
        if (ended || DecodeAndMix(g, c, g->loop) == 0) {
            c->Close();
            ClearBusy(g, c);
        }
    }
}

void Upload(COggSyncGroup* g, u32 buffer, int h)
{
    // Always uploads a full half, whether or not any channel filled it. Unfilled parts hold
    // silence because each half is zeroed before mixing.
    alBufferData(buffer, Ogg_Format(g->outChannels.load()), g->MixHalf(h), kOggHalfBytes, g->outRate);
}

void PlayRequest(COggSyncGroup* g, const std::vector<OggSource>& sources)
{
    // Restarts the group from frame 0. Active becomes one past the highest channel with a sound,
    // so gaps left by forgotten sounds stay in range but are skipped.
    Ogg_UnqueueAll(g->source);
    std::memset(g->mix.get(), 0, kOggBlockBytes);
    g->syncPosition.store(0);
    int active = 0;
    for (int k = 0; k < g->capacity; ++k)
        if (g->channels[(size_t)k]->sound != nullptr) active = k + 1;
    g->active.store(active);
    g->half = 0;
    int channels = 0, rate = 0;
    for (int k = 0; k < active; ++k) {
        SOggChannel* c = g->channels[(size_t)k].get();
        // Setting the previous gain to the current gain means the first block has no ramp.
        c->previousGain = c->gain.load();
        if (c->state.load() != kOggClosed) c->Close();
        // Sources were copied from the pending requests under the mutex. Without a log, a sound
        // that fails to open is skipped with no message.
        if (c->sound == nullptr || !c->Open(sources[(size_t)k], nullptr)) continue;
        // The group plays at its first sound's format; others are left out.
        if (channels == 0) {
            channels = c->Channels();
            rate = c->Rate();
        } else if (c->Channels() != channels || c->Rate() != rate) {
            g->messages.Add("Sync group %d: sound %d (%d channels, %d Hz) differs from the group (%d channels, "
                            "%d Hz); it is left out\n",
                            g->index, k, c->Channels(), c->Rate(), channels, rate);
            c->CloseDecoder();
            ClearBusy(g, c);
            continue;
        }
        // Channels are always marked looped; whether a sound ends is decided by the group's loop
        // flag in MixNextBlock.
        c->state.store(kOggPlayingLooped);
        c->consumed.store(0);
        ogg_int64_t total = ov_pcm_total(&c->decoder, -1);
        // A zero or failed total is stored as 0, which MixNextBlock treats as endless: the
        // position is never folded and the sound is never ended.
        c->totalSamples.store(total > 0 ? total : 0);
        c->half = 0;
        // The first block of each audible channel comes from frame 0 into mix half 0.
        if (c->gain.load() >= kAudibleGain && DecodeAndMix(g, c, g->loop) == 0) {
            c->Close();
            ClearBusy(g, c);
        }
    }
    // The output format is the first opened sound's format. If no sound opened, the group plays
    // mono at 44100 Hz.
    g->outChannels.store(channels > 0 ? channels : 1);
    g->outRate = rate > 0 ? rate : kOggDefaultRate;
    // Primes both buffers. For stereo, one block is 65536 / (2 * 2) = 16384 frames: half 0 covers
    // frames 0..16383, and half 1 is mixed from 16384. The position then reaches 32768. The source
    // was created at gain 0 and is only raised once it plays.
    Upload(g, g->buffers[0], 0);
    g->syncPosition.fetch_add(g->BlockFrames());
    g->queuedPosition.store(g->syncPosition.load());
    g->half = 1;
    MixNextBlock(g);
    Upload(g, g->buffers[1], 1);
    g->syncPosition.fetch_add(g->BlockFrames());
    alSourceQueueBuffers(g->source, 2, g->buffers);
    g->queuedPosition.store(g->syncPosition.load());
    alSourcePlay(g->source);
    alSourcef(g->source, AL_GAIN, 1.0f);
    // Half 0 is refilled next because buffer 0, queued first, is the first to be processed.
    g->half = 0;
}

void QuitGroup(COggSyncGroup* g)
{
    // Stops the source before closing the decoders. Busy is cleared for every channel so the main
    // thread sees none in use.
    alSourceStop(g->source);
    g->mutex.Lock();
    for (auto& c : g->channels) {
        if (c->state.load() != kOggClosed) c->Close();
        c->busy = false;
    }
    g->mutex.Unlock();
}

void GroupMain(ThreadRecord* record)
{
    // Runs one cycle every kOggCycleMs. Quit is checked at the top and again under the mutex.
    // While suspended, the worker only sleeps. Working stays true across a cycle's work, which
    // OggSync_Forget and OggSync_NeedsWorker wait on.
    auto* g = (COggSyncGroup*)record->argument;
    std::vector<OggSource> sources(g->channels.size());
    for (;;) {
        s64 start = Timing_Time();
        if (g->quit.load()) {
            QuitGroup(g);
            return;
        }
        if (!g_OggSuspend.load()) {
            g->working.store(true);
            g->mutex.Lock();
            bool quit = g->quit.load();
            bool stop = g->stopRequest, play = g->playRequest;
            bool pause = g->pauseRequest, resume = g->resumeRequest;
            // Each request flag is consumed by exactly one cycle.
            g->stopRequest = g->playRequest = g->pauseRequest = g->resumeRequest = false;
            for (size_t k = 0; k < g->channels.size(); ++k) {
                SOggChannel* c = g->channels[k].get();
                c->command = 0;
                // Closing here clears removed, which is what OggSync_Forget waits to see.
                if (c->removed) {
                    // The sound is being freed: nothing of it may stay open.
                    c->CloseDecoder();
                    c->state.store(kOggClosed);
                    c->busy = false;
                    c->removed = false;
                }
                // The worker adopts the pending sound every cycle, but copies sources only on a
                // play request, the only time it opens decoders.
                c->sound = c->pendingSound;
                if (play) sources[k] = c->pendingSource;
            }
            g->mutex.Unlock();
            if (quit) {
                QuitGroup(g);
                g->working.store(false);
                return;
            }
            // The source state is read before a play request is carried out, and pause, resume and
            // restart all go by this reading.
            ALint st = AL_STOPPED;
            alGetSourcei(g->source, AL_SOURCE_STATE, &st);
            if (play) PlayRequest(g, sources);
            bool restart = false;
            if (stop) {
                Ogg_UnqueueAll(g->source);
                g->active.store(0);
            } else {
                // If channels are active but the source ran dry, the processed buffers are
                // refilled and play starts again. failCount counts these restarts.
                restart = g->active.load() >= 1 && st == AL_STOPPED;
            }
            if (st == AL_PLAYING || restart) {
                ALint processed = 0;
                alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
                // Each processed buffer gets the next block. For stereo at position 32768,
                // queuedPosition becomes 49152, the block is mixed from 32768, and the position
                // then moves to 49152.
                for (ALint i = 0; i < processed; ++i) {
                    ALuint buffer = 0;
                    alSourceUnqueueBuffers(g->source, 1, &buffer);
                    g->queuedPosition.store(g->syncPosition.load() + g->BlockFrames());
                    std::memset(g->MixHalf(g->half), 0, kOggHalfBytes);
                    MixNextBlock(g);
                    Upload(g, buffer, g->half);
                    g->half ^= 1;
                    g->syncPosition.store(g->queuedPosition.load());
                    alSourceQueueBuffers(g->source, 1, &buffer);
                }
                if (restart) {
                    alSourcePlay(g->source);
                    g->failCount.fetch_add(1);
                }
            }
            // Pause acts only on a playing source, and resume only on a paused one.
            if (pause && st == AL_PLAYING) alSourcePause(g->source);
            if (resume && st == AL_PAUSED) alSourcePlay(g->source);
            g->working.store(false);
        }
        Ogg_SleepRestOfCycle(start);
    }
}

void ReleaseGroup(COggSyncGroup* g)
{
    // OpenAL objects are deleted only while a context is current; otherwise only the handles are
    // dropped.
    for (auto& c : g->channels) c->Release();
    g->channels.clear();
    if (alcGetCurrentContext() != nullptr) {
        if (g->source != 0) {
            Ogg_UnqueueAll(g->source);
            alDeleteSources(1, &g->source);
        }
        alDeleteBuffers(2, g->buffers);
    }
    g->source = 0;
    g->mix.reset();
}

void PrintGroupMessages(COggSyncGroup* g)
{
    // Called after the join, so the worker's last messages are still printed.
    std::string text = g->messages.Take();
    Audio_PrintLines(&text, "");
}

}  // namespace

void Ogg_MixInto(s16* mix, const s16* decoded, int n, float g0, float g1)
{
    // Gain 1 at both ends takes a plain clamped add. Otherwise the gain at sample i is g0 + (g1 -
    // g0) * i / n. For example, with n = 4, g0 = 0 and g1 = 1, the gains are 0, .25, .5 and .75,
    // and the next block starts at g1.
    if (g0 == 1.0f && g1 == 1.0f) {
        for (int i = 0; i < n; ++i) mix[i] = (s16)std::clamp(mix[i] + decoded[i], -kMixLimit, kMixLimit);
        return;
    }
    float step = (g1 - g0) / (float)n;
    for (int i = 0; i < n; ++i) {
        int value = mix[i] + (int)((g0 + step * (float)i) * (float)decoded[i]);
        mix[i] = (s16)std::clamp(value, -kMixLimit, kMixLimit);
    }
}

// Reuses the first empty slot, or appends one. Capacity is the total slot count divided by the
// thread count (4 when none is set): 32 slots over 4 threads gives 8 sounds per group. If the
// thread fails to start, the index is still returned, but with capacity 0, so every Add only
// warns.
int OggSync_Create(bool loop)
{
    auto group = std::make_unique<COggSyncGroup>();
    COggSyncGroup* g = group.get();
    g->loop = loop;
    size_t slot = 0;
    while (slot < g_Ogg.syncGroups.size() && g_Ogg.syncGroups[slot] != nullptr) ++slot;
    if (slot == g_Ogg.syncGroups.size()) {
        if (g_Ogg.syncGroups.capacity() == g_Ogg.syncGroups.size())
            g_Ogg.syncGroups.reserve(g_Ogg.syncGroups.size() + kGroupTableStep);
        g_Ogg.syncGroups.push_back(nullptr);
    }
    g_Ogg.syncGroups[slot] = std::move(group);
    g->index = (int)slot;
    int threads = g_Ogg.threadCount > 0 ? g_Ogg.threadCount : kOggThreadCount;
    g->capacity = g_Ogg.slotTotal / threads;
    g->sounds.assign((size_t)g->capacity, nullptr);
    for (int k = 0; k < g->capacity; ++k) {
        auto c = std::make_unique<SOggChannel>();
        c->block.reset(new u8[kOggBlockBytes]());
        g->channels.push_back(std::move(c));
    }
    g->mix.reset(new s16[kOggBlockBytes / 2]());
    if (alcGetCurrentContext() != nullptr) {
        alGenSources(1, &g->source);
        alSourcef(g->source, AL_GAIN, 0.0f);
        alGenBuffers(2, g->buffers);
    }
    g->half = 0;
    g->messages.mutex = &g->mutex;
    if (!Thread_Start(&g->record, GroupMain, g)) {
        WarningConsole->Output("Error %d creating ogg thread\n", g->record.result);
        g->channels.clear();
        g->capacity = 0;
        return g->index;
    }
    g->started = true;
    return g->index;
}

void OggSync_Destroy(int index)
{
    COggSyncGroup* g = Group(index);
    if (g == nullptr) return;
    // Quit is set under the mutex, the worker is joined, and then its resources are released. The
    // slot is left null for reuse.
    if (g->started) {
        g->mutex.Lock();
        g->quit.store(true);
        g->mutex.Unlock();
        Thread_Join(&g->record);
        PrintGroupMessages(g);
    }
    ReleaseGroup(g);
    if (g_Ogg.debugSyncGroup == index) g_Ogg.debugSyncGroup = -1;
    g_Ogg.syncGroups[(size_t)index].reset();
}

void OggSync_DestroyAll()
{
    // Destroys each group, then empties the table.
    for (size_t i = 0; i < g_Ogg.syncGroups.size(); ++i) OggSync_Destroy((int)i);
    g_Ogg.syncGroups.clear();
}

// Added counts every call, so past capacity the returned index is capacity or more and nothing is
// stored. The worker adopts the request at its next cycle; the sound plays from the next start
// request.
int OggSync_Add(int index, CAudioSound* sound)
{
    COggSyncGroup* g = Group(index);
    if (g == nullptr) return -1;
    int k = g->added++;
    if (k >= g->capacity) {
        WarningConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return k;
    }
    SOggChannel* c = g->channels[(size_t)k].get();
    g->sounds[(size_t)k] = sound;
    // Gain is atomic, so it is stored outside the mutex.
    c->gain.store(sound->gain);
    g->mutex.Lock();
    c->pendingSound = sound;
    c->pendingSource = Ogg_SourceOf(sound);
    c->busy = true;
    c->consumed.store(0);
    g->mutex.Unlock();
    return k;
}

SOggChannel* OggSync_Channel(int index, int source)
{
    COggSyncGroup* g = Group(index);
    if (g == nullptr) return nullptr;
    // Returns the first match among the added channels, or null.
    for (int k = 0; k < std::min(g->added, g->capacity); ++k)
        if (g->channels[(size_t)k]->sourceIndex == source) return g->channels[(size_t)k].get();
    return nullptr;
}

// Each frame, copies every remaining sound's gain into its channel's atomic, which DecodeAndMix
// reads. A forgotten sound's channel keeps its last gain.
void OggSync_ShareGains()
{
    for (auto& g : g_Ogg.syncGroups) {
        if (g == nullptr) continue;
        for (int k = 0; k < std::min(g->added, g->capacity); ++k)
            if (const CAudioSound* s = g->sounds[(size_t)k]) g->channels[(size_t)k]->gain.store(s->gain);
    }
}

// Groups without a running worker are skipped. A pending request, or a cycle in progress, needs
// the worker. With channels active, a processed buffer or a stopped source means a refill is due.
bool OggSync_NeedsWorker()
{
    for (auto& g : g_Ogg.syncGroups) {
        if (g == nullptr || !g->started || !g->record.running.load()) continue;
        g->mutex.Lock();
        bool requests = g->playRequest || g->stopRequest || g->pauseRequest || g->resumeRequest;
        g->mutex.Unlock();
        if (requests || g->working.load()) return true;
        if (g->active.load() < 1) continue;
        ALint processed = 0, st = AL_PLAYING;
        alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(g->source, AL_SOURCE_STATE, &st);
        if (processed > 0 || st == AL_STOPPED) return true;
    }
    return false;
}

void OggSync_Forget(const CAudioSound* sound)
{
    for (auto& g : g_Ogg.syncGroups) {
        if (g == nullptr) continue;
        bool posted = false;
        for (int k = 0; k < std::min(g->added, g->capacity); ++k) {
            if (g->sounds[(size_t)k] != sound) continue;
            // Clearing the pending sound makes the next cycle adopt null, and removed makes it
            // close the decoder first.
            g->sounds[(size_t)k] = nullptr;
            SOggChannel* c = g->channels[(size_t)k].get();
            g->mutex.Lock();
            c->removed = true;
            c->pendingSound = nullptr;
            c->pendingSource = OggSource{};
            c->busy = false;
            g->mutex.Unlock();
            posted = true;
        }
        if (!posted || !g->started) continue;
        // A worker in the middle of a cycle may be decoding the sound: wait
        // until it has closed it, or rests (its next cycle closes it first).
        for (;;) {
            g->mutex.Lock();
            bool pending = false;
            // Checks every channel of the group, not only this sound's.
            for (auto& c : g->channels) pending = pending || c->removed;
            g->mutex.Unlock();
            // The wait also ends once the worker has exited.
            if (!pending || !g->working.load() || !g->record.running.load()) break;
            Thread_Sleep(1);
        }
    }
}

// ---- COggAudio's sync-group operations ---------------------------------------------------------

int COggAudio::CreateSyncGroup(bool loop)
{
    return OggSync_Create(loop);
}

void COggAudio::DestroySyncGroup(int index)
{
    OggSync_Destroy(index);
}

namespace {

// Runs f on the group under its mutex. An unknown index does nothing.
template <typename F>
void Request(int index, F f)
{
    COggSyncGroup* g = Group(index);
    if (g == nullptr) return;
    g->mutex.Lock();
    f(g);
    g->mutex.Unlock();
}

}  // namespace

void COggAudio::StartSyncGroup(int index)
{
    Request(index, [](COggSyncGroup* g) {
        // Start is ignored while nothing was added. Playing is set at once on the main thread, not
        // when the worker acts.
        if (g->added < 1) return;
        g->playRequest = true;
        g->playing = true;
    });
}

void COggAudio::StopSyncGroup(int index)
{
    Request(index, [](COggSyncGroup* g) {
        g->stopRequest = true;
        g->playing = false;
    });
}

void COggAudio::PauseSyncGroup(int index)
{
    Request(index, [](COggSyncGroup* g) { g->pauseRequest = true; });
}

void COggAudio::ResumeSyncGroup(int index)
{
    Request(index, [](COggSyncGroup* g) { g->resumeRequest = true; });
}

// Reports the main-thread flag, which in this file only the start and stop requests change.
bool COggAudio::IsSyncGroupPlaying(int index)
{
    COggSyncGroup* g = Group(index);
    return g != nullptr && g->playing;
}

// The rate comes from the first added sound (loading its stream info if it is not known),
// otherwise 44100. For example, with 16384-frame blocks, a queued position of 49152, 2 buffers
// queued and an offset of 1000, the result is (49152 - 32768 + 1000) / 44100, about 0.394 s.
float COggAudio::GetSyncGroupPosition(int index)
{
    COggSyncGroup* g = Group(index);
    if (g == nullptr) return -1.0f;
    int rate = kOggDefaultRate;
    if (g->capacity > 0) {
        if (CAudioSound* first = const_cast<CAudioSound*>(g->sounds[0])) {
            if (first->sampleRate <= 0) COggAudio::LoadStreamInfo(first);
            if (first->sampleRate > 0) rate = first->sampleRate;
        }
    }
    ALint offset = 0, queued = 0;
    if (g->source != 0) {
        alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
    }
    // What has been heard: the blocks still queued are taken off.
    s64 heard = g->queuedPosition.load() - (s64)queued * g->BlockFrames() + offset;
    return (float)std::max<s64>(heard, 0) / (float)rate;
}

// Any index is accepted; GetSyncDebugInfo returns false while it names no group.
void COggAudio::SetSyncDebug(int index)
{
    g_Ogg.debugSyncGroup = index;
}

// Fills the view of the chosen group. Each channel's position is the group position folded by its
// length, and an unknown total is shown as 0.
bool COggAudio::GetSyncDebugInfo(SyncDebugInfo* out)
{
    COggSyncGroup* g = Group(g_Ogg.debugSyncGroup);
    if (g == nullptr) return false;
    out->group = g->index;
    out->added = g->added;
    out->fails = g->failCount.load();
    out->queued = 0;
    out->offset = 0;
    ALint st = AL_INITIAL;
    if (g->source != 0) {
        ALint v = 0;
        alGetSourcei(g->source, AL_BUFFERS_QUEUED, &v);
        out->queued = v;
        alGetSourcei(g->source, AL_SAMPLE_OFFSET, &v);
        out->offset = v;
        alGetSourcei(g->source, AL_SOURCE_STATE, &st);
    }
    out->sourceState = st;
    const CAudioSound* first = g->capacity > 0 ? g->sounds[0] : nullptr;
    out->firstChannels = first != nullptr ? first->channels : 1;
    out->channels.clear();
    s64 sync = g->syncPosition.load();
    for (int k = 0; k < std::min(g->added, g->capacity); ++k) {
        const CAudioSound* s = g->sounds[(size_t)k];
        const SOggChannel* c = g->channels[(size_t)k].get();
        SyncDebugChannel line;
        line.sound = s;
        s64 total = c->totalSamples.load();
        if (total == kOggUnknownTotal) total = 0;
        bool live = st == AL_PLAYING || st == AL_PAUSED || st == AL_STOPPED;
        line.decoderTotal = live ? total : 0;
        line.total = total;
        line.position = total > 0 ? sync % total : sync;
        out->channels.push_back(line);
    }
    return true;
}
