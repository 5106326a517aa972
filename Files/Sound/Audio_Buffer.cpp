// Sounds made at run time: buffer sounds from the bytes of a game buffer,
// play queues that play such buffers one after another, and streams of Ogg
// Vorbis files of the save area or the bundle.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

#include "Base/Console.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/ErrorReport.h"
#include "Platform/LoadSave.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Stream.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Output.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSNative.h"

namespace {

// When TakeSlot finds no empty slot, the buffer-sound table grows by sixteen slots; queues and
// streams pass a step of 1 and grow one slot at a time.
constexpr size_t kBufferSoundTableStep = 16;
// Play-queue voices are both allocated and taken with this priority, in Audio_QueueSound.
constexpr float kQueuePriority = 10.0f;

using SoundTable = std::vector<std::unique_ptr<CAudioSound>>;

// The first empty slot, else a new one (the table grows by step slots).
size_t TakeSlot(SoundTable& table, size_t step)
{
    // The scan runs from slot 0, so a slot emptied by DeleteRecord is handed out again before the
    // table grows, and its id (base + slot) comes back into use.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) return i;
    // The new slot is the old size. For example, with sixteen full slots and step 16, the table is
    // resized to 32 and slot 16 is returned, while slots 17 to 31 stay null for later calls.
    size_t slot = table.size();
    table.resize(table.size() + step);
    return slot;
}

// The record of id in table (ids from base), or null.
CAudioSound* Slot(SoundTable& table, int id, int base)
{
    // The subtraction is done in s64 so an id far below base cannot overflow int. Negative slots
    // and slots past the end both give null.
    s64 slot = (s64)id - base;
    if (slot < 0 || slot >= (s64)table.size()) return nullptr;
    return table[(size_t)slot].get();
}

// Only kAudioBufferU8 picks an 8-bit format and every other format is taken as 16-bit. Only
// kAudioStereo picks a stereo format, so mono and 3D both become mono.
int AlFormat(int format, int channels)
{
    bool stereo = channels == kAudioStereo;
    if (format == kAudioBufferU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// A context, made now if it was put off.
bool HasContext()
{
    return SoundOutput_Ready();
}

// The voice of a queue: the first not stopping voice that carries its id.
CAudioVoice* QueueVoice(int queueId)
{
    // Voices whose stopCounter is not kVoicePlaying are passed over, so a voice that is still
    // stopping is never reused for new pieces of the queue.
    for (auto& v : g_Audio.voices)
        if (v->stopCounter == kVoicePlaying && v->soundId == queueId) return v.get();
    return nullptr;
}

void RaisePlaybackEvent(int queueId, int buffer, bool final)
{
    // queue_shutdown is 1.0 only for the final update made by Audio_FreePlayQueue, and 0.0
    // otherwise.
    int map = CreateDsMap(
        {{"queue_id", (double)queueId, nullptr}, {"buffer_id", (double)buffer, nullptr}, {"queue_shutdown", final ? 1.0 : 0.0, nullptr}});
    CreateAsyncEventWithDSMap(map, kAsyncEventAudioPlayback);
}

void DeleteRecord(SoundTable& table, size_t slot)
{
    CAudioSound* sound = table[slot].get();
    // An alBuffer of 0 means no context existed when the sound was made, so there is no OpenAL
    // buffer to delete. The record is reset whether or not a buffer was deleted.
    if (sound->alBuffer > 0 && HasContext()) {
        ALuint buffer = (ALuint)sound->alBuffer;
        if (alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
    }
    // Resetting leaves the slot null, which is what TakeSlot looks for when it reuses slots.
    table[slot].reset();
}

}  // namespace

// ---- Buffer sounds -------------------------------------------------------------------------

int Audio_CreateBufferSound(int buffer, int format, int rate, int offset, int length, int channels)
{
    if (format != kAudioBufferU8 && format != kAudioBufferS16) {
        ShowError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* source = Buffer_Get(buffer);
    if (source == nullptr) {
        WarningConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    int used = source->UsedSize();
    if (used == 0) {
        WarningConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    // An out-of-range rate is clamped, not rejected. A bad format, buffer or channel count fails
    // with -1.
    rate = std::clamp(rate, kAudioMinRate, kAudioMaxRate);
    if (channels < kAudioMono || channels > kAudio3D) {
        ShowError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    // A negative offset is read as 0, the start of the buffer.
    if (offset < 0) offset = 0;
    // A negative length names no bytes either.
    if ((s64)offset + length > used || length < 0 || offset > used) {
        WarningConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
                               "length %d",
                               offset, length);
        return -1;
    }
    // A length of 0 takes the rest of the buffer: with 1000 bytes used and offset 200, bytes is
    // 800.
    int bytes = length != 0 ? length : used - offset;
    size_t slot = TakeSlot(g_Audio.bufferSounds, kBufferSoundTableStep);
    auto sound = std::make_unique<CAudioSound>();
    ALuint al = 0;
    // Without a context the record is still made, with alBuffer 0, so its length and sample count
    // exist. Audio_QueueSound later queues nothing for it.
    if (HasContext()) {
        alGenBuffers(1, &al);
        Audio_CheckALError("Audio_CreateBufferSound(1)");
        alBufferData(al, AlFormat(format, channels), source->Data() + offset, bytes, rate);
        Audio_CheckALError("Audio_CreateBufferSound(2)");
    }
    // A frame is channels times sample size, and 3D counts as one channel. Example: 44100 bytes of
    // stereo s16 at 11025 Hz give 44100 / 4 = 11025 frames, so length is 1.0 s. Integer division
    // drops a partial trailing frame.
    int frameBytes = (channels == kAudioStereo ? 2 : 1) * (format == kAudioBufferU8 ? 1 : 2);
    sound->alBuffer = al;
    sound->channels = channels == kAudioStereo ? 2 : 1;
    sound->sampleRate = rate;
    sound->totalSamples = bytes / frameBytes;
    sound->length = (float)(bytes / frameBytes) / (float)rate;
    sound->sourceBuffer = buffer;
    // The game buffer stays marked as in use until Audio_FreeBufferSound calls ReleaseUse on it.
    source->AddUse();
    g_Audio.bufferSounds[slot] = std::move(sound);
    return kAudioBufferSoundBase + (int)slot;
}

bool Audio_FreeBufferSound(int id)
{
    CAudioSound* sound = Slot(g_Audio.bufferSounds, id, kAudioBufferSoundBase);
    if (sound == nullptr) return false;
    // Every voice that carries this id is stopped before the OpenAL buffer is deleted. This covers
    // voices that are still stopping as well as playing ones.
    for (auto& v : g_Audio.voices)
        if (v->soundId == id) Audio_StopVoice(v.get(), true);
    // When the game buffer no longer exists, the release is skipped but the record is still
    // deleted.
    if (IBuffer* source = Buffer_Get(sound->sourceBuffer)) source->ReleaseUse();
    DeleteRecord(g_Audio.bufferSounds, (size_t)(id - kAudioBufferSoundBase));
    return true;
}

// ---- Play queues -------------------------------------------------------------------------------

int Audio_CreatePlayQueue(int format, int rate, int channels)
{
    if (channels < kAudioMono || channels > kAudio3D) {
        ShowError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (format != kAudioBufferU8 && format != kAudioBufferS16) {
        ShowError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    size_t slot = TakeSlot(g_Audio.queues, 1);
    auto queue = std::make_unique<CAudioSound>();
    // The queue record holds no audio of its own. Each piece's buffer is queued on the source of
    // the queue's voice.
    queue->alBuffer = kAudioNoBuffer;
    queue->channels = 1;
    queue->length = 0.0f;
    queue->sampleRate = std::clamp(rate, kAudioMinRate, kAudioMaxRate);
    queue->queueFormat = format;
    queue->queueChannels = channels;
    queue->reuseVoice = true;
    g_Audio.queues[slot] = std::move(queue);
    int id = kAudioQueueBase + (int)slot;
    DebugConsole->Output("create queue %d\n", id);
    return id;
}

int Audio_QueueSound(int queueId, int buffer, int offset, int length)
{
    if (!Audio_EngineOn()) return -1;
    CAudioSound* queue = Slot(g_Audio.queues, queueId, kAudioQueueBase);
    if (queue == nullptr) {
        WarningConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Each piece becomes its own buffer sound made with the queue's format, rate and channel
    // setting. A failure there gives -1, which the check below rejects.
    int piece = Audio_CreateBufferSound(buffer, queue->queueFormat, queue->sampleRate, offset, length,
                                        queue->queueChannels);
    CAudioSound* sound = Audio_GetSound(piece);
    if (piece < kAudioBufferSoundBase || sound == nullptr) {
        WarningConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", piece);
        return -1;
    }
    // The queue's voice is the voice that carries its id; one taken by another
    // sound since is no longer the queue's.
    CAudioVoice* voice = QueueVoice(queueId);
    if (voice == nullptr) {
        voice = Audio_AllocVoice(queueId, kQueuePriority);
        if (voice == nullptr) {
            // No voice to be had: nothing is queued.
            Audio_FreeBufferSound(piece);
            return -1;
        }
        Audio_TakeVoice(voice, queueId, queue, 0, kQueuePriority);
        Audio_SetPlainSource(voice, queue);
    }
    // When there is no context the piece has alBuffer 0. Nothing is put on the source, but the
    // voice's instance id is still returned.
    u32 source = Audio_VoiceSource(voice);
    if (sound->alBuffer > 0) {
        // This call clears any pending OpenAL error, so the next check reports only the queueing
        // call.
        alGetError();
        ALuint al = (ALuint)sound->alBuffer;
        alSourceQueueBuffers(source, 1, &al);
        if (alGetError() != AL_NO_ERROR)
            WarningConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        alSourcei(source, AL_LOOPING, AL_FALSE);
    }
    if (HasContext() && alGetError() != AL_NO_ERROR)
        WarningConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    // While the voice lives, every piece queued on it returns the same instance id.
    return voice->instanceId;
}

void Audio_UpdatePlayQueue(CAudioVoice* voice, int queueId, bool final)
{
    // Only a queue's voice has buffers of buffer sounds queued.
    if (voice == nullptr || !Audio_IsQueueId(queueId) || !HasContext()) return;
    u32 source = Audio_VoiceSource(voice);
    // The count starts at -1 and is set back to -1 on an OpenAL error, so in both cases the loop
    // below does not run.
    ALint processed = -1;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (alGetError() != AL_NO_ERROR) processed = -1;
    // Each processed buffer is unqueued one at a time. It is matched to its buffer sound by OpenAL
    // name, and freeing that sound releases the game buffer and deletes the OpenAL buffer. When no
    // sound matches, the event carries buffer -1.
    for (ALint i = 0; i < processed; ++i) {
        ALuint al = 0;
        alSourceUnqueueBuffers(source, 1, &al);
        int gameBuffer = -1;
        for (size_t slot = 0; slot < g_Audio.bufferSounds.size(); ++slot) {
            CAudioSound* s = g_Audio.bufferSounds[slot].get();
            if (s == nullptr || al == 0 || s->alBuffer != (s64)al) continue;
            gameBuffer = s->sourceBuffer;
            // This stops only voices whose id is the buffer sound's id, not the queue voice that
            // is running this loop.
            Audio_FreeBufferSound(kAudioBufferSoundBase + (int)slot);
            break;
        }
        // The event is raised only while the voice still carries a queue id, once for each
        // unqueued buffer.
        if (Audio_IsQueueId(voice->soundId)) RaisePlaybackEvent(queueId, gameBuffer, final);
    }
}

bool Audio_FreePlayQueue(int id)
{
    CAudioSound* queue = Slot(g_Audio.queues, id, kAudioQueueBase);
    if (queue == nullptr) return false;
    if (CAudioVoice* voice = QueueVoice(id)) {
        // Stopped, every queued buffer counts as played.
        u32 source = Audio_VoiceSource(voice);
        // Playing and then stopping leaves the queued buffers counted as processed.
        // Audio_UpdatePlayQueue can then unqueue and free each piece and raise its event with
        // queue_shutdown set to 1.
        alSourcePlay(source);
        alSourceStop(source);
        Audio_UpdatePlayQueue(voice, id, true);
        Audio_StopVoice(voice, true);
    }
    DeleteRecord(g_Audio.queues, (size_t)(id - kAudioQueueBase));
    return true;
}

// ---- Streams ----------------------------------------------------------------------------------

int Audio_CreateStream(const char* fileName)
{
    // A null name is searched for as an empty name.
    if (fileName == nullptr) fileName = "";
    char path[kLoadSavePathMax];
    // The save area is checked first, so a save file hides a bundle file that has the same name.
    if (LoadSave_SaveFileExists(fileName)) {
        LoadSave_SaveFileName(path, (int)sizeof path, fileName);
    } else if (LoadSave_BundleFileExists(fileName)) {
        LoadSave_BundleFileName(path, (int)sizeof path, fileName);
    } else {
        WarningConsole->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    size_t slot = TakeSlot(g_Audio.streams, 1);
    auto stream = std::make_unique<CAudioSound>();
    stream->alBuffer = kAudioNoBuffer;
    stream->channels = 1;
    stream->length = 0.0f;
    stream->streamed = true;
    stream->compressed = true;
    // Both fields hold the resolved path, not the name the caller passed in.
    stream->fileName = path;
    stream->filePath = path;
    g_Audio.streams[slot] = std::move(stream);
    int id = kAudioStreamBase + (int)slot;
    DebugConsole->Output("create stream %d\n", id);
    return id;
}

int Audio_DestroyStream(int id)
{
    // Ids from kAudioStreamBase up to kAudioInstanceBase are streams. An id outside that range
    // logs a warning, but an id inside it with an empty slot just returns -1.
    if (id < kAudioStreamBase || id >= kAudioInstanceBase) {
        WarningConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    CAudioSound* stream = Slot(g_Audio.streams, id, kAudioStreamBase);
    if (stream == nullptr) return -1;
    // No sync group may keep decoding it.
    OggSync_Forget(stream);
    // Voices still carrying the stream id are stopped before its record is deleted.
    for (auto& v : g_Audio.voices)
        if (v->soundId == id) Audio_StopVoice(v.get(), true);
    DeleteRecord(g_Audio.streams, (size_t)(id - kAudioStreamBase));
    return 1;
}
