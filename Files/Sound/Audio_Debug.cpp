// The audio debug views drawn over the game by the debug overlay: one row
// per playing source of the pool, and one synchronised group.
#include <AL/al.h>

#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Stream.h"
#include "Sound/Sound_Backend.h"

namespace {

// Rows start 100 pixels down and are 14 pixels apart.
constexpr float kFirstRow = 100.0f;
constexpr float kLine = 14.0f;
constexpr float kLeft = 10.0f;
constexpr float kBoxWidth = 100.0f;
constexpr float kBoxStep = 105.0f;
constexpr float kBoxTextX = 40.0f;

// Colours are packed with alpha in the top byte and red in the lowest byte, as kRed and kBlue
// show.
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kBlack = 0xFF000000u;
constexpr u32 kRed = 0xFF0000FFu;
constexpr u32 kGreen = 0xFF00FF00u;
constexpr u32 kBlue = 0xFFFF0000u;
constexpr u32 kYellow = 0xFF00FFFFu;
constexpr u32 kMagenta = 0xFFFF00FFu;
constexpr u32 kSourceOutline = 0x0FF00000u;
// A channel whose sound gain is above this value is drawn green; a channel with no sound or a
// lower gain is drawn red.
constexpr float kAudible = 0.01f;

int Width(const char* text)
{
    return GR_Debug_TextWidth(text, (int)std::char_traits<char>::length(text));
}

ALint SourceInt(u32 source, ALenum what, ALint fallback)
{
    // v starts as the fallback, and that is what comes back when the query does not write it.
    ALint v = fallback;
    alGetSourcei(source, what, &v);
    return v;
}

ALint BufferInt(ALint buffer, ALenum what)
{
    ALint v = 0;
    // Buffer ids of 0 or below, which include the -1 fallback from AL_BUFFER, skip the query and
    // give 0.
    if (buffer > 0) alGetBufferi((ALuint)buffer, what, &v);
    return v;
}

// The queued buffers as boxes 105 apart from x, numbered, the first marked
// where the source plays.
void DrawQueue(float x, float y, int queued, float mark)
{
    for (int j = 0; j < queued; ++j) {
        float bx = x + kBoxStep * (float)j;
        GR_Draw_QuadColour(kWhite, bx, y, kBoxWidth, kLine);
        GR_DebugPrintf(kSourceOutline, kRed, "%d", bx + kBoxTextX, y, j);
        // mark is a pixel offset inside the first box, which is 100 wide. A negative mark draws no
        // marker.
        if (j == 0 && mark >= 0) GR_Draw_QuadColour(kRed, bx + mark, y, 1.0f, kLine);
    }
}

}  // namespace

void Audio_SetDebugView(bool on)
{
    GR_Debug_SetFlags(on ? (u32)DF_AudioSources : 0u);
}

void Audio_SetSyncGroupDebug(int group)
{
    // Group -1 clears the debug flags and is still passed on to SetSyncDebug.
    GR_Debug_SetFlags(group != -1 ? (u32)DF_AudioSync : 0u);
    COggAudio::SetSyncDebug(group);
}

void Audio_DrawSourceDebug()
{
    if (!Audio_EngineOn()) return;
    // Column widths come from runs of M: eight wide for source, buffer and offset, three wide for
    // the processed and queued counts, and five wide for gain.
    int w3 = Width("MMM"), w5 = Width("MMMMM"), w8 = Width("MMMMMMMM");
    float c0 = kLeft, c1 = c0 + w8, c2 = c1 + w8, c3 = c2 + w3, c4 = c3 + w3, c5 = c4 + w5, c6 = c5 + w8;
    float y = kFirstRow;
    for (u32 source : g_Audio.sources) {
        // Only sources in the playing state get a row, so rows stay packed with no gaps.
        if (SourceInt(source, AL_SOURCE_STATE, AL_STOPPED) != AL_PLAYING) continue;
        ALint queued = SourceInt(source, AL_BUFFERS_QUEUED, 0);
        ALint processed = SourceInt(source, AL_BUFFERS_PROCESSED, 0);
        ALint buffer = SourceInt(source, AL_BUFFER, -1);
        ALint offset = SourceInt(source, AL_SAMPLE_OFFSET, 0);
        ALfloat gain = 0;
        alGetSourcef(source, AL_GAIN, &gain);
        ALint size = BufferInt(buffer, AL_SIZE), bits = BufferInt(buffer, AL_BITS);
        ALint channels = BufferInt(buffer, AL_CHANNELS);
        GR_DebugPrintf(kSourceOutline, kWhite, "%d", c0, y, (int)source);
        GR_DebugPrintf(kSourceOutline, kWhite, "%d", c1, y, buffer);
        GR_DebugPrintf(kSourceOutline, kWhite, "%d", c2, y, processed);
        GR_DebugPrintf(kSourceOutline, kWhite, "%d", c3, y, queued);
        // Gain is shown as fixed point times 65536, so a gain of 1.0 prints 65536.
        GR_DebugPrintf(kSourceOutline, kWhite, "%d", c4, y, (int)(gain * 65536.0f));
        GR_DebugPrintf(kSourceOutline, kWhite, "%08x", c5, y, (unsigned)offset);
        // The marker is the played share of the buffer in percent. Example: 16-bit stereo, size
        // 40000 and sample offset 5000 give 5000*100*2*2/40000 = 50, so the marker sits 50 pixels
        // into the first box.
        float mark = size > 0 ? (float)((s64)offset * 100 * (bits / 8) * channels / size) : -1.0f;
        DrawQueue(c6, y, queued, mark);
        y += kLine;
    }
}

void Audio_DrawSyncDebug()
{
    if (!Audio_EngineOn()) return;
    SyncDebugInfo info;
    if (!COggAudio::GetSyncDebugInfo(&info)) return;
    float y = kFirstRow;
    GR_DebugPrintf(kBlack, kWhite, "Audio Sync Debug %d, %d channels, %d fails", kLeft, y, info.group, info.added,
                   info.fails);
    y += 2 * kLine;
    // Example: firstChannels 2 and offset 16384 give 2*200*16384/65536 = 100 pixels.
    float mark = (float)info.firstChannels * 200.0f * (float)info.offset / 65536.0f;
    DrawQueue(kLeft, y, info.queued, mark);
    GR_DebugPrintf(kBlack, kWhite, "%d buffers queued", kLeft, y, info.queued);
    y += 2 * kLine;
    for (size_t k = 0; k < info.channels.size(); ++k) {
        const SyncDebugChannel& c = info.channels[k];
        u32 colour = c.sound != nullptr && c.sound->gain > kAudible ? kGreen : kRed;
        // A source that is initial, paused or stopped overrides the audible/silent colour for
        // every channel row.
        if (info.sourceState == AL_INITIAL) colour = kYellow;
        else if (info.sourceState == AL_PAUSED) colour = kBlue;
        else if (info.sourceState == AL_STOPPED) colour = kMagenta;
        // A channel with no sound prints NULL, with 1 channel and kOggDefaultRate.
        GR_DebugPrintf(kBlack, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", kLeft, y,
                       (int)k, c.sound != nullptr ? Audio_SoundName(c.sound) : "NULL", (long long)c.decoderTotal,
                       c.sound != nullptr ? c.sound->channels : 1, c.sound != nullptr ? c.sound->sampleRate : kOggDefaultRate,
                       (long long)c.total, (long long)c.position);
        y += kLine;
    }
}
