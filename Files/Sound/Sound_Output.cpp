/*
 * Sends the run's sound to one of three outputs, all kept in the single state record s_out: the
 * default OpenAL device, the OpenAL Soft loopback device rendered in step with the frames, or no
 * context at all. WavRecording writes the mix, or silence, to a WAV file. SoundOutput_RecordTo has
 * to run before SoundOutput_Open for the loopback device to be chosen. SoundOutput_LookAhead may
 * find the default device early, and SoundOutput_Open then uses that result. After each frame,
 * SoundOutput_EndFrame advances the frame clock and renders pieces through the mix hook into the
 * recording. SoundOutput_Reset, also registered to run at exit, releases everything except the two
 * hooks.
 */
#include "Sound/Sound_Output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/Console.h"
#include "Base/OutputFile.h"
#include "Base/Types.h"
#include "host/HostAudioSession.h"
#include "host/HostLog.h"
#include "host/HostMusicPlayer.h"
#include "host/HostSoundServer.h"

namespace {

// 2 channels × 16 bits / 8 = 4 bytes per sample frame.
constexpr int kBytesPerFrame = kSoundOutputChannels * kSoundOutputBits / 8;
// The RIFF header (12 bytes), the 16-byte fmt body with its 8-byte chunk header, and the data
// chunk header (8 bytes).
constexpr int kWavHeaderBytes = 44;
// A RIFF file cannot be larger than 4 GB: the recording stops short of it.
constexpr u64 kWavMaxData = 0xFFFFFFFFull - kWavHeaderBytes - 8;
// The largest piece rendered in one call; it also sets the size of the render buffer and of the
// silence block.
constexpr int kRenderChunkFrames = 4096;

// A 16-bit stereo PCM WAV file whose header is rewritten after every append.
class WavRecording {
public:
    // Any earlier file is closed first, so each Open starts a new, empty recording. A header with
    // zero data bytes is written at once, so the file is a valid WAV from the start.
    bool Open(const char* path, std::string* error)
    {
        Close();
        std::string why;
        m_File = OutputFile_Open(path, &why);
        if (m_File == nullptr) {
            *error = std::string("cannot create ") + path + ": " + why;
            return false;
        }
        m_Path = path;
        m_DataBytes = 0;
        m_Full = false;
        if (!WriteHeader()) {
            *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
            Close();
            return false;
        }
        return true;
    }

    bool IsOpen() const { return m_File != nullptr; }
    u64 Frames() const { return m_DataBytes / kBytesPerFrame; }

    // Appends frames of interleaved samples (null: silence).
    void Append(const s16* samples, int frames)
    {
        // m_Full latches: once set, every later append is dropped, even a small one, until Open
        // runs again.
        if (m_File == nullptr || m_Full || frames <= 0) return;
        u64 bytes = (u64)frames * kBytesPerFrame;
        // kWavMaxData is 4294967243 bytes: at 4 bytes per frame, about 1073741810 frames, or
        // roughly six and three-quarter hours at 44100 Hz.
        if (m_DataBytes + bytes > kWavMaxData) {
            WarningConsole->Output("Audio recording %s is full (4 GB); later frames are not recorded\n",
                                   m_Path.c_str());
            m_Full = true;
            return;
        }
        // WriteHeader leaves the position just after the header, so the data has to be placed at
        // the end.
        std::fseek(m_File, 0, SEEK_END);
        if (samples != nullptr) {
            std::fwrite(samples, 1, (size_t)bytes, m_File);
        } else {
            static const s16 zeros[kRenderChunkFrames * kSoundOutputChannels] = {};
            for (u64 left = bytes; left > 0;) {
                // sizeof zeros is 4096 × 2 × 2 = 16384 bytes, so a long silence is written in
                // blocks of at most that size.
                size_t n = left < sizeof zeros ? (size_t)left : sizeof zeros;
                std::fwrite(zeros, 1, n, m_File);
                left -= n;
            }
        }
        m_DataBytes += bytes;
        // The header is rewritten after each append, so its sizes match the data on disk however
        // the run ends.
        WriteHeader();
    }

    void Close()
    {
        if (m_File != nullptr) std::fclose(m_File);
        m_File = nullptr;
    }

private:
    // Little-endian, as RIFF requires.
    static void Put16(u8* p, u32 v)
    {
        p[0] = (u8)v;
        p[1] = (u8)(v >> 8);
    }
    static void Put32(u8* p, u32 v)
    {
        Put16(p, v);
        Put16(p + 2, v >> 16);
    }

    bool WriteHeader()
    {
        u8 h[kWavHeaderBytes];
        std::memcpy(h, "RIFF", 4);
        // The RIFF size is the file size minus its first 8 bytes, that is, the data bytes plus 36.
        Put32(h + 4, (u32)(m_DataBytes + kWavHeaderBytes - 8));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, 16);
        Put16(h + 20, 1);  // PCM
        Put16(h + 22, kSoundOutputChannels);
        Put32(h + 24, kSoundOutputRate);
        // The byte rate is 44100 × 4 = 176400; the block align on the next line is 4.
        Put32(h + 28, kSoundOutputRate * kBytesPerFrame);
        Put16(h + 32, kBytesPerFrame);
        Put16(h + 34, kSoundOutputBits);
        std::memcpy(h + 36, "data", 4);
        Put32(h + 40, (u32)m_DataBytes);
        std::fseek(m_File, 0, SEEK_SET);
        // The file is flushed even when the write failed; the result is true only when both
        // succeed.
        bool ok = std::fwrite(h, 1, sizeof h, m_File) == sizeof h;
        return std::fflush(m_File) == 0 && ok;
    }

    std::FILE* m_File = nullptr;
    std::string m_Path;
    u64 m_DataBytes = 0;
    bool m_Full = false;
};

// Only OpenLoopback and OpenDefault set kind, and only Reset clears it.
struct OutputState {
    SoundOutputKind kind = SoundOutputKind::None;
    bool opened = false;  // SoundOutput_Open ran
    bool putOff = false;  // the discarded loopback device waits for its first use
    // The default device looked for before SoundOutput_Open (null: none
    // found), and what the sound libraries said meanwhile.
    bool lookedAhead = false;
    ALCdevice* aheadDevice = nullptr;
    std::vector<std::string> aheadLines;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool alut = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    WavRecording recording;
    // The frame clock: sample frames owed, in units of 1 / framesPerSecond.
    long long owed = 0;
    s16 chunk[kRenderChunkFrames * kSoundOutputChannels] = {};
    // The engine's, kept across resets.
    SoundOutputMixHook mixHook = nullptr;
    SoundOutputMixHook closeHook = nullptr;
};

OutputState s_out;

// Looks up the three ALC_SOFT_loopback entry points, checks the 16-bit stereo format, then makes
// the context. Any failure closes the device it opened and returns false with s_out untouched.
bool OpenLoopback()
{
    auto open = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    auto supported =
        (LPALCISRENDERFORMATSUPPORTEDSOFT)alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT");
    auto render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || open == nullptr || supported == nullptr ||
        render == nullptr) {
        WarningConsole->Output("The OpenAL library has no loopback device: no sound\n");
        return false;
    }
    ALCdevice* device = open(nullptr);
    if (device == nullptr) {
        WarningConsole->Output("The OpenAL loopback device did not open: no sound\n");
        return false;
    }
    if (!supported(device, kSoundOutputRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        WarningConsole->Output("The OpenAL loopback device cannot mix 16-bit stereo at %d Hz: no sound\n",
                               kSoundOutputRate);
        alcCloseDevice(device);
        return false;
    }
    // No limiter (its look-ahead would delay the output) and no HRTF: the
    // recording is the plain mix.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, kSoundOutputRate, ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context == nullptr) {
        WarningConsole->Output("No OpenAL context on the loopback device (ALC error %d): no sound\n",
                               alcGetError(device));
        alcCloseDevice(device);
        return false;
    }
    s_out.device = device;
    s_out.context = context;
    s_out.renderSamples = render;
    s_out.kind = SoundOutputKind::Loopback;
    return true;
}

// The device is closed when the process ends, however it ends.
void CloseAtExit()
{
    // A function-local static: the exit handler is registered only once per process, although both
    // Open and LookAhead call this.
    static bool registered = std::atexit(SoundOutput_Reset) == 0;
    (void)registered;
}

// The default device, or null; what the sound libraries say on standard
// error as they look for it (no sound card: nine lines of ALSA and OpenAL)
// into *lines.
ALCdevice* FindDefault(std::vector<std::string>* lines)
{
    ALCdevice* device = nullptr;
    *lines = HostLog_CaptureStandardError([&device] { device = alcOpenDevice(nullptr); });
    return device;
}

bool OpenDefault()
{
    // Uses the look-ahead result when there is one, else searches now. Either way the captured
    // lines are printed here, so the console shows them in the same place. The look-ahead fields
    // are cleared so they are used only once.
    ALCdevice* device = s_out.aheadDevice;
    std::vector<std::string> lines = std::move(s_out.aheadLines);
    if (!s_out.lookedAhead) device = FindDefault(&lines);
    s_out.lookedAhead = false;
    s_out.aheadDevice = nullptr;
    s_out.aheadLines.clear();
    // Their lines are engine lines.
    for (const std::string& line : lines) DebugConsole->Output("%s\n", line.c_str());
    if (device == nullptr) return false;
    // Null attributes: the device's own defaults, unlike the fixed format of the loopback device.
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr) {
        WarningConsole->Output("No OpenAL context on the sound device (ALC error %d)\n", alcGetError(device));
        alcCloseDevice(device);
        return false;
    }
    s_out.device = device;
    s_out.context = context;
    s_out.kind = SoundOutputKind::Device;
    return true;
}

void MakeCurrent()
{
    alcMakeContextCurrent(s_out.context);
    // ALUT is set up on the context already current, without making its own. On failure alut stays
    // false, so Reset skips alutExit.
    s_out.alut = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
    if (!s_out.alut) WarningConsole->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
}

}  // namespace

bool SoundOutput_RecordTo(const char* path, std::string* error)
{
    return s_out.recording.Open(path, error);
}

bool SoundOutput_Open()
{
    // A later call does not reopen: it is true when there is a context, or when the discarded
    // loopback device is still put off.
    if (s_out.opened) return s_out.context != nullptr || s_out.putOff;
    s_out.opened = true;
    CloseAtExit();
    bool ok;
    // When recording, only the loopback device is tried; if it fails, the default device is not
    // tried.
    if (s_out.recording.IsOpen()) {
        ok = OpenLoopback();
    } else {
        ok = OpenDefault();
        if (!ok) {
            WarningConsole->Output("No sound output device: sound is mixed in step with the frames and not heard\n");
            // Nothing is heard or recorded until a sound needs the context.
            s_out.putOff = true;
            // True with no context yet: SoundOutput_Ready makes the discarded loopback device
            // later.
            return true;
        }
    }
    // Reached false only when the loopback device failed for a recording.
    if (!ok) return false;
    MakeCurrent();
    return true;
}

void SoundOutput_LookAhead()
{
    if (s_out.opened || s_out.lookedAhead || s_out.recording.IsOpen() || HostAudioSession_IsOtherAudioPlaying())
        return;
    CloseAtExit();
    // No other thread runs yet: the search may leave out a sound server that
    // cannot answer.
    HostSoundServer_Search([] { s_out.aheadDevice = FindDefault(&s_out.aheadLines); });
    s_out.lookedAhead = true;
}

bool SoundOutput_Ready()
{
    // putOff is cleared before the attempt, so a failing loopback device is tried only once; kind
    // then stays None.
    if (s_out.putOff) {
        s_out.putOff = false;
        if (OpenLoopback()) MakeCurrent();
    }
    return s_out.context != nullptr;
}

SoundOutputKind SoundOutput_Kind()
{
    return s_out.kind;
}

void SoundOutput_EndFrame(int framesPerSecond)
{
    // The clock adds 44100 per frame and renders the whole frames owed. At 29 fps the first frame
    // renders 1520 with 20 left over, and the next renders 44120 / 29 = 1521 with 11 left over.
    if (s_out.kind == SoundOutputKind::Device) return;
    if (s_out.kind == SoundOutputKind::None && !s_out.recording.IsOpen()) return;
    // The clamp keeps the division below from dividing by zero.
    if (framesPerSecond < 1) framesPerSecond = 1;
    s_out.owed += kSoundOutputRate;
    long long frames = s_out.owed / framesPerSecond;
    s_out.owed -= frames * framesPerSecond;

    if (s_out.kind == SoundOutputKind::None) {
        // With no context the recording still gets silence, so its length keeps pace with game
        // time.
        s_out.recording.Append(nullptr, (int)frames);
        return;
    }
    HostMusicPlayer_Update();
    while (frames > 0) {
        int n = frames < kRenderChunkFrames ? (int)frames : kRenderChunkFrames;
        // The hook runs before each piece and once more after the last, per the header's contract.
        if (s_out.mixHook != nullptr) s_out.mixHook();
        s_out.renderSamples(s_out.device, s_out.chunk, n);
        s_out.recording.Append(s_out.chunk, n);
        frames -= n;
    }
    if (s_out.mixHook != nullptr) s_out.mixHook();
}

void SoundOutput_SetMixHook(SoundOutputMixHook hook)
{
    s_out.mixHook = hook;
}

void SoundOutput_SetCloseHook(SoundOutputMixHook hook)
{
    s_out.closeHook = hook;
}

long long SoundOutput_RecordedFrames()
{
    return (long long)s_out.recording.Frames();
}

void SoundOutput_Reset()
{
    // The close hook runs first, while the context still exists. The context is made non-current
    // before it is destroyed, and a looked-ahead device that Open never took is closed too.
    if (s_out.closeHook != nullptr) s_out.closeHook();
    HostMusicPlayer_ReleaseAll();
    if (s_out.alut) alutExit();
    if (s_out.context != nullptr) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_out.context);
    }
    if (s_out.device != nullptr) alcCloseDevice(s_out.device);
    if (s_out.aheadDevice != nullptr) alcCloseDevice(s_out.aheadDevice);
    s_out.recording.Close();
    s_out.kind = SoundOutputKind::None;
    s_out.opened = false;
    s_out.putOff = false;
    s_out.lookedAhead = false;
    s_out.aheadDevice = nullptr;
    s_out.aheadLines.clear();
    s_out.device = nullptr;
    s_out.context = nullptr;
    s_out.alut = false;
    s_out.renderSamples = nullptr;
    s_out.owed = 0;
}
