#pragma once
// Sound decoders over bytes in memory: Ogg Vorbis (through libvorbisfile with our own read, seek,
// close and tell over the bytes) and RIFF WAV (PCM, 8 or 16 bit, mono or stereo).
//
// A decoder hands out interleaved signed 16-bit frames in the file's own rate and channel count.
// `SoundSource` on top of it turns that into the mixer's format (44.1 kHz stereo), resampling when
// needed, and loops without a gap.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Encoded bytes of one sound. Shared so that a preloaded sound can keep playing after the preload
// is dropped.
using SoundBytes = std::shared_ptr<const std::vector<uint8_t>>;

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;

    int Channels() const { return m_channels; }
    int Rate() const { return m_rate; }

    // Reads up to maxFrames frames (Channels() samples each) into out. Returns the frames read,
    // 0 at the end of the sound, -1 when the data is broken (nothing more will be read).
    virtual int Read(int16_t* out, int maxFrames) = 0;
    // Goes back to the first frame; false when that is not possible.
    virtual bool Rewind() = 0;

protected:
    int m_channels = 0;
    int m_rate = 0;
};

// Lowest and highest sample rate a sound may have.
constexpr int SD_MIN_RATE = 4000;
constexpr int SD_MAX_RATE = 192000;

// Opens a WAV or Ogg Vorbis sound from its bytes, chosen by the first four bytes. Returns null
// and a readable reason in *error (when given) for anything it cannot play. Bytes that played
// before get back the decoder their last SoundSource left (see ~SoundSource), at the first frame.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const SoundBytes& bytes, std::string* error = nullptr);
std::unique_ptr<SoundDecoder> OpenWavDecoder(const SoundBytes& bytes, std::string* error = nullptr);
std::unique_ptr<SoundDecoder> OpenOggDecoder(const SoundBytes& bytes, std::string* error = nullptr);

// The mixer's view of one playing sound: 44.1 kHz stereo 16-bit frames, looped when asked.
class SoundSource {
public:
    static constexpr int kOutRate = 44100;

    SoundSource(std::unique_ptr<SoundDecoder> decoder, bool loop);
    // An Ogg decoder is kept for the next play of the same bytes (OpenSoundDecoder takes it
    // back, at its first frame).
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Writes up to frames stereo frames into out; returns how many. Fewer than asked only when
    // the sound has ended (Finished() is then true).
    int Produce(int16_t* out, int frames);
    bool Finished() const { return m_finished; }
    bool Looping() const { return m_loop; }

private:
    // Reads decoded frames as stereo into out, rewinding at the end when looping. Returns the
    // frames read; 0 means the sound is over.
    int ReadStereo(int16_t* out, int frames);

    std::unique_ptr<SoundDecoder> m_decoder;
    bool m_loop;
    bool m_finished = false;
    // Frames read since the last rewind: a loop that yields nothing ends instead of spinning.
    int64_t m_sinceRewind = 0;
    std::vector<int16_t> m_raw;  // decoder output before widening to stereo

    // Linear resampler state, used when the decoder's rate is not kOutRate.
    bool m_resample = false;
    uint64_t m_step = 0;        // input frames per output frame, 32.32 fixed point
    uint64_t m_pos = 0;         // position between m_in[0] and m_in[1], 32.32 fixed point
    std::vector<int16_t> m_in;  // stereo input frames; frame 0 is the last one of the previous read
    int m_inFrames = 0;
};
