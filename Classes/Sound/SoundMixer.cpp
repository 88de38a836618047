/*
 * Plays sounds on a fixed set of channels, with the work split between two threads that share the
 * channel table under one lock. On the main thread Play decodes a sound's start and Vsync keeps
 * topping up its ring queue; on the mixer thread MixTick takes a block from each sounding queue,
 * applies the gains and writes one track per channel. A stop fades in MixChannel, which only marks
 * the channel as ended; the decoder is freed on the main thread by EndNow. Vsync must therefore
 * run regularly, or queues run dry and ended channels keep their decoders.
 */
#include "Sound/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sound/SoundSimd.h"

struct SoundMixer::Channel {
    // Shared with the mixer thread: read and written under the lock.
    uint8_t state = SD_STATE_FREE;
    // Several reasons can hold a channel at once; a playing channel sounds only when all bits are
    // clear, so lifting one pause does not undo another.
    uint8_t held = 0;  // SD_HELD_* reasons
    unsigned flags = 0;
    bool holdMark = false;   // paused rather than stopped by a group hold
    int full = -1;           // full handle: (play counter << 4) | channel
    int serial = 0;          // 1..7, the byte handle's upper nibble
    int order = 0;           // play counter of the sound, to find the oldest
    float volume = 1.0f;     // the audio list's volume, 0..1
    float imposed = 200.0f;  // second volume factor, 0..200
    float imposedTarget = 200.0f;
    float fade = 1.0f;  // falls to 0 over a stop
    float duck = 1.0f;  // glides between 1 and SD_DUCK_GAIN
    bool ducked = false;
    float pan = 0.0f;
    // The next block's gain ramp starts from these, so that a volume change makes no step in the
    // signal.
    float lastL = 0.0f, lastR = 0.0f;  // gains at the end of the last block
    bool fresh = true;                 // no block mixed yet: start at the target gain
    bool sourceDone = false;           // the decoder has nothing more to give
    // Left and right samples alternate, so frame i starts at index 2 * i. The ready frames start
    // at qRead and number qCount.
    std::vector<int16_t> queue;        // ring of ready stereo frames
    int qRead = 0;
    int qCount = 0;

    // Main thread only.
    std::unique_ptr<SoundSource> source;

    // Copies n frames behind those already queued, in two parts when they cross the end of the
    // ring. The caller must make sure that n fits the free room. In a ring of 10 with qRead 7 and
    // qCount 2, pushing 4 writes one frame at index 9 and three from index 0.
    void Push(const int16_t* frames, int n) {
        int write = (qRead + qCount) % SD_QUEUE_FRAMES;
        int first = std::min(n, SD_QUEUE_FRAMES - write);
        std::memcpy(queue.data() + 2 * write, frames, size_t(first) * 4);
        if (n > first) std::memcpy(queue.data(), frames + 2 * first, size_t(n - first) * 4);
        qCount += n;
    }
};

class SoundMixer::Guard {
public:
    // A null lock is allowed and means no locking at all.
    explicit Guard(SoundLock* lock) : m_lock(lock) {
        if (m_lock) m_lock->Lock();
    }
    ~Guard() {
        if (m_lock) m_lock->Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    SoundLock* m_lock;
};

namespace {
using ReleaseList = std::vector<std::unique_ptr<SoundSource>>;
// Shifted left by 4, as a full handle is built, 16 gives 0x100.
constexpr int kFirstPlay = 16;
constexpr float kFadeStep = float(SD_TICK_FRAMES) / float(SD_FADE_FRAMES);
// Ducking covers its whole range in the time that a full stop fade takes.
constexpr float kDuckStep = (1.0f - SD_DUCK_GAIN) * kFadeStep;
constexpr float kImposedStep = 200.0f * float(SD_TICK_FRAMES) / float(SD_SAMPLE_RATE);  // 200 a second

// Stops exactly at the target instead of passing it, so a finished glide gives equal gains from
// block to block and MixChannel can take its steady path.
float Toward(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

// Steady-gain frames with gains in 0..1: every product fits 16 bits, so the saturating pack keeps
// exactly what the plain conversion gives. Returns the frames done (a multiple of the width); the
// caller does the rest one by one.
#if defined(SD_SOUND_AVX2)
SD_TARGET_AVX2 int ScaleSteadyAvx2(const int16_t* in, int16_t* o, int frames, float sl, float sr) {
    const __m256 gains = _mm256_setr_ps(sl, sr, sl, sr, sl, sr, sl, sr);
    int i = 0;
#pragma GCC unroll 2
    for (; i + 8 <= frames; i += 8) {
        const __m256i lo = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
        const __m256i hi = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 8)));
        // The conversion truncates toward zero, as the int16_t casts in MixChannel's scalar loops
        // do, so both ways give the same samples.
        const __m256i ylo = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(lo), gains));
        const __m256i yhi = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(hi), gains));
        // The pack works within each 128-bit half: put the four quarters back in frame order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(ylo, yhi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 2 * i), packed);
    }
    return i;
}
#endif

// The wide loop goes first and the narrow one carries on from where it stopped. With both built in
// and AVX2 present, 23 frames are done as 16, then 4, and the last 3 are left to the caller.
int ScaleSteady([[maybe_unused]] const int16_t* in, [[maybe_unused]] int16_t* o, [[maybe_unused]] int frames,
                [[maybe_unused]] float sl, [[maybe_unused]] float sr) {
    int i = 0;
#if defined(SD_SOUND_AVX2)
    if (SoundHaveAvx2()) i = ScaleSteadyAvx2(in, o, frames, sl, sr);
#endif
#if defined(__SSE2__)
    const __m128 gains = _mm_setr_ps(sl, sr, sl, sr);
    for (; i + 4 <= frames; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        // Pairing a sample with itself puts it in the upper half of a 32-bit lane; the arithmetic
        // shift brings it down with its sign.
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
        const __m128i ylo = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), gains));
        const __m128i yhi = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), gains));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_packs_epi32(ylo, yhi));
    }
#endif
    return i;
}
}  // namespace

SoundMixer::SoundMixer(SoundLock* lock) : m_lock(lock), m_ch(SD_CHANNEL_COUNT) {
    // The rings get their full size here and must not be resized later: Vsync writes into them
    // without the lock.
    for (auto& c : m_ch) c.queue.assign(size_t(SD_QUEUE_FRAMES) * 2, 0);
    m_scratch.assign(size_t(SD_PRIME_FRAMES) * 2, 0);
    m_blocks.assign(size_t(SD_CHANNEL_COUNT) * SD_TICK_FRAMES * 2, 0);
}

SoundMixer::~SoundMixer() { ReleaseAll(); }

// A held channel still counts as busy. One that has ended does not, though it may own its decoder
// until EndNow runs.
bool SoundMixer::Busy(int ch) const {
    uint8_t s = m_ch[size_t(ch)].state;
    return s == SD_STATE_PLAY || s == SD_STATE_STOPPING;
}

// Accepts three kinds of number: a bare channel, a byte handle (0x23 is serial 2 on channel 3) and
// a full handle from 0x100 up. The two handle kinds must match the sound now on the channel, so a
// stale one gives -1. A bare channel is returned even when it is free, so callers test its state.
// Needs the lock held.
int SoundMixer::Resolve(int handle, bool acceptChannel) const {
    if (handle < 0 || handle == SD_HANDLE_NONE) return -1;
    if (handle < SD_CHANNEL_COUNT) return acceptChannel ? handle : -1;
    int ch = handle & 0xF;
    if (ch >= SD_CHANNEL_COUNT) return -1;
    const Channel& c = m_ch[size_t(ch)];
    if (c.state == SD_STATE_FREE) return -1;
    if (handle < 0x100) {
        int serial = handle >> 4;
        return (serial >= 1 && serial <= 7 && c.serial == serial) ? ch : -1;
    }
    return c.full == handle ? ch : -1;
}

// A named channel is given when it is not busy, or busy with SD_TAKE_OVER set. For SD_CH_EFFECT, a
// take-over first uses a busy channel marked by StopSdInstead, then one that is not busy, and last
// the one with the oldest sound. Returns -1 when nothing fits.
int SoundMixer::PickChannel(int channel, unsigned flags) {
    const bool takeOver = (flags & SD_TAKE_OVER) != 0;
    if (channel >= 0 && channel < SD_CHANNEL_COUNT) {
        // While the override is on, the voice channel is refused even to a take-over.
        if (channel == SD_CH_VOICE && m_override0) return -1;
        if (Busy(channel) && !takeOver) return -1;
        return channel;
    }
    if (channel != SD_CH_EFFECT) return -1;
    if (takeOver) {
        for (int ch = SD_CH_EFFECT_FIRST; ch <= SD_CH_EFFECT_LAST; ++ch)
            if ((m_insteadMarks & (1u << ch)) && Busy(ch)) return ch;
    }
    for (int ch = SD_CH_EFFECT_FIRST; ch <= SD_CH_EFFECT_LAST; ++ch)
        if (!Busy(ch)) return ch;
    if (!takeOver) return -1;
    int oldest = SD_CH_EFFECT_FIRST;
    for (int ch = SD_CH_EFFECT_FIRST + 1; ch <= SD_CH_EFFECT_LAST; ++ch)
        if (m_ch[size_t(ch)].order < m_ch[size_t(oldest)].order) oldest = ch;
    return oldest;
}

// Frees the channel at once, without a fade. The decoder is moved to the caller's list rather than
// destroyed here; callers declare that list before their Guard, so it is destroyed after the lock
// is released.
void SoundMixer::EndNow(int ch, ReleaseList& release) {
    Channel& c = m_ch[size_t(ch)];
    if (c.source) release.push_back(std::move(c.source));
    c.state = SD_STATE_FREE;
    c.held = 0;
    c.flags = 0;
    c.holdMark = false;
    c.full = -1;
    c.serial = 0;
    c.qRead = c.qCount = 0;
    c.sourceDone = true;
    m_insteadMarks &= ~(1u << ch);
}

void SoundMixer::BeginStop(int ch) {
    Channel& c = m_ch[size_t(ch)];
    // A second stop changes nothing, so a fade under way goes on.
    if (c.state != SD_STATE_PLAY) return;
    m_insteadMarks &= ~(1u << ch);
    if (c.held) {
        // A held channel would have to play again to fade: it ends silently instead.
        c.state = SD_STATE_END;
        c.qRead = c.qCount = 0;
        return;
    }
    // MixChannel lowers the fade from here on and ends the channel when it reaches 0.
    c.state = SD_STATE_STOPPING;
}

// Works out the pauses and ducking again from the busy channels, so nothing has to be undone when
// a sound ends. If channel 3 has SD_PAUSE_LOWER, channels 0 to 2 are held; once it is no longer
// busy the limit returns to -1 and the bit is cleared everywhere. Other hold reasons are left
// alone.
void SoundMixer::UpdateHolds() {
    int pauseBelow = -1, duckBelow = -1;
    for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) {
        const Channel& c = m_ch[size_t(ch)];
        if (!Busy(ch)) continue;
        if (c.flags & SD_PAUSE_LOWER) pauseBelow = ch;
        if (c.flags & SD_DUCK_LOWER) duckBelow = ch;
    }
    for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) {
        Channel& c = m_ch[size_t(ch)];
        if (ch < pauseBelow) c.held |= SD_HELD_LOWER;
        else c.held &= uint8_t(~SD_HELD_LOWER);
        c.ducked = ch < duckBelow;
    }
}

unsigned char SoundMixer::Play(const SoundPlayRequest& request, int channel, unsigned flags, std::string* error) {
    if (channel != SD_CH_EFFECT && (channel < 0 || channel >= SD_CHANNEL_COUNT)) {
        if (error) *error = "no channel " + std::to_string(channel);
        return SD_HANDLE_NONE;
    }
    // Decode the start outside the lock.
    std::string why;
    auto decoder = OpenSoundDecoder(request.bytes, &why);
    if (!decoder) {
        if (error) *error = request.name + ": " + why;
        return SD_HANDLE_NONE;
    }
    auto source = std::make_unique<SoundSource>(std::move(decoder), (flags & SD_LOOP) != 0);
    // m_scratch is filled without the lock, so Play must not run on two threads at once.
    int primed = source->Produce(m_scratch.data(), SD_PRIME_FRAMES);
    bool done = source->Finished();

    ReleaseList release;  // destroyed after the lock is released
    Guard guard(m_lock);
    int ch = PickChannel(channel, flags);
    if (ch < 0) {
        if (error) *error = request.name + ": no channel free";
        return SD_HANDLE_NONE;
    }
    // Covers both a sound being taken over and one that has ended but still owns its decoder.
    if (m_ch[size_t(ch)].state != SD_STATE_FREE) EndNow(ch, release);
    m_lastPlayed = request.name;
    m_lastFlags = flags;
    Channel& c = m_ch[size_t(ch)];
    // Full handles start at 0x100 so that they never look like a byte handle or a channel.
    if (++m_playCounter > (0x7FFFFFFF >> 4) || m_playCounter < kFirstPlay) m_playCounter = kFirstPlay;
    c.state = SD_STATE_PLAY;
    // Music started during an override is set up in full but waits, held, until ReleaseWindySd.
    c.held = (ch == SD_CH_MUSIC && m_override0) ? SD_HELD_OVERRIDE : 0;
    c.flags = flags;
    c.holdMark = request.hold;
    c.order = m_playCounter;
    c.full = (m_playCounter << 4) | ch;
    // Runs from 1 to 7 and then repeats, which keeps the byte handle below 0x80. A first play with
    // counter 16 on channel 2 gets serial 1, full handle 0x102 and byte handle 0x12.
    c.serial = (m_playCounter - kFirstPlay) % 7 + 1;
    c.volume = float(std::clamp(request.volume, 0, 200)) / 200.0f;
    c.imposed = c.imposedTarget = (ch == SD_CH_MUSIC && m_windy) ? float(m_windyValue) : 200.0f;
    c.fade = 1.0f;
    c.pan = 0.0f;
    // Makes MixChannel forget the gains that the channel's previous sound ended with.
    c.fresh = true;
    c.qRead = c.qCount = 0;
    c.Push(m_scratch.data(), primed);
    c.sourceDone = done;
    c.source = std::move(source);
    // Must come before the duck gain is set, since it decides c.ducked; the new sound then starts
    // at its ducked level instead of gliding down to it.
    UpdateHolds();
    c.duck = c.ducked ? SD_DUCK_GAIN : 1.0f;
    return static_cast<unsigned char>((c.serial << 4) | ch);
}

// Works in three steps: count the free room under the lock, decode without it, then take it again
// to make the new frames visible.
void SoundMixer::Vsync() {
    ReleaseList release;
    int want[SD_CHANNEL_COUNT] = {};
    int write[SD_CHANNEL_COUNT] = {};
    {
        Guard guard(m_lock);
        for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch)
            if (m_ch[size_t(ch)].state == SD_STATE_END) EndNow(ch, release);
        UpdateHolds();
        for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) {
            const Channel& c = m_ch[size_t(ch)];
            if (!Busy(ch) || !c.source || c.sourceDone) continue;
            // Held channels are filled too, up to a full queue. SD_FILL_FRAMES limits how much one
            // call decodes per channel.
            want[ch] = std::min(SD_FILL_FRAMES, SD_QUEUE_FRAMES - c.qCount);
            write[ch] = (c.qRead + c.qCount) % SD_QUEUE_FRAMES;
        }
    }
    // Destroys the ended decoders now that the lock is free, so the mixer thread does not wait for
    // them.
    release.clear();

    // Decode without the lock, straight into the free part of each queue: only this thread
    // touches the sources and frees or restarts channels, and the mixer thread only takes frames
    // out of the queues, so the room counted above can only grow meanwhile and the mixer thread
    // reads none of it until the frames are counted in below.
    int got[SD_CHANNEL_COUNT] = {};
    bool done[SD_CHANNEL_COUNT] = {};
    bool any = false;
    for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) {
        if (want[ch] <= 0) continue;
        Channel& c = m_ch[size_t(ch)];
        SoundSource* src = c.source.get();
        const int first = std::min(want[ch], SD_QUEUE_FRAMES - write[ch]);
        got[ch] = src->Produce(c.queue.data() + size_t(write[ch]) * 2, first);
        // The part after the wrap is filled only when the first part came back full; otherwise
        // there would be a gap between the frames.
        if (got[ch] == first && want[ch] > first) got[ch] += src->Produce(c.queue.data(), want[ch] - first);
        done[ch] = src->Finished();
        any = true;
    }
    if (!any) return;

    Guard guard(m_lock);
    for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) {
        if (want[ch] <= 0) continue;
        Channel& c = m_ch[size_t(ch)];
        if (c.state == SD_STATE_FREE) continue;
        c.qCount += got[ch];
        // Set under the same lock as the last frames are counted in, so the mixer thread cannot
        // see the end before it has the tail.
        if (done[ch]) c.sourceDone = true;
    }
}

void SoundMixer::PauseAll(bool pause) {
    Guard guard(m_lock);
    for (auto& c : m_ch) {
        // Resuming clears the bit on every channel, while pausing marks only playing ones: a sound
        // that is stopping finishes its fade, and one started later is not held.
        if (!pause) c.held &= uint8_t(~SD_HELD_ALL);
        else if (c.state == SD_STATE_PLAY) c.held |= SD_HELD_ALL;
    }
}

void SoundMixer::StopSd(int handle) {
    // Passed on before the lock is taken, because StopSdGroup takes it itself. That method sends
    // back only other handles, so the two cannot call each other endlessly.
    if (handle == SD_CH_EFFECT) {
        StopSdGroup(handle);
        return;
    }
    Guard guard(m_lock);
    int ch = Resolve(handle, true);
    if (ch >= 0) BeginStop(ch);
}

void SoundMixer::StopSdGroup(int handle) {
    if (handle != SD_CH_EFFECT) {
        StopSd(handle);
        return;
    }
    Guard guard(m_lock);
    for (int ch = SD_CH_EFFECT_FIRST; ch <= SD_CH_EFFECT_LAST; ++ch) BeginStop(ch);
}

// Music and voice end at once, but an effect only gets a mark and plays on until a take-over uses
// its channel, CleanInstead ends it or it stops in another way. False means that nothing was
// sounding or held there.
bool SoundMixer::StopSdInstead(int handle) {
    ReleaseList release;
    Guard guard(m_lock);
    int ch = Resolve(handle, true);
    if (ch < 0 || !Busy(ch)) return false;
    if (ch == SD_CH_MUSIC || ch == SD_CH_VOICE) EndNow(ch, release);
    else m_insteadMarks |= 1u << ch;
    return true;
}

void SoundMixer::CleanInstead() {
    ReleaseList release;
    Guard guard(m_lock);
    for (int ch = SD_CH_EFFECT_FIRST; ch <= SD_CH_EFFECT_LAST; ++ch)
        if (m_insteadMarks & (1u << ch)) EndNow(ch, release);
    m_insteadMarks = 0;
}

void SoundMixer::StopSdImmediately(int handle) {
    ReleaseList release;
    Guard guard(m_lock);
    if (handle == SD_CH_EFFECT) {
        for (int ch = SD_CH_EFFECT_FIRST; ch <= SD_CH_EFFECT_LAST; ++ch)
            if (m_ch[size_t(ch)].state != SD_STATE_FREE) EndNow(ch, release);
        return;
    }
    int ch = Resolve(handle, true);
    if (ch >= 0 && m_ch[size_t(ch)].state != SD_STATE_FREE) EndNow(ch, release);
}

int SoundMixer::CheckSoundState(int handle) {
    Guard guard(m_lock);
    int ch = Resolve(handle, true);
    if (ch < 0 || !Busy(ch)) return 255;
    const Channel& c = m_ch[size_t(ch)];
    // A stopping channel is not reported as paused even with a hold bit set, because MixChannel
    // lets its fade run.
    if (c.state == SD_STATE_PLAY && c.held) return SD_STATE_PAUSE;
    return c.state;
}

// Gives the full handle of the sound that is there now; a bare channel number is accepted only
// with widen.
int SoundMixer::ConvMultiHandles(int handle, bool widen) {
    Guard guard(m_lock);
    int ch = Resolve(handle, widen);
    if (ch < 0 || !Busy(ch)) return -1;
    return m_ch[size_t(ch)].full;
}

void SoundMixer::SetPan(int handle, float pan) {
    // Leaves a little room for rounding in the caller: 1.05 is taken as 1, while 1.2 is ignored.
    if (!(std::fabs(pan) <= 1.1f)) return;  // also refuses NaN
    Guard guard(m_lock);
    int ch = Resolve(handle, true);
    if (ch < SD_CH_EFFECT_FIRST) return;  // music and voice keep their pan
    m_ch[size_t(ch)].pan = std::clamp(pan, -1.0f, 1.0f);
}

void SoundMixer::SetImposedVolume(int handle, int volume) {
    Guard guard(m_lock);
    int ch = Resolve(handle, true);
    if (ch < 0) return;
    Channel& c = m_ch[size_t(ch)];
    // Setting both values skips the slow glide; only the ramp within the next mixed block remains.
    c.imposed = c.imposedTarget = float(std::clamp(volume, 0, 200));
}

void SoundMixer::SetTotalVolume(int group, int volume) {
    // Values out of range are ignored, not clamped. Group 0 scales music and group 1 scales the
    // other channels.
    if (group < 0 || group > 1 || volume < 0 || volume > 127) return;
    Guard guard(m_lock);
    m_totalVolume[group] = volume;
}

int SoundMixer::TotalVolume(int group) {
    if (group < 0 || group > 1) return -1;
    Guard guard(m_lock);
    return m_totalVolume[group];
}

std::string SoundMixer::LastPlayed() {
    Guard guard(m_lock);
    return m_lastPlayed;
}

unsigned SoundMixer::LastPlayedFlags() {
    Guard guard(m_lock);
    return m_lastFlags;
}

bool SoundMixer::PanOff() {
    Guard guard(m_lock);
    return m_panOff;
}

void SoundMixer::ExecPanPlugin(unsigned value) {
    Guard guard(m_lock);
    m_panOff = value != 0;
}

// Holding pauses the sounds that have holdMark and stops the others, which do not come back on
// release. Sounds with SD_NO_HOLD_GROUP are left alone.
void SoundMixer::HoldSdGroup(int handle, bool hold) {
    Guard guard(m_lock);
    int first, last;
    if (handle == SD_CH_EFFECT) {
        first = SD_CH_EFFECT_FIRST;
        last = SD_CH_EFFECT_LAST;
    } else {
        first = last = Resolve(handle, true);
        if (first < 0) return;
    }
    for (int ch = first; ch <= last; ++ch) {
        Channel& c = m_ch[size_t(ch)];
        if (!hold) {
            c.held &= uint8_t(~SD_HELD_GROUP);
            continue;
        }
        if (c.state != SD_STATE_PLAY || (c.flags & SD_NO_HOLD_GROUP)) continue;
        if (c.holdMark) c.held |= SD_HELD_GROUP;
        else BeginStop(ch);
    }
}

// Kind 0 silences music and voice: music is held in place, voice is ended and PickChannel refuses
// it until the release. Kind 1 only moves the music's target volume, which MixChannel approaches
// at 200 a second, so going from 200 to 50 takes 0.75 seconds. Other kinds do nothing.
void SoundMixer::CreateWindySd(int kind, int value) {
    ReleaseList release;
    Guard guard(m_lock);
    if (kind == 0) {
        m_override0 = true;
        Channel& music = m_ch[SD_CH_MUSIC];
        if (music.state == SD_STATE_PLAY) music.held |= SD_HELD_OVERRIDE;
        if (m_ch[SD_CH_VOICE].state != SD_STATE_FREE) EndNow(SD_CH_VOICE, release);
    } else if (kind == 1) {
        m_windy = true;
        m_windyValue = std::clamp(value, 0, 200);
        m_ch[SD_CH_MUSIC].imposedTarget = float(m_windyValue);
    }
}

void SoundMixer::ReleaseWindySd(int kind) {
    Guard guard(m_lock);
    if (kind == 0) {
        m_override0 = false;
        // Music goes on from the frames still in its queue, unless another hold reason remains.
        m_ch[SD_CH_MUSIC].held &= uint8_t(~SD_HELD_OVERRIDE);
    } else if (kind == 1) {
        m_windy = false;
        m_windyValue = 200;
        m_ch[SD_CH_MUSIC].imposedTarget = 200.0f;
    }
}

void SoundMixer::ReleaseAll() {
    ReleaseList release;
    Guard guard(m_lock);
    for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) EndNow(ch, release);
    m_insteadMarks = 0;
}

// Fills one whole block for the channel, with silence where there is nothing to play. The caller
// must hold the lock.
void SoundMixer::MixChannel(int ch, int16_t* out) {
    Channel& c = m_ch[size_t(ch)];
    const bool sounding = c.state == SD_STATE_STOPPING || (c.state == SD_STATE_PLAY && !c.held);
    // Nothing is taken from the queue here, so a held sound later resumes at the same frame, with
    // its glides where they stood.
    if (!sounding) {
        std::memset(out, 0, size_t(SD_TICK_FRAMES) * 4);
        return;
    }
    c.duck = Toward(c.duck, c.ducked ? SD_DUCK_GAIN : 1.0f, kDuckStep);
    c.imposed = Toward(c.imposed, c.imposedTarget, kImposedStep);
    float fadeEnd = c.fade;
    if (c.state == SD_STATE_STOPPING) fadeEnd = std::max(0.0f, c.fade - kFadeStep);

    const int group = ch == SD_CH_MUSIC ? 0 : 1;
    float g = c.volume * (c.imposed / 200.0f) * (float(m_totalVolume[group]) / 127.0f) * c.duck * fadeEnd;
    float gl = g, gr = g;
    if (!m_panOff) {
        // Panning lowers the far side and never raises the near one: with a gain of 0.5 and a pan
        // of 0.5, left becomes 0.25 and right stays 0.5.
        gl *= std::min(1.0f, 1.0f - c.pan);
        gr *= std::min(1.0f, 1.0f + c.pan);
    }
    if (c.fresh) {
        c.lastL = gl;
        c.lastR = gr;
        c.fresh = false;
    }
    // A changed gain is spread over the whole block in equal steps, which avoids an audible click.
    const float dl = (gl - c.lastL) / float(SD_TICK_FRAMES);
    const float dr = (gr - c.lastR) / float(SD_TICK_FRAMES);
    float l = c.lastL, r = c.lastR;

    const int n = std::min(SD_TICK_FRAMES, c.qCount);
    int done = 0;
    while (done < n) {
        const int run = std::min(n - done, SD_QUEUE_FRAMES - c.qRead);
        const int16_t* in = c.queue.data() + 2 * c.qRead;
        int16_t* o = out + 2 * done;
        if (dl == 0.0f && dr == 0.0f) {
            // A steady gain (the usual case): the same products, with no running sum to wait
            // for, so the loop goes several frames at a time.
            const float sl = l, sr = r;
            int i = 0;
            if (sl >= 0.0f && sl <= 1.0f && sr >= 0.0f && sr <= 1.0f) i = ScaleSteady(in, o, run, sl, sr);
            for (; i < run; ++i) {
                o[2 * i] = int16_t(float(in[2 * i]) * sl);
                o[2 * i + 1] = int16_t(float(in[2 * i + 1]) * sr);
            }
        } else {
            for (int i = 0; i < run; ++i) {
                o[2 * i] = int16_t(float(in[2 * i]) * l);
                o[2 * i + 1] = int16_t(float(in[2 * i + 1]) * r);
                l += dl;
                r += dr;
            }
        }
        done += run;
        c.qRead = (c.qRead + run) % SD_QUEUE_FRAMES;
    }
    c.qCount -= n;
    // A sound whose frames end exactly on a block border is marked as ended one tick later, when
    // the queue gives nothing. A short queue with more still to decode counts as an underrun
    // instead.
    if (n < SD_TICK_FRAMES) {
        std::memset(out + 2 * n, 0, size_t(SD_TICK_FRAMES - n) * 4);
        if (c.sourceDone) c.state = SD_STATE_END;
        else ++m_underruns;
    }
    // Takes the exact target rather than the running sum, so rounding errors do not build up and
    // an unchanged gain compares equal next time.
    c.lastL = gl;
    c.lastR = gr;
    c.fade = fadeEnd;
    if (c.state == SD_STATE_STOPPING && fadeEnd <= 0.0f) c.state = SD_STATE_END;
}

void SoundMixer::MixTick(SoundTrackOutput& out) {
    {
        Guard guard(m_lock);
        ++m_ticks;
        // Repeated on this thread so that a sound that ended in the last tick lets go of the
        // channels below it without waiting for Vsync.
        UpdateHolds();
        for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) MixChannel(ch, m_blocks.data() + size_t(ch) * SD_TICK_FRAMES * 2);
    }
    // The tracks are written without the lock: a Java call may block.
    for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch)
        out.WriteTrack(ch, m_blocks.data() + size_t(ch) * SD_TICK_FRAMES * 2, SD_TICK_FRAMES);
}

uint64_t SoundMixer::Underruns() {
    Guard guard(m_lock);
    return m_underruns;
}

uint64_t SoundMixer::Ticks() {
    Guard guard(m_lock);
    return m_ticks;
}

int SoundMixer::QueuedFrames(int channel) {
    if (channel < 0 || channel >= SD_CHANNEL_COUNT) return 0;
    Guard guard(m_lock);
    return m_ch[size_t(channel)].qCount;
}

// Gives the value as it glides, not the target it is moving to.
float SoundMixer::ImposedVolume(int channel) {
    if (channel < 0 || channel >= SD_CHANNEL_COUNT) return 0.0f;
    Guard guard(m_lock);
    return m_ch[size_t(channel)].imposed;
}
