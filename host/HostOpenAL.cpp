// OpenAL is opened at its first call rather than at start: the library and
// those it brings (sndio, ALSA) would cost every start their loading, and
// every symbol lookup after them (the GL driver's, the sound server's
// libraries') one more library to search. The program defines each OpenAL
// function it and ALUT call; each opens the library on first use and calls
// the library's own. Without the library (a log line says why) they do
// nothing and return zero: no device opens, and the sound output says so.
#include <AL/al.h>
#include <AL/alc.h>

#include "host/HostLibrary.h"

namespace {

// Each name here becomes a member of OpenAlApi, and each wrapper below calls the member of its own
// name. Adding an OpenAL function that the program or ALUT uses therefore means listing it here
// and defining its wrapper below.
#define OPENAL_FUNCTIONS(X)                                                                                         \
    X(alBufferData) X(alDeleteBuffers) X(alDeleteSources) X(alDistanceModel) X(alGenBuffers) X(alGenSources)        \
    X(alGetBufferi) X(alGetError) X(alGetInteger) X(alGetListener3f) X(alGetListenerf) X(alGetListenerfv)            \
    X(alGetSource3f) X(alGetSourcef) X(alGetSourcei) X(alIsBuffer) X(alListener3f) X(alListenerf) X(alListenerfv)   \
    X(alSource3f) X(alSourcePause) X(alSourcePlay) X(alSourceQueueBuffers) X(alSourceStop) X(alSourceStopv)         \
    X(alSourceUnqueueBuffers) X(alSourcef) X(alSourcei) X(alcCaptureCloseDevice) X(alcCaptureOpenDevice)            \
    X(alcCaptureSamples) X(alcCaptureStart) X(alcCaptureStop) X(alcCloseDevice) X(alcCreateContext)                 \
    X(alcDestroyContext) X(alcGetContextsDevice) X(alcGetCurrentContext) X(alcGetError) X(alcGetIntegerv)           \
    X(alcGetProcAddress) X(alcGetString) X(alcIsExtensionPresent) X(alcMakeContextCurrent) X(alcOpenDevice)
// Declares OpenAlApi, with one member per listed function, and OpenAlApi_Load, which resolves them
// from libopenal.so.1; Loaded and the wrappers rely on both.
HOST_LIBRARY(OpenAlApi, OPENAL_FUNCTIONS, "libopenal.so.1")

OpenAlApi s_al;

// Stream and capture threads call too; the first call of all opens it.
bool Loaded()
{
    // A function-local static is initialised exactly once, even when the stream, capture and main
    // threads arrive together: the others wait for the first. Later calls only read the flag, and
    // a failed load is never retried while the process lives.
    static const bool loaded = OpenAlApi_Load(s_al);
    return loaded;
}

}  // namespace

// The library's function, or the zero of its result type when it is missing.
#define OPENAL_CALL(f, ...) return Loaded() ? s_al.f(__VA_ARGS__) : decltype(s_al.f(__VA_ARGS__))()

// For void functions the macro returns a conditional whose two branches are both void, the call or
// decltype's void(). C++ allows this, so one macro serves functions with and without a result.
void AL_APIENTRY alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq)
{
    OPENAL_CALL(alBufferData, buffer, format, data, size, freq);
}
void AL_APIENTRY alDeleteBuffers(ALsizei n, const ALuint* buffers) { OPENAL_CALL(alDeleteBuffers, n, buffers); }
void AL_APIENTRY alDeleteSources(ALsizei n, const ALuint* sources) { OPENAL_CALL(alDeleteSources, n, sources); }
void AL_APIENTRY alDistanceModel(ALenum model) { OPENAL_CALL(alDistanceModel, model); }
// Without the library nothing is written to buffers, so the caller's array keeps whatever it held
// before the call.
void AL_APIENTRY alGenBuffers(ALsizei n, ALuint* buffers) { OPENAL_CALL(alGenBuffers, n, buffers); }
// The same holds for source names.
void AL_APIENTRY alGenSources(ALsizei n, ALuint* sources) { OPENAL_CALL(alGenSources, n, sources); }
void AL_APIENTRY alGetBufferi(ALuint buffer, ALenum param, ALint* value)
{
    OPENAL_CALL(alGetBufferi, buffer, param, value);
}
// The zero a missing library yields here equals AL_NO_ERROR, so error checks after any wrapper
// pass as if the call had succeeded.
ALenum AL_APIENTRY alGetError(void) { OPENAL_CALL(alGetError); }
// Yields 0 for every parameter without the library.
ALint AL_APIENTRY alGetInteger(ALenum param) { OPENAL_CALL(alGetInteger, param); }
void AL_APIENTRY alGetListener3f(ALenum param, ALfloat* v1, ALfloat* v2, ALfloat* v3)
{
    OPENAL_CALL(alGetListener3f, param, v1, v2, v3);
}
void AL_APIENTRY alGetListenerf(ALenum param, ALfloat* value) { OPENAL_CALL(alGetListenerf, param, value); }
void AL_APIENTRY alGetListenerfv(ALenum param, ALfloat* values) { OPENAL_CALL(alGetListenerfv, param, values); }
void AL_APIENTRY alGetSource3f(ALuint source, ALenum param, ALfloat* v1, ALfloat* v2, ALfloat* v3)
{
    OPENAL_CALL(alGetSource3f, source, param, v1, v2, v3);
}
void AL_APIENTRY alGetSourcef(ALuint source, ALenum param, ALfloat* value)
{
    OPENAL_CALL(alGetSourcef, source, param, value);
}
// The getters write nothing without the library, so value keeps whatever the caller stored there.
void AL_APIENTRY alGetSourcei(ALuint source, ALenum param, ALint* value)
{
    OPENAL_CALL(alGetSourcei, source, param, value);
}
// AL_FALSE without the library.
ALboolean AL_APIENTRY alIsBuffer(ALuint buffer) { OPENAL_CALL(alIsBuffer, buffer); }
void AL_APIENTRY alListener3f(ALenum param, ALfloat v1, ALfloat v2, ALfloat v3)
{
    OPENAL_CALL(alListener3f, param, v1, v2, v3);
}
void AL_APIENTRY alListenerf(ALenum param, ALfloat value) { OPENAL_CALL(alListenerf, param, value); }
void AL_APIENTRY alListenerfv(ALenum param, const ALfloat* values) { OPENAL_CALL(alListenerfv, param, values); }
void AL_APIENTRY alSource3f(ALuint source, ALenum param, ALfloat v1, ALfloat v2, ALfloat v3)
{
    OPENAL_CALL(alSource3f, source, param, v1, v2, v3);
}
// Playback controls and the setters around them do nothing without the library.
void AL_APIENTRY alSourcePause(ALuint source) { OPENAL_CALL(alSourcePause, source); }
void AL_APIENTRY alSourcePlay(ALuint source) { OPENAL_CALL(alSourcePlay, source); }
void AL_APIENTRY alSourceQueueBuffers(ALuint source, ALsizei n, const ALuint* buffers)
{
    OPENAL_CALL(alSourceQueueBuffers, source, n, buffers);
}
void AL_APIENTRY alSourceStop(ALuint source) { OPENAL_CALL(alSourceStop, source); }
void AL_APIENTRY alSourceStopv(ALsizei n, const ALuint* sources) { OPENAL_CALL(alSourceStopv, n, sources); }
// Without the library no names are written into buffers, as with the getters.
void AL_APIENTRY alSourceUnqueueBuffers(ALuint source, ALsizei n, ALuint* buffers)
{
    OPENAL_CALL(alSourceUnqueueBuffers, source, n, buffers);
}
void AL_APIENTRY alSourcef(ALuint source, ALenum param, ALfloat value) { OPENAL_CALL(alSourcef, source, param, value); }
void AL_APIENTRY alSourcei(ALuint source, ALenum param, ALint value) { OPENAL_CALL(alSourcei, source, param, value); }

ALCboolean ALC_APIENTRY alcCaptureCloseDevice(ALCdevice* device) { OPENAL_CALL(alcCaptureCloseDevice, device); }
// Null without the library, so no capture device opens.
ALCdevice* ALC_APIENTRY alcCaptureOpenDevice(const ALCchar* name, ALCuint frequency, ALCenum format, ALCsizei size)
{
    OPENAL_CALL(alcCaptureOpenDevice, name, frequency, format, size);
}
void ALC_APIENTRY alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples)
{
    OPENAL_CALL(alcCaptureSamples, device, buffer, samples);
}
void ALC_APIENTRY alcCaptureStart(ALCdevice* device) { OPENAL_CALL(alcCaptureStart, device); }
void ALC_APIENTRY alcCaptureStop(ALCdevice* device) { OPENAL_CALL(alcCaptureStop, device); }
// ALC_FALSE without the library, as alcCaptureCloseDevice above is.
ALCboolean ALC_APIENTRY alcCloseDevice(ALCdevice* device) { OPENAL_CALL(alcCloseDevice, device); }
ALCcontext* ALC_APIENTRY alcCreateContext(ALCdevice* device, const ALCint* attributes)
{
    OPENAL_CALL(alcCreateContext, device, attributes);
}
void ALC_APIENTRY alcDestroyContext(ALCcontext* context) { OPENAL_CALL(alcDestroyContext, context); }
ALCdevice* ALC_APIENTRY alcGetContextsDevice(ALCcontext* context) { OPENAL_CALL(alcGetContextsDevice, context); }
// Null without the library, which callers see as no current context.
ALCcontext* ALC_APIENTRY alcGetCurrentContext(void) { OPENAL_CALL(alcGetCurrentContext); }
ALCenum ALC_APIENTRY alcGetError(ALCdevice* device) { OPENAL_CALL(alcGetError, device); }
void ALC_APIENTRY alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values)
{
    OPENAL_CALL(alcGetIntegerv, device, param, size, values);
}
// Functions found this way are the library's own and are called directly, outside these wrappers;
// without the library the result is null.
void* ALC_APIENTRY alcGetProcAddress(ALCdevice* device, const ALCchar* name)
{
    OPENAL_CALL(alcGetProcAddress, device, name);
}
// A null pointer without the library, not an empty string.
const ALCchar* ALC_APIENTRY alcGetString(ALCdevice* device, ALCenum param) { OPENAL_CALL(alcGetString, device, param); }
ALCboolean ALC_APIENTRY alcIsExtensionPresent(ALCdevice* device, const ALCchar* name)
{
    OPENAL_CALL(alcIsExtensionPresent, device, name);
}
// ALC_FALSE without the library.
ALCboolean ALC_APIENTRY alcMakeContextCurrent(ALCcontext* context) { OPENAL_CALL(alcMakeContextCurrent, context); }
// Null without the library; with no device there is no context, so later ALC calls receive null.
ALCdevice* ALC_APIENTRY alcOpenDevice(const ALCchar* name) { OPENAL_CALL(alcOpenDevice, name); }
