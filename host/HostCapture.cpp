/*
 * Puts OpenAL capture devices and a simulated WAV-fed input behind one device handle. When a WAV
 * path is chosen, by a test through HostCapture_SimulateFile or else by TW_CAPTURE_WAV,
 * DeviceNames lists only the simulated name and Open decodes the whole file at once into mono
 * samples at the requested rate. Otherwise calls go to OpenAL, and what the library prints on
 * standard error goes to the debug console. Every function branches on whether the handle holds an
 * OpenAL device. For the simulated input, each Available call while started advances a virtual
 * clock by one thirtieth of a second, and Read consumes that waiting count, looping through the
 * samples.
 */
#include "host/HostCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Base/InputFile.h"
#include "host/HostLog.h"

namespace {

// Each Available call on a started simulated input counts as one tick of this rate, adding rate/30
// samples.
constexpr int kSimulatedFramesPerSecond = 30;

struct CaptureState {
    bool testChosen = false;
    std::string testPath;
} g_capture;

// The simulated input's file, or empty for the real devices.
std::string SimulatedPath()
{
    // A test's choice, even an empty path, takes precedence over the environment variable.
    if (g_capture.testChosen) return g_capture.testPath;
    const char* env = std::getenv("TW_CAPTURE_WAV");
    return env != nullptr ? env : "";
}

// Reads n bytes as a little-endian unsigned value, most significant byte first in the loop: bytes
// 0x80 0x3E give 0x3E80, which is 16000.
u32 Le(const u8* p, int n)
{
    u32 v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The 16-bit PCM samples of a WAV file, channels averaged, resampled to rate
// (nearest sample). Empty when the file is not such a file.
std::vector<s16> ReadWav(const std::string& path, int rate)
{
    std::string bytes;
    InputFileResult read;
    if (!InputFile_Read(path.c_str(), kHostCaptureMaxFile, &bytes, &read)) {
        WarningConsole->Output("The simulated capture input %s cannot be read: %s\n", path.c_str(), read.Why().c_str());
        return {};
    }
    std::vector<u8> b(bytes.begin(), bytes.end());
    bytes.clear();
    // The 12-byte RIFF header must be present; chunks start right after it.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return {};
    int channels = 0, fileRate = 0, bits = 0, format = 0;
    const u8* data = nullptr;
    size_t dataBytes = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        u32 size = Le(&b[at + 4], 4);
        size_t body = at + 8;
        // A chunk whose declared size runs past the file is clamped to the bytes present, so a
        // cut-short data chunk still yields its whole frames.
        size_t have = std::min<size_t>(size, b.size() - body);
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && have >= 16) {
            format = (int)Le(&b[body], 2);
            channels = (int)Le(&b[body + 2], 2);
            fileRate = (int)Le(&b[body + 4], 4);
            // Bits per sample sits at offset 14 of the fmt body; byte rate and block alignment, at
            // offsets 8 to 13, are not read.
            bits = (int)Le(&b[body + 14], 2);
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            data = &b[body];
            dataBytes = have;
        }
        // Chunk bodies are padded to an even length; a size reaching past the file moves the
        // cursor beyond it and ends the walk.
        at = body + size + (size & 1);
    }
    if (format != 1 || bits != 16 || channels < 1 || fileRate < 1 || data == nullptr || rate < 1) return {};
    // Only whole frames count: 2 channels and 10 data bytes give 2 frames, and the trailing 2
    // bytes are dropped.
    size_t frames = dataBytes / (2 * (size_t)channels);
    std::vector<s16> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        // The s16 cast sign-extends each 16-bit sample before summing.
        for (int c = 0; c < channels; ++c) sum += (s16)Le(data + 2 * (f * channels + c), 2);
        mono[f] = (s16)(sum / channels);
    }
    // Nearest-sample resampling: 44100 frames at 44100 Hz asked at 16000 give 16000 frames, and
    // output i takes mono[i*44100/16000] rounded down. A result of zero frames makes Open fail.
    size_t outFrames = (size_t)((double)frames * rate / fileRate);
    std::vector<s16> out(outFrames);
    for (size_t i = 0; i < outFrames; ++i) out[i] = mono[std::min(frames - 1, (size_t)((double)i * fileRate / rate))];
    return out;
}

}  // namespace

// One handle for both kinds: a non-null al marks a real device, and the remaining fields serve
// only the simulated input.
struct HostCaptureDevice {
    ALCdevice* al = nullptr;  // a real device
    // The simulated input.
    std::vector<s16> samples;
    size_t position = 0;
    int rate = 0;
    int capacity = 0;
    // Samples captured by the virtual clock but not yet read, never above capacity.
    int waiting = 0;
    int owed = 0;  // rate units not yet a whole sample
    bool started = false;
};

std::vector<std::string> HostCapture_DeviceNames()
{
    // While a simulated input is chosen, OpenAL is not asked for its devices.
    if (!SimulatedPath().empty()) return {kHostSimulatedCaptureName};
    std::vector<std::string> names;
    const ALCchar* list = nullptr;
    auto find = [&list] { list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); };
    // The query runs inside HostLog_CaptureStandardError, and each line it hands back is echoed to
    // the debug console.
    for (const std::string& line : HostLog_CaptureStandardError(find)) DebugConsole->Output("%s\n", line.c_str());
    // OpenAL's list is a run of null-terminated names ended by an empty one.
    while (list != nullptr && *list != '\0') {
        names.emplace_back(list);
        list += std::strlen(list) + 1;
    }
    return names;
}

HostCaptureDevice* HostCapture_Open(const char* name, int rate, int bufferSamples)
{
    std::string simulated = SimulatedPath();
    if (!simulated.empty()) {
        // Only the simulated name opens while simulating; a null name, the default device for
        // OpenAL, is refused here.
        if (name == nullptr || std::strcmp(name, kHostSimulatedCaptureName) != 0) return nullptr;
        std::vector<s16> samples = ReadWav(simulated, rate);
        // An unreadable or unsuitable file, or one that resamples to nothing, yields no device.
        if (samples.empty()) return nullptr;
        auto* d = new HostCaptureDevice;
        d->samples = std::move(samples);
        d->rate = rate;
        d->capacity = bufferSamples;
        return d;
    }
    // The libraries' own complaints (no sound card) are engine lines.
    ALCdevice* al = nullptr;
    auto open = [&] { al = alcCaptureOpenDevice(name, (ALCuint)rate, AL_FORMAT_MONO16, bufferSamples); };
    for (const std::string& line : HostLog_CaptureStandardError(open)) DebugConsole->Output("%s\n", line.c_str());
    if (al == nullptr) return nullptr;
    auto* d = new HostCaptureDevice;
    d->al = al;
    return d;
}

void HostCapture_Start(HostCaptureDevice* d)
{
    if (d->al != nullptr) alcCaptureStart(d->al);
    // The started flag drives only the simulated clock; Stop freezes it and keeps what is waiting.
    d->started = true;
}

void HostCapture_Stop(HostCaptureDevice* d)
{
    if (d->al != nullptr) alcCaptureStop(d->al);
    d->started = false;
}

void HostCapture_Close(HostCaptureDevice* d)
{
    // A null handle is accepted and ignored.
    if (d == nullptr) return;
    if (d->al != nullptr) alcCaptureCloseDevice(d->al);
    delete d;
}

int HostCapture_Available(HostCaptureDevice* d)
{
    if (d->al != nullptr) {
        ALCint n = -1;
        alcGetIntegerv(d->al, ALC_CAPTURE_SAMPLES, 1, &n);
        // Any OpenAL error after the query answers -1 rather than the count.
        return alcGetError(d->al) == ALC_NO_ERROR ? n : -1;
    }
    if (d->started) {
        // Remainders carry over: at 16000 Hz the first call gives 533 with 10 owed, the second 533
        // with 20 owed, the third 16020/30 = 534 with nothing owed.
        d->owed += d->rate;
        int n = d->owed / kSimulatedFramesPerSecond;
        d->owed -= n * kSimulatedFramesPerSecond;
        // Samples past capacity are dropped from the count; position is not moved by the cap.
        d->waiting = std::min(d->waiting + n, d->capacity);
    }
    return d->waiting;
}

void HostCapture_Read(HostCaptureDevice* d, s16* out, int count)
{
    if (d->al != nullptr) {
        alcCaptureSamples(d->al, out, count);
        return;
    }
    // Reads never exceed what the clock has produced.
    count = std::min(count, d->waiting);
    for (int i = 0; i < count; ++i) {
        out[i] = d->samples[d->position];
        // Wraps to the file's start; samples is never empty because Open refuses an empty decode.
        d->position = (d->position + 1) % d->samples.size();
    }
    d->waiting -= count;
}

bool HostCapture_CheckSimulated(std::string* error)
{
    std::string path = SimulatedPath();
    // With no simulated input chosen there is nothing to check.
    if (path.empty()) return true;
    InputFileResult check = InputFile_Check(path.c_str(), kHostCaptureMaxFile);
    if (check.Ok()) return true;
    *error = path + ": " + check.Why();
    return false;
}

void HostCapture_SimulateFile(const char* path)
{
    // A null path clears the test's choice, so TW_CAPTURE_WAV decides again.
    g_capture.testChosen = path != nullptr;
    g_capture.testPath = path != nullptr ? path : "";
}
