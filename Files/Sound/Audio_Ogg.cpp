// Ogg Vorbis: the channel (decoder, read callbacks, fills), the four stream
// threads that feed stream voices in 16 ms cycles, the front COggAudio that
// the engine posts requests to, stream information and whole decoding.
#include "Sound/Audio_Ogg.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Stream.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Output.h"

// Kept for the whole run: never destroyed, so no thread outlives it.
OggFrontState& g_Ogg = *new OggFrontState;
std::atomic<bool> g_OggSuspend{false};

namespace {

// The longest the sound output waits for the stream threads before mixing.
constexpr s64 kFeedWaitMicroseconds = 250000;

// ---- Read callbacks: the channel is the decoder's data source ----

size_t ReadBytes(void* destination, size_t size, size_t count, void* source)
{
    auto* c = (SOggChannel*)source;
    // Copies from the in-memory bytes at readPosition, clamped to what is left. At the end of the
    // data n is 0, which the decoder reads as end of stream, and readPosition then stops
    // advancing.
    size_t left = c->source.size - c->readPosition;
    size_t n = std::min(size * count, left);
    if (n > 0) std::memcpy(destination, c->source.data + c->readPosition, n);
    c->readPosition += (u32)n;
    return n;
}

int SeekBytes(void* source, ogg_int64_t offset, int origin)
{
    auto* c = (SOggChannel*)source;
    s64 position;
    switch (origin) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position = (s64)c->readPosition + offset; break;
    case SEEK_END: position = (s64)c->source.size + offset; break;
    default: return -1;
    }
    // A negative result becomes a huge value once cast to u64, so seeks before the start and seeks
    // past the end are both refused. In either case readPosition is parked at the end and -1 is
    // returned.
    if ((u64)position > c->source.size) {
        c->readPosition = c->source.size;
        return -1;
    }
    c->readPosition = (u32)position;
    return 0;
}

// Nothing is freed here: the bytes stay with the sound they came from.
int CloseBytes(void*)
{
    return 0;
}

long TellBytes(void* source)
{
    return (long)((SOggChannel*)source)->readPosition;
}

// The order is read, seek, close, tell, as vorbisfile's ov_callbacks struct expects.
const ov_callbacks kMemoryCallbacks = {ReadBytes, SeekBytes, CloseBytes, TellBytes};

}  // namespace

// ---- Messages -------------------------------------------------------------------------------

void OggMessages::Add(const char* format, ...)
{
    // One extra byte for the terminator; vsnprintf truncates longer lines to kOggMessageLine
    // characters.
    char line[kOggMessageLine + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // A log with no mutex bound, such as a local one, warns each line at once instead of storing
    // it.
    if (mutex == nullptr) {
        Audio_Warn("%s", line);
        return;
    }
    mutex->Lock();
    // A line that would push the stored text to kOggMessageMax is dropped whole, not cut; a
    // shorter line added later may still fit.
    if (text.size() + std::strlen(line) < (size_t)kOggMessageMax) {
        text += kAudioWarningMark;
        text += line;
    }
    mutex->Unlock();
}

std::string OggMessages::Take()
{
    std::string out;
    if (mutex != nullptr) mutex->Lock();
    // Swapping leaves the stored text empty, so each message is handed out once.
    out.swap(text);
    if (mutex != nullptr) mutex->Unlock();
    return out;
}

// ---- The channel ----------------------------------------------------------------------------

OggSource Ogg_SourceOf(const CAudioSound* sound)
{
    OggSource s;
    // Streamed sounds decode from their file path, the others from memory. Null data gets size 0,
    // so the first read reports end of stream.
    if (sound->streamed) {
        s.path = sound->filePath;
    } else {
        s.data = sound->oggData;
        s.size = sound->oggData != nullptr ? sound->oggSize : 0;
    }
    return s;
}

int Ogg_Format(int channels)
{
    // Any count other than 1 maps to stereo; Open refuses counts above 2.
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

void Ogg_UnqueueAll(u32 source)
{
    // Stopping first marks every queued buffer processed, so each can be unqueued; the unqueued
    // names are discarded.
    alSourceStop(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

SOggChannel::~SOggChannel()
{
    CloseDecoder();
}

bool SOggChannel::Open(const OggSource& from, OggMessages* log)
{
    // Reopening a channel first frees the decoder of its previous stream.
    CloseDecoder();
    source = from;
    readPosition = 0;
    // openError keeps the last open result so callers such as DecompressOgg can report it after a
    // failure.
    int& error = openError;
    error = 0;
    if (!from.IsFile()) {
        // The decoder is handed this channel as its data source, so the read callbacks work on
        // this channel's source and readPosition.
        error = ov_open_callbacks(this, &decoder, nullptr, 0, kMemoryCallbacks);
        if (error != 0) {
            if (log != nullptr) log->Add("ov_open_callbacks error %d\n", error);
            return false;
        }
    } else {
        std::FILE* file = std::fopen(from.path.c_str(), "rb");
        if (file == nullptr) {
            error = OV_EREAD;
            if (log != nullptr) log->Add("Could not open Ogg file %s\n", from.path.c_str());
            return false;
        }
        // On success the decoder holds the FILE and ov_clear in CloseDecoder closes it; on failure
        // it is closed just below.
        error = ov_open(file, &decoder, nullptr, 0);
        if (error != 0) {
            std::fclose(file);
            if (log != nullptr) log->Add("ov_open error %d\n", error);
            return false;
        }
    }
    // Set before the format check so that CloseDecoder below clears the decoder.
    decoderOpen = true;
    info = ov_info(&decoder, -1);
    // Only mono and stereo streams are uploaded.
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1) {
        // OV_EIMPL marks a layout that opened but is not played.
        error = OV_EIMPL;
        if (log != nullptr)
            log->Add("Ogg stream with %d channels at %ld Hz is not played\n", info != nullptr ? info->channels : 0,
                     info != nullptr ? info->rate : 0L);
        CloseDecoder();
        return false;
    }
    return true;
}

void SOggChannel::CloseDecoder()
{
    if (decoderOpen) ov_clear(&decoder);
    decoderOpen = false;
    info = nullptr;
}

int SOggChannel::Channels() const
{
    // With no open decoder these fall back to 1 channel and kOggDefaultRate.
    return info != nullptr ? info->channels : 1;
}

int SOggChannel::Rate() const
{
    return info != nullptr ? (int)info->rate : kOggDefaultRate;
}

int SOggChannel::Decode(u8* out, bool loop, OggMessages& log)
{
    int filled = 0;
    bool wrapped = false;
    int sinceWrap = 0;
    // Fills one half of the block, up to kOggHalfBytes. For a looping stream the decoder seeks
    // back to the start at each end, so a short looping sound repeats within one half until the
    // half is full. A read error returns 0 even if some bytes were already filled.
    while (filled < kOggHalfBytes) {
        int bitstream = 0;
        // ov_read may return fewer bytes than asked, so the loop keeps asking until the half is
        // full or the stream ends.
        long n = ov_read(&decoder, (char*)out + filled, kOggHalfBytes - filled, &bitstream);
        if (n < 0) {
            log.Add("ov_read error: %d\n", (int)n);
            return 0;
        }
        if (n == 0) {
            // A looping stream that gave nothing since its last wrap never will.
            if (!loop || (wrapped && sinceWrap == 0)) break;
            int error = ov_raw_seek(&decoder, 0);
            if (error != 0) {
                log.Add("ov_raw_seek error %d\n", error);
                break;
            }
            wrapped = true;
            sinceWrap = 0;
            continue;
        }
        filled += (int)n;
        sinceWrap += (int)n;
    }
    return filled;
}

int SOggChannel::Fill(u32 buffer, bool loop, OggMessages& log)
{
    // Each fill decodes into the other half from the last fill, so the two queued buffers come
    // from separate memory.
    u8* half0 = block.get() + (size_t)half * kOggHalfBytes;
    int n = Decode(half0, loop, log);
    if (n > 0) alBufferData(buffer, Ogg_Format(Channels()), half0, n, Rate());
    // The half flips even when nothing was decoded.
    half ^= 1;
    return n;
}

void SOggChannel::Close()
{
    // Buffers and the block stay allocated, so a closed channel can be started again without
    // calling Prepare.
    if (alSource != 0) Ogg_UnqueueAll(alSource);
    CloseDecoder();
    state.store(kOggClosed);
    consumed.store(0);
}

bool SOggChannel::Prepare(int index, u32 al)
{
    sourceIndex = index;
    alSource = al;
    // The block holds both halves, zero-initialised.
    block.reset(new u8[kOggBlockBytes]());
    half = 0;
    Audio_CheckALError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    // A channel without generated buffers is never played: the thread ends any request on it at
    // once.
    buffersGenerated = alGetError() == AL_NO_ERROR;
    if (!buffersGenerated) {
        Audio_Warn("OpenAL error: (%s)\n", "SOggChannel alGenBuffers");
        buffers[0] = buffers[1] = 0;
    }
    return buffersGenerated;
}

void SOggChannel::Release()
{
    Close();
    // Buffers are deleted only while an OpenAL context is current; otherwise their names are just
    // forgotten.
    if (buffersGenerated && alcGetCurrentContext() != nullptr) alDeleteBuffers(2, buffers);
    buffersGenerated = false;
    block.reset();
}

void Ogg_SleepRestOfCycle(s64 start)
{
    // Timing_Time counts microseconds here, so dividing by 1000 gives milliseconds. For example,
    // with kOggCycleMs at 16 and 5 ms spent, the thread sleeps 11 ms; at 15 ms or more it does not
    // sleep.
    int elapsed = (int)((Timing_Time() - start) / 1000);
    if (kOggCycleMs - elapsed >= 1) Thread_Sleep(kOggCycleMs - elapsed);
}

// ---- A stream thread ------------------------------------------------------------------------

namespace {

void ClearBusy(COggThread* t, SOggChannel* c)
{
    // busy is read by Tick under the same mutex; once it is false, Tick releases the voice.
    t->mutex.Lock();
    c->busy = false;
    t->mutex.Unlock();
}

void LogAl(COggThread* t, const char* format)
{
    // The format receives the OpenAL error code, shown with %x by the callers.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) t->messages.Add(format, error);
}

// Fills both buffers from the first half on, queues what they got and
// plays (paused at the first sample when asked). When the first gets
// nothing the channel closes and its voice ends: false.
bool FillAndPlay(COggThread* t, SOggChannel* c, bool loop, bool paused)
{
    c->half = 0;
    if (c->Fill(c->buffers[0], loop, t->messages) == 0) {
        c->Close();
        ClearBusy(t, c);
        return false;
    }
    int second = c->Fill(c->buffers[1], loop, t->messages);
    // If the second fill got nothing, the sound fits in one half and only the first buffer is
    // queued.
    alSourceQueueBuffers(c->alSource, second > 0 ? 2 : 1, c->buffers);
    alSourcePlay(c->alSource);
    if (paused) alSourcePause(c->alSource);
    return true;
}

void StartChannel(COggThread* t, SOggChannel* c, u8 cmd, const OggSource& from)
{
    // The seek position is used only when the seek flag came with the start.
    int seek = (cmd & kOggCmdSeek) != 0 ? c->seekMilliseconds : 0;
    bool loop = (cmd & kOggCmdLoop) != 0;
    if (!c->Open(from, &t->messages)) {
        // The voice ends: nothing will play.
        ClearBusy(t, c);
        return;
    }
    c->state.store(loop ? kOggPlayingLooped : kOggPlayingOnce);
    c->consumed.store(0);
    // Clears stale errors so LogAl reports only the call just before it.
    alGetError();
    // Detaching the buffer empties whatever the source held before the new queue is built.
    alSourcei(c->alSource, AL_BUFFER, 0);
    LogAl(t, "AL Error %x detaching buffer");
    // Looping is done by the decoder wrapping around, so OpenAL looping stays off.
    alSourcei(c->alSource, AL_LOOPING, AL_FALSE);
    LogAl(t, "AL Error %x set looping to false");
    if (seek >= 1) ov_time_seek(&c->decoder, seek);
    FillAndPlay(t, c, loop, (cmd & kOggCmdPausePending) != 0);
}

void SeekChannel(COggThread* t, SOggChannel* c)
{
    ALint before = AL_STOPPED;
    // The paused state is remembered before the queue is emptied, because unqueueing stops the
    // source.
    alGetSourcei(c->alSource, AL_SOURCE_STATE, &before);
    Ogg_UnqueueAll(c->alSource);
    c->consumed.store(0);
    ov_time_seek(&c->decoder, c->seekMilliseconds);
    // FillAndPlay returning false means the channel has already closed and its voice is ending.
    if (!FillAndPlay(t, c, c->state.load() == kOggPlayingLooped, false)) return;
    alSourcei(c->alSource, AL_SAMPLE_OFFSET, 0);
    if (before == AL_PAUSED) alSourcePause(c->alSource);
}

void RefillChannel(COggThread* t, SOggChannel* c)
{
    ALint processed = 0;
    alGetSourcei(c->alSource, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(c->alSource, 1, &buffer);
        // consumed counts every buffer played since the last start or seek.
        c->consumed.fetch_add(1);
        // Once drained, finished buffers are only unqueued while the rest of the queue plays out.
        if (c->state.load() == kOggDrained) continue;
        if (c->Fill(buffer, c->state.load() == kOggPlayingLooped, t->messages) > 0)
            alSourceQueueBuffers(c->alSource, 1, &buffer);
        else c->state.store(kOggDrained);
    }
    ALint st = AL_STOPPED;
    alGetSourcei(c->alSource, AL_SOURCE_STATE, &st);
    // A source still playing or paused needs nothing more this cycle.
    if (st != AL_STOPPED) return;
    if (c->state.load() == kOggDrained) {
        c->Close();
        ClearBusy(t, c);
    } else {
        alSourcePlay(c->alSource);  // it ran dry before a refill
    }
}

// Closes every open channel and clears every busy flag: the thread ends.
void QuitThread(COggThread* t)
{
    t->mutex.Lock();
    for (auto& c : t->channels) {
        if (c->state.load() != kOggClosed) c->Close();
        c->busy = false;
    }
    t->mutex.Unlock();
}

void ThreadMain(ThreadRecord* record)
{
    auto* t = (COggThread*)record->argument;
    // The file sources taken with each command are kept here so they can be used after the mutex
    // is released.
    std::vector<OggSource> sources(t->channels.size());
    for (;;) {
        s64 start = Timing_Time();
        bool suspend = g_OggSuspend.load();
        t->suspended.store(suspend);
        // Quit is seen while suspended too, so a shutdown never waits forever.
        if (t->quit.load()) {
            QuitThread(t);
            return;
        }
        if (!suspend) {
            t->working.store(true);
            t->mutex.Lock();
            // Quit is read again under the lock, because Shutdown sets it while holding this
            // mutex.
            bool quit = t->quit.load();
            for (size_t k = 0; k < t->channels.size(); ++k) {
                SOggChannel* c = t->channels[k].get();
                // Commands are copied and cleared under the lock, then carried out unlocked. A
                // request posted meanwhile waits for the next cycle.
                t->commands[k] = c->command;
                if (c->command != 0) {
                    // The sound and source are replaced only when a command came, so a running
                    // stream keeps its own.
                    c->sound = c->pendingSound;
                    sources[k] = c->pendingSource;
                }
                // The seek time is converted every cycle, whether or not a seek was asked.
                c->seekMilliseconds = (int)(c->seekSeconds * 1000.0f);
                c->command = 0;
            }
            t->mutex.Unlock();
            if (quit) {
                QuitThread(t);
                t->working.store(false);
                return;
            }
            for (size_t k = 0; k < t->channels.size(); ++k) {
                SOggChannel* c = t->channels[k].get();
                u8 cmd = t->commands[k];
                // No request and no open stream: nothing to do.
                if (cmd == 0 && c->state.load() == kOggClosed) continue;
                if (!c->buffersGenerated) {
                    if (cmd != 0) ClearBusy(t, c);
                    continue;
                }
                // A start first closes any stream still open on the channel.
                if ((cmd & kOggCmdStart) != 0 || cmd == kOggCmdStop) {
                    if (c->state.load() != kOggClosed) c->Close();
                    // A stop on a channel that never opened ends its voice too.
                    if (cmd == kOggCmdStop) {
                        ClearBusy(t, c);
                        continue;
                    }
                }
                if ((cmd & kOggCmdStart) != 0) {
                    StartChannel(t, c, cmd, sources[k]);
                    continue;
                }
                if (c->state.load() == kOggClosed) continue;
                // Open streams with no new request just get their played buffers refilled.
                if ((cmd & kOggCmdSeek) != 0) SeekChannel(t, c);
                else RefillChannel(t, c);
            }
            t->working.store(false);
        }
        Ogg_SleepRestOfCycle(start);
    }
}

COggThread* ThreadOf(int source)
{
    // Source s belongs to thread s % threadCount and to slot s / threadCount within that thread.
    // For example, with 3 threads, source 7 maps to thread 1, slot 2. Sources at or past slotTotal
    // have no thread.
    if (g_Ogg.threadCount < 1 || source < 0 || source >= g_Ogg.slotTotal) return nullptr;
    return g_Ogg.threads[(size_t)(source % g_Ogg.threadCount)].get();
}

// Starts the thread when it is not started yet; false when it cannot.
bool EnsureStarted(COggThread* t)
{
    if (t == nullptr) return false;
    if (t->started) return true;
    // Each thread holds slotTotal / threadCount channels. For example, with 10 sources and 4
    // threads, slotTotal is 12 and each thread has 3 channels; thread 2 gets indices 2, 6 and 10.
    // Index 10 is past the last source and is not prepared.
    int k = g_Ogg.slotTotal / g_Ogg.threadCount;
    t->channels.clear();
    for (int i = 0; i < k; ++i) {
        auto c = std::make_unique<SOggChannel>();
        int index = t->index + i * g_Ogg.threadCount;
        if (index < (int)g_Audio.sources.size()) c->Prepare(index, g_Audio.sources[(size_t)index]);
        t->channels.push_back(std::move(c));
    }
    t->quit.store(false);
    t->suspended.store(false);
    // Binding the log to the thread mutex makes Add store lines for PrintMessages instead of
    // warning them at once.
    t->messages.mutex = &t->mutex;
    t->messages.text.clear();
    t->commands.assign((size_t)k, 0);
    if (!Thread_Start(&t->record, ThreadMain, t)) {
        WarningConsole->Output("Error %d creating ogg thread\n", t->record.result);
        // On failure the channels are released and the thread stays unstarted, so a later request
        // tries to start it again.
        for (auto& c : t->channels) c->Release();
        t->channels.clear();
        return false;
    }
    t->started = true;
    return true;
}

SOggChannel* ChannelOf(COggThread* t, int source)
{
    size_t slot = (size_t)(source / g_Ogg.threadCount);
    return slot < t->channels.size() ? t->channels[slot].get() : nullptr;
}

void PrintMessages(int index, OggMessages& messages)
{
    std::string text = messages.Take();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "(%d): ", index);
    Audio_PrintLines(&text, prefix);
}

// True while some stream channel waits for its thread: a request not taken
// yet, a played buffer to refill, or a source that stopped.
bool StreamsNeedWorkers()
{
    for (auto& t : g_Ogg.threads) {
        // Threads not started, or no longer running, cannot catch up, so waiting on them would
        // only run out the timeout.
        if (!t->started || !t->record.running.load()) continue;
        bool pending = false;
        t->mutex.Lock();
        for (auto& c : t->channels) pending = pending || c->command != 0;
        t->mutex.Unlock();
        // A request taken is being carried out until the cycle's work ends.
        if (pending || t->working.load()) return true;
        for (auto& c : t->channels) {
            int state = c->state.load();
            if (state == kOggClosed) continue;
            ALint processed = 0, st = AL_PLAYING;
            alGetSourcei(c->alSource, AL_BUFFERS_PROCESSED, &processed);
            alGetSourcei(c->alSource, AL_SOURCE_STATE, &st);
            // Played buffers on a stream that is not drained still need refilling. A stopped
            // source still needs closing or restarting.
            if ((processed > 0 && state != kOggDrained) || st == AL_STOPPED) return true;
        }
    }
    return OggSync_NeedsWorker();
}

// Before and after the sound output mixes a frame in step with the game: the
// stream threads catch up first, so a recording never runs a stream dry
// however fast the frames go.
void FeedStreams()
{
    // Suspended threads do no work, so waiting for them would only use up the timeout.
    if (g_OggSuspend.load()) return;
    s64 start = Timing_Time();
    while (StreamsNeedWorkers() && Timing_Time() - start < kFeedWaitMicroseconds) Thread_Sleep(1);
}

}  // namespace

// ---- COggAudio ------------------------------------------------------------------------------

void COggAudio::Init(int threads, int sources)
{
    if (threads < 1) threads = 1;
    g_Ogg.threadCount = threads;
    // Rounds up to a multiple of the thread count. For example, 10 sources and 4 threads give 12
    // slots, 3 per thread.
    g_Ogg.slotTotal = (sources + threads - 1) / threads * threads;
    g_Ogg.threads.clear();
    for (int t = 0; t < threads; ++t) {
        auto thread = std::make_unique<COggThread>();
        thread->index = t;
        thread->step = threads;
        g_Ogg.threads.push_back(std::move(thread));
    }
    // The mix hook makes the sound output wait for the stream threads before mixing; the close
    // hook stops the threads when the output closes.
    SoundOutput_SetMixHook(FeedStreams);
    SoundOutput_SetCloseHook(Audio_StopThreads);
}

void COggAudio::Shutdown()
{
    // Sync groups are destroyed before the stream threads are stopped.
    OggSync_DestroyAll();
    for (auto& t : g_Ogg.threads) {
        if (!t->started) continue;
        t->mutex.Lock();
        t->quit.store(true);
        t->mutex.Unlock();
        // The join returns once the thread has seen quit and closed its channels.
        Thread_Join(&t->record);
        // Messages left after the thread ended are printed before its channels go away.
        PrintMessages(t->index, t->messages);
        for (auto& c : t->channels) c->Release();
        t->channels.clear();
        t->started = false;
    }
    g_Ogg.threads.clear();
    g_Ogg.threadCount = 0;
    g_Ogg.slotTotal = 0;
    g_Ogg.debugSyncGroup = -1;
    g_OggSuspend.store(false);
}

// A stream voice is released once its channel is no longer busy. The thread clears busy when the
// stream ends, fails or is stopped, or when the thread quits.
void COggAudio::Tick(std::vector<std::unique_ptr<CAudioVoice>>& voices)
{
    for (auto& t : g_Ogg.threads) {
        if (!t->started) continue;
        PrintMessages(t->index, t->messages);
        for (size_t k = 0; k < t->channels.size(); ++k) {
            int source = t->index + (int)k * g_Ogg.threadCount;
            if (source >= (int)voices.size()) break;
            CAudioVoice* voice = voices[(size_t)source].get();
            if (!voice->active || !voice->streamVoice) continue;
            t->mutex.Lock();
            bool busy = t->channels[k]->busy;
            t->mutex.Unlock();
            if (!busy) Audio_ReleaseVoice(voice);
        }
    }
    OggSync_ShareGains();
}

int COggAudio::PlaySound(int source, CAudioSound* sound, bool loop, int syncGroup, float startSeconds)
{
    if (sound->streamed && sound->filePath.empty()) {
        WarningConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                               Audio_SoundName(sound));
        return -1;
    }
    // A sound in a sync group is handed to the sync code, and its result is returned instead of a
    // channel slot.
    if (syncGroup != -1) return OggSync_Add(syncGroup, sound);
    COggThread* t = ThreadOf(source);
    if (!EnsureStarted(t)) return -1;
    SOggChannel* c = ChannelOf(t, source);
    if (c == nullptr) return -1;
    t->mutex.Lock();
    // A start replaces any request still pending this cycle, including a stop or a seek.
    c->command = (u8)(kOggCmdStart | (loop ? kOggCmdLoop : 0));
    if (startSeconds > 0) {
        c->command |= kOggCmdSeek;
        c->seekSeconds = startSeconds;
    } else {
        c->seekSeconds = 0.0f;
    }
    c->pendingSound = sound;
    c->pendingSource = Ogg_SourceOf(sound);
    // busy is set now so Tick does not release the voice before the thread has taken the request.
    c->busy = true;
    c->consumed.store(0);
    t->mutex.Unlock();
    // Returns the channel's slot within its thread, the same slot ChannelOf picks.
    return source / g_Ogg.threadCount;
}

void COggAudio::StopSound(int source)
{
    COggThread* t = ThreadOf(source);
    if (!EnsureStarted(t)) return;
    SOggChannel* c = ChannelOf(t, source);
    if (c == nullptr) return;
    t->mutex.Lock();
    // A stop replaces any pending request, including a start the thread has not taken yet.
    c->command = kOggCmdStop;
    t->mutex.Unlock();
}

void COggAudio::SetPosition(int source, double seconds)
{
    COggThread* t = ThreadOf(source);
    if (!EnsureStarted(t)) return;
    SOggChannel* c = ChannelOf(t, source);
    if (c == nullptr) return;
    t->mutex.Lock();
    // A stop asked in the same cycle wins over the seek.
    if (c->command != kOggCmdStop) {
        c->command |= kOggCmdSeek;
        c->seekSeconds = (float)seconds;
    }
    t->mutex.Unlock();
}

namespace {

void PauseOrResume(int source, bool pause)
{
    if (source < 0 || source >= (int)g_Audio.sources.size()) return;
    u32 al = g_Audio.sources[(size_t)source];
    ALint st = AL_STOPPED;
    alGetSourcei(al, AL_SOURCE_STATE, &st);
    // Already in the asked state: nothing to do.
    if (st == (pause ? AL_PAUSED : AL_PLAYING)) return;
    if (st == (pause ? AL_PLAYING : AL_PAUSED)) {
        if (pause) alSourcePause(al);
        else alSourcePlay(al);
        return;
    }
    // A source that is neither playing nor paused may have a start still pending, so the pause is
    // recorded on that request. Without a pending start nothing happens.
    COggThread* t = ThreadOf(source);
    if (!EnsureStarted(t)) return;
    SOggChannel* c = ChannelOf(t, source);
    if (c == nullptr) return;
    t->mutex.Lock();
    if ((c->command & kOggCmdStart) != 0) {
        if (pause) c->command |= kOggCmdPausePending;
        else c->command &= (u8)~kOggCmdPausePending;
    }
    t->mutex.Unlock();
}

}  // namespace

void COggAudio::PauseSound(int source)
{
    PauseOrResume(source, true);
}

void COggAudio::ResumeSound(int source)
{
    PauseOrResume(source, false);
}

SOggChannel* COggAudio::GetChannel(int source, int syncGroup)
{
    if (syncGroup != -1) return OggSync_Channel(syncGroup, source);
    COggThread* t = ThreadOf(source);
    if (t == nullptr || !t->started) return nullptr;
    return ChannelOf(t, source);
}

void COggAudio::SuspendThreads()
{
    g_OggSuspend.store(true);
    for (auto& t : g_Ogg.threads) {
        if (!t->started) continue;
        while (!t->suspended.load() && t->record.running.load()) std::this_thread::yield();
        DebugConsole->Output("Ogg thread %d suspended\n", t->index);
    }
}

void COggAudio::ResumeThreads()
{
    g_OggSuspend.store(false);
}

void COggAudio::LoadStreamInfo(CAudioSound* sound)
{
    std::string tried;
    // If a streamed file cannot be resolved, or the stream does not open, the sound's fields are
    // left as they were.
    if (sound->streamed && !Audio_ResolveStreamFile(sound, &tried)) {
        WarningConsole->Output("can't find file for %s at %s\n", Audio_SoundName(sound), tried.c_str());
        return;
    }
    SOggChannel channel;
    OggMessages log;
    if (!channel.Open(Ogg_SourceOf(sound), &log)) return;
    sound->sampleRate = channel.Rate();
    sound->channels = channel.Channels();
    // ov_pcm_total gives samples per channel. For example, 441000 samples at 44100 Hz give a
    // length of 10 seconds.
    ogg_int64_t total = ov_pcm_total(&channel.decoder, -1);
    sound->totalSamples = total;
    // An error total gives a length of 0.
    sound->length = total == kOggInvalidArgument || total < 0 ? 0.0f : (float)total / (float)sound->sampleRate;
    channel.CloseDecoder();
}

bool COggAudio::NeedsWorkers()
{
    return StreamsNeedWorkers();
}

// ---- Whole decoding ---------------------------------------------------------------------------

u32 DecompressOgg(CAudioSound* sound)
{
    // Returns 0 on failure. Otherwise it returns an OpenAL buffer holding the whole sound as
    // 16-bit PCM.
    if (sound->oggData == nullptr || sound->oggSize == 0) return 0;
    const char* name = Audio_SoundName(sound);
    Audio_Log("Decoding ogg %s ...\n", name);
    SOggChannel channel;
    OggSource from;
    from.data = sound->oggData;
    from.size = sound->oggSize;
    OggMessages quiet;
    if (!channel.Open(from, &quiet)) {
        Audio_Warn("Error %d opening ogg stream for %s\n", channel.openError, name);
        return 0;
    }
    s64 total = ov_pcm_total(&channel.decoder, -1);
    // 16-bit samples: 2 bytes per mono frame, 4 per stereo frame. For example, 44100 stereo frames
    // need 176400 bytes.
    int frameBytes = channel.Channels() == 1 ? 2 : 4;
    s64 size = total > 0 ? total * frameBytes : 0;
    // Sizes past INT32_MAX are refused, since decoded bytes are counted in an int and uploaded
    // with an int size.
    u8* pcm = size > 0 && size <= INT32_MAX ? (u8*)MEM_ALLOC(size) : nullptr;
    if (pcm == nullptr) {
        Audio_Warn("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                  (int)std::min<s64>(size, INT32_MAX), name);
        return 0;
    }
    int decoded = 0;
    while (decoded < size) {
        int bitstream = 0;
        // Decodes in pieces of at most 1 MiB until the buffer is full or the stream ends.
        long n = ov_read(&channel.decoder, (char*)pcm + decoded, (int)std::min<s64>(size - decoded, 1 << 20),
                         &bitstream);
        if (n < 0) Audio_Warn("ov_read error: %d\n", (int)n);
        if (n <= 0) break;
        decoded += (int)n;
    }
    if (decoded != size) Audio_Warn("Ogg unexpected decompressed size: %d (expected: %d)\n", decoded, (int)size);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Whatever was decoded is uploaded even when it falls short of the expected size; the PCM copy
    // is freed once OpenAL has it.
    alBufferData(buffer, Ogg_Format(channel.Channels()), pcm, decoded, channel.Rate());
    Audio_CheckALError("DecompressOgg: alBufferData");
    MEM_FREE(pcm);
    return buffer;
}
