/*
 * Builds its input in memory, so callers need no asset files. Samples start as floats, become
 * 16-bit values for a WAV or go straight into the Vorbis encoder, and end as a byte vector that
 * can be wrapped for sharing. The WAV path appends fields in file order through small
 * little-endian writers, and the encoder pushes its headers out before any audio. Two output
 * classes take the mixer's stereo frames, one storing them per channel and the other only summing
 * a few samples.
 */
#pragma once
// Sounds made in memory for the audio tests and benchmarks: WAV files written byte by byte and
// Ogg Vorbis files encoded with libvorbisenc, plus a recorder of the mixer's track output.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Sound/SoundMixer.h"

namespace soundtest {

// Low byte first, as RIFF requires on any host: 0x01020304 is stored as 04 03 02 01.
inline void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Reads exactly four characters, so shorter tags must be padded, as "fmt " is with its space.
inline void PutTag(std::vector<uint8_t>& v, const char* t) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(t[i]));
}

// A RIFF PCM file of the given sample bytes (already in the file's layout).
inline std::vector<uint8_t> MakeWavRaw(const std::vector<uint8_t>& data, int channels, int rate, int bits) {
    std::vector<uint8_t> v;
    PutTag(v, "RIFF");
    // The RIFF size leaves out its own 8-byte header but counts the pad byte. Three data bytes
    // give 4 + 24 + 8 + 3 + 1 = 40 in a 48-byte file, while the data chunk's own size stays 3.
    PutU32(v, uint32_t(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    PutU32(v, 16);
    PutU16(v, 1);
    PutU16(v, uint16_t(channels));
    PutU32(v, uint32_t(rate));
    PutU32(v, uint32_t(rate * channels * bits / 8));
    PutU16(v, uint16_t(channels * bits / 8));
    PutU16(v, uint16_t(bits));
    PutTag(v, "data");
    PutU32(v, uint32_t(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    if (data.size() & 1) v.push_back(0);
    return v;
}

inline std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, int channels, int rate) {
    std::vector<uint8_t> data;
    // The cast keeps the two's complement bits, so -2 is written as FE FF.
    for (int16_t s : samples) PutU16(data, uint16_t(s));
    return MakeWavRaw(data, channels, rate, 16);
}

inline SoundBytes Bytes(std::vector<uint8_t> v) { return std::make_shared<const std::vector<uint8_t>>(std::move(v)); }

// frames of a sine at freq Hz, amplitude amp (0..1), interleaved over channels.
inline std::vector<float> Sine(double freq, int rate, int frames, int channels, float amp = 0.5f) {
    std::vector<float> out(size_t(frames) * channels);
    // Each channel lags the one before by 0.5 radian of phase, so the channels differ and a swap
    // or mix-up between them shows in the samples.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] = amp * float(std::sin(2.0 * M_PI * freq * i / rate + c * 0.5));
    return out;
}

inline std::vector<int16_t> ToPcm16(const std::vector<float>& f) {
    std::vector<int16_t> out(f.size());
    // Clamping comes before the scaling so that no value can overflow int16_t. Full scale is
    // symmetric: -1 gives -32767, and -32768 is never produced.
    for (size_t i = 0; i < f.size(); ++i) out[i] = int16_t(std::lrint(std::clamp(f[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

// Encodes interleaved float samples as Ogg Vorbis (VBR at the given quality).
inline std::vector<uint8_t> EncodeOgg(const std::vector<float>& samples, int channels, int rate, float quality = 0.3f) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A rate, channel count or quality the encoder refuses yields an empty vector.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x5eed);
    ogg_page og;
    ogg_packet op;
    // The page points into memory owned by the stream, so its bytes are copied before the next
    // call on that stream.
    auto page = [&] {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    // Vorbis wants its three header packets first and audio starting on a fresh page, hence the
    // flush before any samples go in.
    ogg_packet h1, h2, h3;
    vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_stream_packetin(&os, &h3);
    while (ogg_stream_flush(&os, &og)) page();
    auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) page();
            }
        }
    };
    // Samples that do not fill a whole frame are left out: 5 stereo values make 2 frames.
    const size_t frames = samples.size() / size_t(channels);
    for (size_t at = 0; at < frames; at += 1024) {
        int n = int(std::min<size_t>(1024, frames - at));
        float** buf = vorbis_analysis_buffer(&vd, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) buf[c][i] = samples[(at + size_t(i)) * size_t(channels) + size_t(c)];
        vorbis_analysis_wrote(&vd, n);
        drain();
    }
    // Writing zero samples marks the end of the stream. The second drain then collects the blocks
    // still buffered, with the last packet flagged as final.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og)) page();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Keeps every frame the mixer writes, per channel.
class MemoryTracks : public SoundTrackOutput {
public:
    std::vector<int16_t> track[SD_CHANNEL_COUNT];
    void WriteTrack(int channel, const int16_t* frames, int count) override {
        // A frame is a left and right pair, so count frames are 2 * count values.
        track[channel].insert(track[channel].end(), frames, frames + 2 * count);
    }
    void Clear() {
        for (auto& t : track) t.clear();
    }
};

// Drops the frames (for benchmarks).
class NullTracks : public SoundTrackOutput {
public:
    int64_t sum = 0;
    // Reads the first and last sample so that the mixer's result is used. count must be at least
    // 1.
    void WriteTrack(int, const int16_t* frames, int count) override { sum += frames[0] + frames[2 * count - 1]; }
};

}  // namespace soundtest
