#include "Sound/SoundDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "Sound/SoundSimd.h"

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::string ChunkName(const uint8_t* p) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += (p[i] >= 0x20 && p[i] < 0x7f) ? char(p[i]) : '?';
    return s;
}

// Decoded float samples (one array a channel) as interleaved 16-bit samples: scaled by 32768,
// rounded to the nearest (ties to even) and saturated, several frames at a time where the
// processor allows.
int16_t Pcm16(float v) {
    const float r = std::nearbyint(v * 32768.f);
    return r >= 32767.f ? int16_t(32767) : r > -32768.f ? int16_t(r) : int16_t(-32768);
}

#if defined(SD_SOUND_AVX2)
// Eight frames at a time; returns the frames done.
SD_TARGET_AVX2 int ToPcm16StereoAvx2(const float* l, const float* r, int frames, int16_t* out) {
    const __m256 scale = _mm256_set1_ps(32768.f);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256i li = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(l + i), scale));
        const __m256i ri = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(r + i), scale));
        // Within each 128-bit half the unpacks and the pack leave four frames in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i),
                            _mm256_packs_epi32(_mm256_unpacklo_epi32(li, ri), _mm256_unpackhi_epi32(li, ri)));
    }
    return i;
}
#endif

void ToPcm16(float* const* pcm, int channels, int frames, int16_t* out) {
    int i = 0;
    if (channels == 2) {
        const float* l = pcm[0];
        const float* r = pcm[1];
#if defined(SD_SOUND_AVX2)
        if (SoundHaveAvx2()) i = ToPcm16StereoAvx2(l, r, frames, out);
#endif
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps(32768.f);
        for (; i + 4 <= frames; i += 4) {
            const __m128i li = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(l + i), scale));
            const __m128i ri = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(r + i), scale));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                             _mm_packs_epi32(_mm_unpacklo_epi32(li, ri), _mm_unpackhi_epi32(li, ri)));
        }
#endif
        for (; i < frames; ++i) {
            out[2 * i] = Pcm16(l[i]);
            out[2 * i + 1] = Pcm16(r[i]);
        }
        return;
    }
    for (; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out[i * channels + c] = Pcm16(pcm[c][i]);
}

#if defined(__SSE2__)
// Linear interpolation of four stereo frames (one a 32-bit lane) between a and b, exactly as the
// plain form a + ((b - a) * f >> 16), with f the upper 16 bits of low's lanes: split into the upper
// and lower 16 bits of the products, that is a + hi(b * f) - hi(a * f) - (lo(b * f) < lo(a * f)).
// The sum is taken modulo 2^16, which loses nothing since the result lies between a and b.
inline __m128i Lerp4(__m128i a, __m128i b, __m128i low) {
    const __m128i sign = _mm_set1_epi16(int16_t(0x8000));
    const __m128i hiBits = _mm_srli_epi32(low, 16);
    const __m128i f = _mm_or_si128(hiBits, _mm_slli_epi32(hiBits, 16));  // the same for left and right
    // The upper halves of the signed-by-unsigned products.
    const __m128i ha = _mm_sub_epi16(_mm_mulhi_epu16(a, f), _mm_and_si128(f, _mm_srai_epi16(a, 15)));
    const __m128i hb = _mm_sub_epi16(_mm_mulhi_epu16(b, f), _mm_and_si128(f, _mm_srai_epi16(b, 15)));
    // All ones where lo(b * f) < lo(a * f), compared unsigned.
    const __m128i borrow = _mm_cmpgt_epi16(_mm_xor_si128(_mm_mullo_epi16(a, f), sign),
                                           _mm_xor_si128(_mm_mullo_epi16(b, f), sign));
    return _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(a, hb), ha), borrow);
}

// The resampler's frames four at a time: returns the frames made (a multiple of four) and moves
// pos past them.
int InterpolateSse2(const int16_t* in, uint64_t& pos, uint64_t step, int16_t* out, int frames) {
    // The positions' lower 32 bits, one frame a lane: they hold the fractions.
    __m128i low = _mm_setr_epi32(int(uint32_t(pos)), int(uint32_t(pos + step)), int(uint32_t(pos + 2 * step)),
                                 int(uint32_t(pos + 3 * step)));
    const __m128i lowStep = _mm_set1_epi32(int(uint32_t(4 * step)));
    uint64_t p = pos;
    int k = 0;
    for (; k + 4 <= frames; k += 4) {
        const uint64_t p1 = p + step, p2 = p1 + step, p3 = p2 + step;
        // Each load takes the frame at the position and the one after it.
        const __m128i q0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * (p >> 32)));
        const __m128i q1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * (p1 >> 32)));
        const __m128i q2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * (p2 >> 32)));
        const __m128i q3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * (p3 >> 32)));
        const __m128i q01 = _mm_unpacklo_epi32(q0, q1);
        const __m128i q23 = _mm_unpacklo_epi32(q2, q3);
        const __m128i a = _mm_unpacklo_epi64(q01, q23);
        const __m128i b = _mm_unpackhi_epi64(q01, q23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), Lerp4(a, b, low));
        low = _mm_add_epi32(low, lowStep);
        p = p3 + step;
    }
    pos = p;
    return k;
}
// The same at exactly half the output's rate (a 22050 Hz sound), eight frames at a time from a
// position on an input frame: every other frame is an input frame a, and the one after it, at the
// fraction one half, is a + ((b - a) >> 1), the floor of the mean, taken as (a & b) + ((a ^ b) >> 1)
// so that it fits 16 bits. Returns 0 for a position between two input frames.
int InterpolateHalfRateSse2(const int16_t* in, uint64_t& pos, int16_t* out, int frames) {
    if (uint32_t(pos) != 0) return 0;
    uint64_t p = pos;
    int k = 0;
    for (; k + 8 <= frames; k += 8) {
        const int16_t* first = in + 2 * (p >> 32);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 2));
        const __m128i mid = _mm_add_epi16(_mm_and_si128(a, b), _mm_srai_epi16(_mm_xor_si128(a, b), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi32(a, mid));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 8), _mm_unpackhi_epi32(a, mid));
        p += uint64_t(4) << 32;
    }
    pos = p;
    return k;
}
#endif

#if defined(SD_SOUND_AVX2)
// The same for a rate below the output's, eight frames at a time: eight output frames then lie
// within the nine input frames from the first one's on, so two loads and a lane permutation take
// the place of a load a frame. The loads read up to eight frames past the first one's, so this
// stops where that would pass the end of in (capacity frames).
SD_TARGET_AVX2 int InterpolateUpAvx2(const int16_t* in, int capacity, uint64_t& pos, uint64_t step, int16_t* out,
                                     int frames) {
    // For the k-th frame of eight: the lower 32 bits of k steps, and its whole frames plus one.
    alignas(32) uint32_t stepLow[8], stepFrames[8];
    for (int k = 0; k < 8; ++k) {
        stepLow[k] = uint32_t(uint64_t(k) * step);
        stepFrames[k] = uint32_t((uint64_t(k) * step) >> 32) + 1;
    }
    const __m256i kLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(stepLow));
    const __m256i kFrames = _mm256_load_si256(reinterpret_cast<const __m256i*>(stepFrames));
    uint64_t p = pos;
    int k = 0;
    for (; k + 8 <= frames && (p >> 32) + 9 <= uint64_t(capacity); k += 8) {
        const int16_t* first = in + 2 * (p >> 32);
        const __m256i low = _mm256_set1_epi32(int(uint32_t(p)));
        const __m256i lowK = _mm256_add_epi32(low, kLow);
        // Frames past the first one's: one more where the lower bits carried (lowK < low).
        const __m256i noCarry = _mm256_cmpeq_epi32(_mm256_max_epu32(lowK, low), lowK);
        const __m256i at = _mm256_add_epi32(kFrames, noCarry);
        const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), at);
        const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 2)),
                                                      at);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k),
                         Lerp4(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b), _mm256_castsi256_si128(lowK)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + 2 * k + 8),
            Lerp4(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1), _mm256_extracti128_si256(lowK, 1)));
        p += 8 * step;
    }
    pos = p;
    return k;
}
#endif

// ---------------------------------------------------------------------------------------------
// WAV

class WavDecoder final : public SoundDecoder {
public:
    WavDecoder(SoundBytes bytes, size_t dataOffset, size_t frames, int channels, int rate, int bits)
        : m_bytes(std::move(bytes)), m_data(m_bytes->data() + dataOffset), m_frames(frames), m_bits(bits) {
        m_channels = channels;
        m_rate = rate;
    }

    int Read(int16_t* out, int maxFrames) override {
        if (maxFrames <= 0) return 0;
        size_t n = std::min<size_t>(size_t(maxFrames), m_frames - m_next);
        size_t samples = n * size_t(m_channels);
        if (m_bits == 16) {
            const uint8_t* p = m_data + m_next * size_t(m_channels) * 2;
            if constexpr (std::endian::native == std::endian::little) std::memcpy(out, p, samples * 2);
            else
                for (size_t i = 0; i < samples; ++i) out[i] = int16_t(ReadU16(p + 2 * i));
        } else {
            const uint8_t* p = m_data + m_next * size_t(m_channels);
            for (size_t i = 0; i < samples; ++i) out[i] = int16_t((int(p[i]) - 128) * 256);
        }
        m_next += n;
        return int(n);
    }

    bool Rewind() override {
        m_next = 0;
        return true;
    }

private:
    SoundBytes m_bytes;
    const uint8_t* m_data;
    size_t m_frames;
    size_t m_next = 0;
    int m_bits;
};

// ---------------------------------------------------------------------------------------------
// Ogg Vorbis

// The bytes as libvorbisfile's data source.
struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

size_t MemRead(void* ptr, size_t size, size_t nmemb, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    if (size == 0 || nmemb == 0 || f->pos >= f->size) return 0;
    size_t items = std::min(nmemb, (f->size - f->pos) / size);
    std::memcpy(ptr, f->data + f->pos, items * size);
    f->pos += items * size;
    return items;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(source);
    ogg_int64_t base;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = ogg_int64_t(f->pos); break;
        case SEEK_END: base = ogg_int64_t(f->size); break;
        default: return -1;
    }
    if ((offset > 0 && base > std::numeric_limits<ogg_int64_t>::max() - offset)) return -1;
    ogg_int64_t target = base + offset;
    if (target < 0 || uint64_t(target) > f->size) return -1;
    f->pos = size_t(target);
    return 0;
}

int MemClose(void*) { return 0; }  // the bytes belong to the decoder's shared buffer

long MemTell(void* source) { return long(static_cast<MemoryFile*>(source)->pos); }

// Decoded frames of short Ogg sounds, kept for their next plays: a sound decoded once from its
// first frame to its end without a break plays again (and loops) from these frames, without a
// Vorbis decoder. Keyed by the bytes object (preloaded sounds keep theirs); an entry whose bytes
// are gone is dropped when met. Main thread only, like every decoder (the fills run in the main
// thread's mixer pass); the oldest entries go when the frames kept exceed the budget.
struct DecodedPcm {
    std::vector<int16_t> samples;  // interleaved, channels a frame
    int channels = 0;
    int rate = 0;
};
constexpr size_t kPcmSoundSeconds = 6;                // one sound: at most 6 s
constexpr size_t kPcmBudgetSamples = 44100 * 2 * 48;  // all sounds: about 8 MB

struct PcmEntry {
    std::weak_ptr<const std::vector<uint8_t>> bytes;
    std::shared_ptr<const DecodedPcm> pcm;
};

std::vector<PcmEntry>& pcmEntries() {
    static std::vector<PcmEntry> entries;
    return entries;
}

std::shared_ptr<const DecodedPcm> keptPcm(const SoundBytes& bytes) {
    auto& entries = pcmEntries();
    std::shared_ptr<const DecodedPcm> found;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const PcmEntry& e) {
                                     const SoundBytes owner = e.bytes.lock();
                                     if (!owner) return true;
                                     if (owner == bytes) found = e.pcm;
                                     return false;
                                 }),
                  entries.end());
    return found;
}

void keepPcm(const SoundBytes& bytes, std::shared_ptr<const DecodedPcm> pcm) {
    if (keptPcm(bytes)) return;
    auto& entries = pcmEntries();
    entries.push_back({bytes, std::move(pcm)});
    size_t total = 0;
    for (const PcmEntry& e : entries) total += e.pcm->samples.size();
    while (total > kPcmBudgetSamples && entries.size() > 1) {
        total -= entries.front().pcm->samples.size();
        entries.erase(entries.begin());
    }
}

// Plays kept frames.
class PcmDecoder final : public SoundDecoder {
public:
    explicit PcmDecoder(std::shared_ptr<const DecodedPcm> pcm) : m_pcm(std::move(pcm)) {
        m_channels = m_pcm->channels;
        m_rate = m_pcm->rate;
    }
    int Read(int16_t* out, int maxFrames) override {
        if (maxFrames <= 0) return 0;
        const size_t frames = m_pcm->samples.size() / size_t(m_channels);
        const size_t n = std::min<size_t>(size_t(maxFrames), frames - m_next);
        std::memcpy(out, m_pcm->samples.data() + m_next * size_t(m_channels), n * size_t(m_channels) * 2);
        m_next += n;
        return int(n);
    }
    bool Rewind() override {
        m_next = 0;
        return true;
    }

private:
    std::shared_ptr<const DecodedPcm> m_pcm;
    size_t m_next = 0;
};

class OggDecoder final : public SoundDecoder {
public:
    explicit OggDecoder(SoundBytes bytes) : m_bytes(std::move(bytes)) {
        m_file.data = m_bytes->data();
        m_file.size = m_bytes->size();
    }
    ~OggDecoder() override {
        if (m_open) ov_clear(&m_vf);
    }

    bool Open(std::string* error) {
        ov_callbacks cb{MemRead, MemSeek, MemClose, MemTell};
        int rc = ov_open_callbacks(&m_file, &m_vf, nullptr, 0, cb);
        if (rc < 0) {
            SetError(error, "not a readable Ogg Vorbis stream (code " + std::to_string(rc) + ")");
            return false;
        }
        m_open = true;
        vorbis_info* vi = ov_info(&m_vf, -1);
        if (!vi) {
            SetError(error, "Ogg Vorbis stream without stream information");
            return false;
        }
        if (vi->channels < 1 || vi->channels > 2) {
            SetError(error, "Ogg Vorbis stream with " + std::to_string(vi->channels) + " channels (1 or 2 play)");
            return false;
        }
        if (vi->rate < SD_MIN_RATE || vi->rate > SD_MAX_RATE) {
            SetError(error, "Ogg Vorbis stream at " + std::to_string(vi->rate) + " Hz");
            return false;
        }
        m_channels = vi->channels;
        m_rate = int(vi->rate);
        m_pcm->channels = m_channels;
        m_pcm->rate = m_rate;
        return true;
    }

    int Read(int16_t* out, int maxFrames) override {
        if (m_played) return m_played->Read(out, maxFrames);
        if (m_failed) return -1;
        if (m_ended || maxFrames <= 0) return 0;
        const int got = Decode(out, maxFrames);
        if (m_recording) Record(out, got);
        return got;
    }

    bool Rewind() override {
        if (m_played) return m_played->Rewind();
        if (m_failed) return false;
        if (m_kept) {
            // Played to its end once: the next rounds come from the kept frames.
            m_played = std::make_unique<PcmDecoder>(m_kept);
            return true;
        }
        if (ov_raw_seek(&m_vf, 0) != 0) return false;
        m_ended = false;
        m_cleanEnd = false;
        // The decode starts again at the first frame: so does the recording (a sound too long
        // to keep is not recorded again).
        m_recording = !m_tooLong;
        if (m_recording) {
            m_pcm = std::make_shared<DecodedPcm>();
            m_pcm->channels = m_channels;
            m_pcm->rate = m_rate;
        }
        return true;
    }

    bool Failed() const { return m_failed; }
    bool Plays(const SoundBytes& bytes) const { return m_bytes == bytes; }

private:
    // Frames are kept while the decode runs from the first frame on; the whole sound, decoded to
    // a clean end within the size limit, becomes the bytes' kept frames.
    void Record(const int16_t* out, int got) {
        if (got < 0 || !m_pcm) {
            m_recording = false;
            m_pcm.reset();
            return;
        }
        const size_t samples = size_t(got) * size_t(m_channels);
        if (m_pcm->samples.size() + samples > kPcmSoundSeconds * size_t(m_rate) * size_t(m_channels)) {
            m_recording = false;
            m_tooLong = true;
            m_pcm.reset();
            return;
        }
        m_pcm->samples.insert(m_pcm->samples.end(), out, out + samples);
        if (!m_ended) return;
        m_recording = false;
        if (!m_cleanEnd) {
            m_pcm.reset();
            return;
        }
        m_pcm->samples.shrink_to_fit();
        m_kept = std::move(m_pcm);
        keepPcm(m_bytes, m_kept);
    }

    int Decode(int16_t* out, int maxFrames) {
        int got = 0;
        int holes = 0;
        while (got < maxFrames) {
            int section = 0;
            float** pcm = nullptr;
            long rc = ov_read_float(&m_vf, &pcm, std::min(maxFrames - got, 4096), &section);
            if (rc == OV_HOLE) {
                // A gap in the data: libvorbisfile resynchronises on the next page.
                if (++holes > 64) return Fail(got);
                continue;
            }
            if (rc < 0) return Fail(got);
            if (rc == 0) {
                m_ended = true;
                m_cleanEnd = true;
                break;
            }
            vorbis_info* vi = ov_info(&m_vf, section);
            if (!vi || vi->channels != m_channels || vi->rate != m_rate) {
                // A chained stream whose later part has another layout: play up to there.
                m_ended = true;
                break;
            }
            ToPcm16(pcm, m_channels, int(rc), out + size_t(got) * m_channels);
            got += int(rc);
        }
        return got;
    }

    int Fail(int got) {
        m_failed = true;
        return got > 0 ? got : -1;
    }

    SoundBytes m_bytes;
    MemoryFile m_file;
    OggVorbis_File m_vf{};
    bool m_open = false;
    bool m_ended = false;
    bool m_cleanEnd = false;
    bool m_failed = false;
    bool m_recording = true;
    bool m_tooLong = false;
    std::shared_ptr<DecodedPcm> m_pcm = std::make_shared<DecodedPcm>();
    std::shared_ptr<const DecodedPcm> m_kept;  // the whole sound, once decoded to its end
    std::unique_ptr<PcmDecoder> m_played;      // plays m_kept after the first round
};

// Ogg decoders of sounds that have ended, kept for the next play of the same bytes: opening a
// Vorbis stream (its set-up header, the scan for its end) costs more than decoding a short
// effect, and going back to the first frame gives the same frames. Main thread only, like every
// decoder; the oldest goes when the list is full.
constexpr size_t kIdleOggDecoders = 8;

std::vector<std::unique_ptr<OggDecoder>>& idleOggDecoders() {
    static std::vector<std::unique_ptr<OggDecoder>> idle;
    return idle;
}

std::unique_ptr<SoundDecoder> reusedOggDecoder(const SoundBytes& bytes) {
    auto& idle = idleOggDecoders();
    for (auto it = idle.begin(); it != idle.end(); ++it) {
        if (!(*it)->Plays(bytes)) continue;
        std::unique_ptr<OggDecoder> decoder = std::move(*it);
        idle.erase(it);
        if (decoder->Rewind()) return decoder;
        return nullptr;
    }
    return nullptr;
}

void keepOggDecoder(std::unique_ptr<SoundDecoder> decoder) {
    auto* ogg = dynamic_cast<OggDecoder*>(decoder.get());
    if (!ogg || ogg->Failed()) return;
    auto& idle = idleOggDecoders();
    if (idle.size() >= kIdleOggDecoders) idle.erase(idle.begin());
    decoder.release();
    idle.emplace_back(ogg);
}

}  // namespace

std::unique_ptr<SoundDecoder> OpenWavDecoder(const SoundBytes& bytes, std::string* error) {
    if (!bytes || bytes->size() < 12) {
        SetError(error, "WAV file shorter than its RIFF header");
        return nullptr;
    }
    const uint8_t* p = bytes->data();
    const size_t size = bytes->size();
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        SetError(error, "not a RIFF WAVE file");
        return nullptr;
    }
    uint32_t riffSize = ReadU32(p + 4);
    if (riffSize < 4 || riffSize > size - 8) {
        SetError(error, "RIFF size " + std::to_string(riffSize) + " does not fit the file of " + std::to_string(size) +
                            " bytes");
        return nullptr;
    }
    const size_t end = 8 + size_t(riffSize);

    bool haveFmt = false, haveData = false;
    int tag = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    size_t dataOffset = 0, dataSize = 0;
    size_t pos = 12;
    while (end - pos >= 8) {
        const uint8_t* c = p + pos;
        uint32_t chunkSize = ReadU32(c + 4);
        if (chunkSize > end - pos - 8) {
            SetError(error,
                     "chunk '" + ChunkName(c) + "' of " + std::to_string(chunkSize) + " bytes runs past the end");
            return nullptr;
        }
        if (std::memcmp(c, "fmt ", 4) == 0) {
            if (haveFmt) {
                SetError(error, "second 'fmt ' chunk");
                return nullptr;
            }
            if (chunkSize < 16) {
                SetError(error, "'fmt ' chunk of " + std::to_string(chunkSize) + " bytes (16 at least)");
                return nullptr;
            }
            haveFmt = true;
            tag = ReadU16(c + 8);
            channels = ReadU16(c + 10);
            rate = ReadU32(c + 12);
            blockAlign = ReadU16(c + 20);
            bits = ReadU16(c + 22);
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (haveData) {
                SetError(error, "second 'data' chunk");
                return nullptr;
            }
            haveData = true;
            dataOffset = pos + 8;
            dataSize = chunkSize;
        }
        size_t step = 8 + size_t(chunkSize) + (chunkSize & 1);  // chunks are padded to even sizes
        if (step > end - pos) break;
        pos += step;
    }
    if (!haveFmt || !haveData) {
        SetError(error, haveFmt ? "no 'data' chunk" : "no 'fmt ' chunk");
        return nullptr;
    }
    if (tag != 1) {
        SetError(error, "WAV format tag " + std::to_string(tag) + " (only PCM, 1, plays)");
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        SetError(error, "WAV with " + std::to_string(channels) + " channels (1 or 2 play)");
        return nullptr;
    }
    if (bits != 8 && bits != 16) {
        SetError(error, "WAV with " + std::to_string(bits) + " bits a sample (8 or 16 play)");
        return nullptr;
    }
    if (rate < uint32_t(SD_MIN_RATE) || rate > uint32_t(SD_MAX_RATE)) {
        SetError(error, "WAV at " + std::to_string(rate) + " Hz");
        return nullptr;
    }
    if (blockAlign != channels * bits / 8) {
        SetError(error, "WAV block size " + std::to_string(blockAlign) + " does not match its format");
        return nullptr;
    }
    // A partial last frame is dropped.
    size_t frames = dataSize / size_t(blockAlign);
    return std::make_unique<WavDecoder>(bytes, dataOffset, frames, channels, int(rate), bits);
}

std::unique_ptr<SoundDecoder> OpenOggDecoder(const SoundBytes& bytes, std::string* error) {
    if (!bytes || bytes->size() < 4) {
        SetError(error, "Ogg file too short");
        return nullptr;
    }
    if (std::shared_ptr<const DecodedPcm> pcm = keptPcm(bytes)) return std::make_unique<PcmDecoder>(std::move(pcm));
    if (auto reused = reusedOggDecoder(bytes)) return reused;
    auto decoder = std::make_unique<OggDecoder>(bytes);
    if (!decoder->Open(error)) return nullptr;
    return decoder;
}

std::unique_ptr<SoundDecoder> OpenSoundDecoder(const SoundBytes& bytes, std::string* error) {
    if (!bytes || bytes->size() < 4) {
        SetError(error, "sound file too short");
        return nullptr;
    }
    if (std::memcmp(bytes->data(), "RIFF", 4) == 0) return OpenWavDecoder(bytes, error);
    if (std::memcmp(bytes->data(), "OggS", 4) == 0) return OpenOggDecoder(bytes, error);
    SetError(error, "unknown sound format (neither WAV nor Ogg Vorbis)");
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// SoundSource

SoundSource::SoundSource(std::unique_ptr<SoundDecoder> decoder, bool loop)
    : m_decoder(std::move(decoder)), m_loop(loop) {
    if (!m_decoder) {
        m_finished = true;
        return;
    }
    if (m_decoder->Rate() != kOutRate) {
        m_resample = true;
        m_step = (uint64_t(m_decoder->Rate()) << 32) / kOutRate;
        m_in.resize(2 * 1026);
    }
}

SoundSource::~SoundSource() {
    if (m_decoder) keepOggDecoder(std::move(m_decoder));
}

int SoundSource::ReadStereo(int16_t* out, int frames) {
    const int channels = m_decoder->Channels();
    int got = 0;
    while (got < frames) {
        int n;
        if (channels == 2) {
            n = m_decoder->Read(out + 2 * got, frames - got);
        } else {
            int want = std::min(frames - got, 2048);
            m_raw.resize(size_t(want));
            n = m_decoder->Read(m_raw.data(), want);
            for (int i = 0; i < n; ++i) out[2 * (got + i)] = out[2 * (got + i) + 1] = m_raw[size_t(i)];
        }
        if (n > 0) {
            got += n;
            m_sinceRewind += n;
            continue;
        }
        // The end (or broken data). A loop goes round again unless the last round gave nothing.
        if (n == 0 && m_loop && m_sinceRewind > 0 && m_decoder->Rewind()) {
            m_sinceRewind = 0;
            continue;
        }
        break;
    }
    return got;
}

int SoundSource::Produce(int16_t* out, int frames) {
    if (m_finished || frames <= 0) return 0;
    if (!m_resample) {
        int n = ReadStereo(out, frames);
        if (n < frames) m_finished = true;
        return n;
    }
    int made = 0;
    while (made < frames) {
        uint64_t i = m_pos >> 32;
        if (i + 1 >= uint64_t(m_inFrames)) {
            // Keep the frames from i on (at most two) and read more behind them.
            int keep = m_inFrames - int(std::min<uint64_t>(i, uint64_t(m_inFrames)));
            if (keep > 0) std::memmove(m_in.data(), m_in.data() + 2 * (m_inFrames - keep), size_t(keep) * 4);
            m_pos -= uint64_t(m_inFrames - keep) << 32;
            int n = ReadStereo(m_in.data() + 2 * keep, int(m_in.size() / 2) - keep);
            m_inFrames = keep + n;
            if (n == 0) {
                m_finished = true;
                break;
            }
            continue;
        }
        // The frames that need no read: every position before the last input frame.
        const uint64_t end = uint64_t(m_inFrames - 1) << 32;
        const int run = int(std::min<uint64_t>(uint64_t(frames - made), (end - m_pos + m_step - 1) / m_step));
        const int16_t* in = m_in.data();
        uint64_t pos = m_pos;
        int16_t* o = out + 2 * made;
        int k = 0;
#if defined(__SSE2__)
        if (m_step == (uint64_t(1) << 31)) k = InterpolateHalfRateSse2(in, pos, o, run);
#endif
#if defined(SD_SOUND_AVX2)
        if (m_step < (uint64_t(1) << 32) && SoundHaveAvx2())
            k += InterpolateUpAvx2(in, int(m_in.size() / 2), pos, m_step, o + 2 * k, run - k);
#endif
#if defined(__SSE2__)
        k += InterpolateSse2(in, pos, m_step, o + 2 * k, run - k);
#endif
        for (; k < run; ++k) {
            const int16_t* a = in + 2 * (pos >> 32);
            const int64_t frac = int64_t((pos & 0xffffffffu) >> 16);  // 16-bit fraction
            o[2 * k] = int16_t(a[0] + (((int64_t(a[2]) - a[0]) * frac) >> 16));
            o[2 * k + 1] = int16_t(a[1] + (((int64_t(a[3]) - a[1]) * frac) >> 16));
            pos += m_step;
        }
        m_pos = pos;
        made += run;
    }
    return made;
}
