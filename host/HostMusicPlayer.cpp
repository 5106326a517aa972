/*
 * Streams an MP3 file through an OpenAL source. The mpg123 library, opened at the first create,
 * decodes signed 16-bit audio into four buffers of 8192 frames that take turns on the source. The
 * queued deque records which slots are on the source, oldest first, and bufferStart records the
 * file frame each slot begins at; the current time is read back from these. HostMusicPlayer_Update
 * must run regularly. For each playing player it unqueues played buffers, refills free slots and
 * restarts a starved source. Once the last pass has been heard, it stops the player and rewinds
 * it.
 */
#include "host/HostMusicPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "host/HostLibrary.h"

namespace {

// libmpg123 is opened at the first music file played.
#define MPG123_FUNCTIONS(X)                                                                                    \
    X(mpg123_new) X(mpg123_delete) X(mpg123_param) X(mpg123_open) X(mpg123_getformat) X(mpg123_format_none) \
        X(mpg123_format) X(mpg123_read) X(mpg123_seek) X(mpg123_tell) X(mpg123_length) X(mpg123_strerror)  \
            X(mpg123_plain_strerror)
HOST_LIBRARY(Mpg123Api, MPG123_FUNCTIONS, "libmpg123.so.0")
Mpg123Api s_mpg123;

// At 44100 Hz one buffer holds about 0.19 s, so four of them keep about 0.74 s queued ahead.
constexpr int kBufferCount = 4;
constexpr int kBufferFrames = 8192;

}  // namespace

struct HostMusicPlayer {
    mpg123_handle* decoder = nullptr;
    long rate = 0;
    int channels = 0;
    ALenum format = 0;
    ALuint source = 0;
    ALuint buffers[kBufferCount] = {};
    off_t bufferStart[kBufferCount] = {};  // file frame each buffer's data starts at
    std::deque<int> queued;                 // buffer slots on the source, oldest first
    // loops is the number of extra passes (-1 endless), so 0 plays once and 2 plays three times.
    // loopsLeft counts down at each restart and is reset to loops by the end of play, a seek and
    // SetNumberOfLoops.
    int loops = 0;
    int loopsLeft = 0;
    bool playing = false;
    bool decoderDone = false;  // the last pass is decoded
    float volume = 1.0f;
    std::vector<short> pcm;
};

namespace {

std::vector<HostMusicPlayer*> s_players;

void Describe(char* error, int size, const char* format, const char* path, const char* reason)
{
    if (error != nullptr && size > 0) std::snprintf(error, (size_t)size, format, path, reason);
}

// Decodes up to one buffer of frames into p->pcm; the frame count, 0 when
// the last pass has ended.
int Decode(HostMusicPlayer* p, off_t* start)
{
    // want is in bytes: 8192 frames × 2 channels × 2 bytes = 32768 for stereo.
    size_t want = (size_t)kBufferFrames * (size_t)p->channels * sizeof(short);
    size_t have = 0;
    bool restarted = false;  // a new pass began inside this buffer
    *start = s_mpg123.mpg123_tell(p->decoder);
    unsigned char* bytes = (unsigned char*)p->pcm.data();
    while (have < want && !p->decoderDone) {
        size_t done = 0;
        int rc = s_mpg123.mpg123_read(p->decoder, bytes + have, want - have, &done);
        have += done;
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) continue;
        if (rc == MPG123_DONE && p->loopsLeft != 0 && !(restarted && done == 0 && have == 0)) {
            // Another pass; a file that decodes to nothing ends instead of
            // looping for ever.
            if (s_mpg123.mpg123_seek(p->decoder, 0, SEEK_SET) < 0) {
                p->decoderDone = true;
                break;
            }
            if (p->loopsLeft > 0) --p->loopsLeft;
            // A restart before any bytes have been read starts this buffer at frame 0 of the new
            // pass; after a partial read the buffer keeps the earlier pass's start.
            if (have == 0) *start = 0;
            restarted = true;
            continue;
        }
        // Any other result, or the end with no passes left, finishes decoding; the bytes already
        // read are still returned.
        p->decoderDone = true;
    }
    // Bytes back to frames: 32768 bytes of stereo are 8192 frames, and a short last read gives
    // fewer.
    return (int)(have / ((size_t)p->channels * sizeof(short)));
}

// Fills and queues every buffer slot that is not on the source.
void Fill(HostMusicPlayer* p)
{
    for (int slot = 0; slot < kBufferCount && !p->decoderDone; ++slot) {
        // A slot is free when it is not in queued. Free slots are filled in index order, and
        // filling stops at the first empty decode, so no empty buffer is queued.
        if (std::find(p->queued.begin(), p->queued.end(), slot) != p->queued.end()) continue;
        off_t start = 0;
        int frames = Decode(p, &start);
        if (frames == 0) break;
        alBufferData(p->buffers[slot], p->format, p->pcm.data(), frames * p->channels * (int)sizeof(short),
                     (ALsizei)p->rate);
        alSourceQueueBuffers(p->source, 1, &p->buffers[slot]);
        p->bufferStart[slot] = start;
        p->queued.push_back(slot);
    }
}

// Takes the buffers the source has played off it.
void Unqueue(HostMusicPlayer* p, bool all)
{
    ALint processed = 0;
    if (all) {
        // Stopping marks every queued buffer as processed, so all of them can be taken off;
        // otherwise only the ones OpenAL reports as played are removed. OpenAL unqueues oldest
        // first, which matches popping the front of queued.
        alSourceStop(p->source);
        processed = (ALint)p->queued.size();
    } else {
        alGetSourcei(p->source, AL_BUFFERS_PROCESSED, &processed);
    }
    for (ALint i = 0; i < processed && !p->queued.empty(); ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(p->source, 1, &buffer);
        p->queued.pop_front();
    }
}

void Seek(HostMusicPlayer* p, off_t frame)
{
    Unqueue(p, true);
    // A seek the decoder refuses falls back to the start. Clearing decoderDone lets the next Fill
    // decode again; nothing is queued here.
    if (s_mpg123.mpg123_seek(p->decoder, frame, SEEK_SET) < 0) s_mpg123.mpg123_seek(p->decoder, 0, SEEK_SET);
    p->decoderDone = false;
}

ALint SourceState(const HostMusicPlayer* p)
{
    ALint state = AL_STOPPED;
    alGetSourcei(p->source, AL_SOURCE_STATE, &state);
    return state;
}

void Service(HostMusicPlayer* p)
{
    if (!p->playing) return;
    // Played buffers come off first so their slots are free for Fill.
    Unqueue(p, false);
    Fill(p);
    if (SourceState(p) == AL_PLAYING) return;
    // A source that is not playing but has buffers was either never started or ran dry before a
    // refill, so it is played again.
    if (!p->queued.empty()) {
        alSourcePlay(p->source);  // started, or starved and fed again
        return;
    }
    // The last pass has been heard: stopped, back at the start.
    p->playing = false;
    p->loopsLeft = p->loops;
    Seek(p, 0);
}

}  // namespace

// Checks in order for a current OpenAL context, a regular file, the decoder library, a decoder,
// and MP3 audio with a positive rate and one or two channels. Each failure writes its message into
// error, when error is non-null and size is positive, and returns null.
HostMusicPlayer* HostMusicPlayer_Create(const char* path, char* error, int size)
{
    if (alcGetCurrentContext() == nullptr) {
        Describe(error, size, "The music file %s cannot be played: %s", path, "there is no sound device");
        return nullptr;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        Describe(error, size, "The music file %s could not be opened: %s", path, std::strerror(errno));
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        Describe(error, size, "The music file %s could not be opened: %s", path, "not a file");
        return nullptr;
    }
    if (!Mpg123Api_Load(s_mpg123)) {
        Describe(error, size, "The music file %s could not be opened: %s", path, "no MP3 decoder (libmpg123)");
        return nullptr;
    }
    int rc = MPG123_OK;
    mpg123_handle* decoder = s_mpg123.mpg123_new(nullptr, &rc);
    if (decoder == nullptr) {
        Describe(error, size, "The music file %s could not be opened: %s", path,
                 s_mpg123.mpg123_plain_strerror(rc));
        return nullptr;
    }
    s_mpg123.mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (s_mpg123.mpg123_open(decoder, path) != MPG123_OK ||
        s_mpg123.mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2)) {
        Describe(error, size, "The music file %s is not MP3 audio: %s", path, s_mpg123.mpg123_strerror(decoder));
        s_mpg123.mpg123_delete(decoder);
        return nullptr;
    }
    // Fixing the output to signed 16-bit at the file's own rate and channels keeps each read in
    // step with format and with the size of pcm.
    s_mpg123.mpg123_format_none(decoder);
    s_mpg123.mpg123_format(decoder, rate, channels, MPG123_ENC_SIGNED_16);

    HostMusicPlayer* p = new HostMusicPlayer;
    p->decoder = decoder;
    p->rate = rate;
    p->channels = channels;
    p->format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    p->pcm.resize((size_t)kBufferFrames * (size_t)channels);
    // Clears any earlier error so the check below sees only those of the source and buffer names.
    alGetError();
    alGenSources(1, &p->source);
    alGenBuffers(kBufferCount, p->buffers);
    if (alGetError() != AL_NO_ERROR) {
        Describe(error, size, "The music file %s cannot be played: %s", path, "no OpenAL source is free");
        // Release copes with this partly made player: it is not in s_players yet, and its names
        // are deleted only when non-zero.
        HostMusicPlayer_Release(p);
        return nullptr;
    }
    // Not placed in the scene: heard as it is.
    alSourcei(p->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(p->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(p->source, AL_GAIN, 1.0f);
    s_players.push_back(p);
    return p;
}

void HostMusicPlayer_Release(HostMusicPlayer* p)
{
    if (p == nullptr) return;
    s_players.erase(std::remove(s_players.begin(), s_players.end(), p), s_players.end());
    if (p->source != 0) {
        alSourceStop(p->source);
        // Setting AL_BUFFER to 0 on the stopped source detaches every buffer, so the buffers can
        // be deleted below.
        alSourcei(p->source, AL_BUFFER, 0);
        alDeleteSources(1, &p->source);
    }
    if (p->buffers[0] != 0) alDeleteBuffers(kBufferCount, p->buffers);
    s_mpg123.mpg123_delete(p->decoder);
    delete p;
}

void HostMusicPlayer_ReleaseAll()
{
    while (!s_players.empty()) HostMusicPlayer_Release(s_players.back());
}

void HostMusicPlayer_SetNumberOfLoops(HostMusicPlayer* p, int loops)
{
    if (p == nullptr) return;
    // Any negative count becomes -1, which Decode never decrements, so the file loops until it is
    // stopped.
    p->loops = loops < 0 ? -1 : loops;
    p->loopsLeft = p->loops;
}

void HostMusicPlayer_SetVolume(HostMusicPlayer* p, float volume)
{
    if (p == nullptr) return;
    p->volume = std::clamp(volume, 0.0f, 1.0f);
    // std::clamp lets NaN through, and NaN is the only value unequal to itself, so a NaN volume
    // becomes 0.
    if (!(p->volume == p->volume)) p->volume = 0.0f;
    alSourcef(p->source, AL_GAIN, p->volume);
}

float HostMusicPlayer_Volume(const HostMusicPlayer* p)
{
    return p != nullptr ? p->volume : 0.0f;
}

void HostMusicPlayer_SetCurrentTime(HostMusicPlayer* p, double seconds)
{
    if (p == nullptr) return;
    // The negated test also turns NaN into 0.
    if (!(seconds > 0.0)) seconds = 0.0;
    off_t length = s_mpg123.mpg123_length(p->decoder);
    // For example, 2.5 s at 44100 Hz is frame 110250. It is capped at the length when the decoder
    // gives a non-negative one.
    off_t frame = (off_t)(seconds * (double)p->rate);
    if (length >= 0 && frame > length) frame = length;
    bool wasPlaying = p->playing;
    Seek(p, frame);
    p->loopsLeft = p->loops;
    // Only a playing player is refilled and restarted; a stopped one just keeps its new position
    // for the next Play.
    if (wasPlaying) {
        Fill(p);
        alSourcePlay(p->source);
    }
}

double HostMusicPlayer_CurrentTime(const HostMusicPlayer* p)
{
    if (p == nullptr) return 0.0;
    off_t frame;
    // While buffers are queued, the frame is the oldest one's start plus the source's sample
    // offset; for example, 16384 + 1000 at 44100 Hz is about 0.394 s. With nothing queued, the
    // decoder's position is used.
    if (!p->queued.empty()) {
        ALint offset = 0;
        alGetSourcei(p->source, AL_SAMPLE_OFFSET, &offset);
        frame = p->bufferStart[p->queued.front()] + offset;
    } else {
        frame = s_mpg123.mpg123_tell(p->decoder);
    }
    return (double)frame / (double)p->rate;
}

bool HostMusicPlayer_Play(HostMusicPlayer* p)
{
    if (p == nullptr) return false;
    p->playing = true;
    // Fill finds nothing to queue only when the decoder is done, and then the player stays stopped
    // and reports failure. A player already playing is not restarted.
    Fill(p);
    if (p->queued.empty()) {
        p->playing = false;
        return false;
    }
    if (SourceState(p) != AL_PLAYING) alSourcePlay(p->source);
    return true;
}

void HostMusicPlayer_Pause(HostMusicPlayer* p)
{
    if (p == nullptr) return;
    p->playing = false;
    alSourcePause(p->source);
}

void HostMusicPlayer_Stop(HostMusicPlayer* p)
{
    if (p == nullptr) return;
    // Stop keeps the position: it reads the current time, rounds it to the nearest frame and seeks
    // there, dropping the queued audio, so the next Play resumes from that frame. loopsLeft is
    // left as it is.
    off_t frame = (off_t)(HostMusicPlayer_CurrentTime(p) * (double)p->rate + 0.5);
    p->playing = false;
    Seek(p, frame);
}

bool HostMusicPlayer_IsPlaying(const HostMusicPlayer* p)
{
    return p != nullptr && p->playing;
}

void HostMusicPlayer_Update()
{
    // Service changes only players whose playing flag is set, so paused and stopped players are
    // left alone.
    for (HostMusicPlayer* p : s_players) Service(p);
}
