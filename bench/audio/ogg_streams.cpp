// The Ogg benchmark: decoding a stream as the stream threads do (the
// channel's reads over a sound in memory, 65536-byte blocks, looping) beside
// a plain Tremor loop over the same bytes; and a sync group's mixing per
// sound per block with 1 to 32 sounds, beside their decoding alone. Prints
// CPU times of this thread:
//
//     plain MS_PER_SECOND stream MS_PER_SECOND
//     SOUNDS DECODE_US MIX_US        (per sound per block), one line each
//
//     tarnwick-bench-ogg FILE.ogg SECONDS BLOCKS
#include <tremor/ivorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Base/MemoryManager.h"
#include "Sound/Audio_Ogg.h"
#include "audio/BenchWav.h"

namespace {

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t Read(void* out, size_t size, size_t count, void* source)
{
    auto* m = (Memory*)source;
    size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return n;
}

int Seek(void* source, ogg_int64_t offset, int origin)
{
    auto* m = (Memory*)source;
    long long base = origin == SEEK_CUR ? (long long)m->at : origin == SEEK_END ? (long long)m->bytes->size() : 0;
    long long at = base + offset;
    if (at < 0 || at > (long long)m->bytes->size()) return -1;
    m->at = (size_t)at;
    return 0;
}

long Tell(void* source)
{
    return (long)((Memory*)source)->at;
}

// Decodes sample frames of the file with Tremor alone, from the start again
// at its end; the CPU microseconds it took. False when the file does not open.
bool Plain(const std::vector<uint8_t>& bytes, long long frames, int* rate, double* micros)
{
    Memory m{&bytes};
    OggVorbis_File vf;
    ov_callbacks cb = {Read, Seek, nullptr, Tell};
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return false;
    vorbis_info* info = ov_info(&vf, -1);
    *rate = (int)info->rate;
    std::vector<char> block(kOggHalfBytes);
    long long want = frames * 2 * info->channels, got = 0;
    int bitstream = 0;
    double t0 = CpuMicroseconds();
    while (got < want) {
        long n = ov_read(&vf, block.data(), (int)block.size(), &bitstream);
        if (n > 0) got += n;
        else if (n < 0 || ov_raw_seek(&vf, 0) != 0) break;
    }
    *micros = CpuMicroseconds() - t0;
    ov_clear(&vf);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE.ogg SECONDS BLOCKS\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double seconds = std::atof(argv[2]);
    int blocks = std::atoi(argv[3]);
    MemoryManager::Init();

    // Plain Tremor over the same bytes, looping.
    int rate = 44100;
    double micros = 0;
    if (!Plain(bytes, (long long)(seconds * rate), &rate, &micros)) return 1;
    double plain = micros / 1000.0 / seconds;

    // The channel's decoding, looping.
    OggSource source;
    source.data = bytes.data();
    source.size = (u32)bytes.size();
    SOggChannel channel;
    OggMessages log;
    if (!channel.Open(source, &log)) return 1;
    std::vector<u8> out(kOggHalfBytes);
    long long frames = 0;
    double t0 = CpuMicroseconds();
    while (frames < (long long)(seconds * channel.Rate())) frames += channel.Decode(out.data(), true, log) / (2 * channel.Channels());
    double stream = (CpuMicroseconds() - t0) / 1000.0 / ((double)frames / channel.Rate());
    std::printf("plain %.3f stream %.3f\n", plain, stream);

    // A sync group's blocks: every sound decodes one block and is mixed in.
    std::vector<s16> mix(kOggHalfBytes / 2);
    for (int sounds : {1, 2, 4, 8, 16, 32}) {
        std::vector<std::unique_ptr<SOggChannel>> channels;
        std::vector<std::vector<u8>> decoded((size_t)sounds, std::vector<u8>(kOggHalfBytes));
        for (int k = 0; k < sounds; ++k) {
            channels.push_back(std::make_unique<SOggChannel>());
            channels.back()->Open(source, &log);
        }
        double decode = 0, mixing = 0;
        for (int b = 0; b < blocks; ++b) {
            std::fill(mix.begin(), mix.end(), 0);
            for (int k = 0; k < sounds; ++k) {
                double a = CpuMicroseconds();
                int n = channels[(size_t)k]->Decode(decoded[(size_t)k].data(), true, log);
                double c = CpuMicroseconds();
                // A gain that moves, as a fade in.
                Ogg_MixInto(mix.data(), (const s16*)decoded[(size_t)k].data(), n / 2, 0.5f, 0.75f);
                double d = CpuMicroseconds();
                decode += c - a;
                mixing += d - c;
            }
        }
        std::printf("%d %.2f %.2f\n", sounds, decode / sounds / blocks, mixing / sounds / blocks);
    }
    return 0;
}
