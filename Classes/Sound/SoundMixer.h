#pragma once
// The mixing core: nine channels with their states, volumes, fades, ducking, pan and play handles.
//
// Two threads use it. The main thread plays, stops and changes channels and, once a frame,
// runs Vsync(): it frees ended channels and refills every channel's queue of ready frames by
// decoding (outside the lock). The mixer thread runs MixTick() every 20 ms: under the lock it
// takes 882 frames from each channel's queue, applies the gains, and, after the lock is
// released, hands each channel's block to its output track. Decoders and files are touched only
// by the main thread, so the mixer thread never decodes or reads a file, let alone under the lock.
//
// The lock is handed in (the mixer thread's recursive mutex); with none given the core runs
// unlocked, which is how the tests drive it without a thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sound/SoundDecoder.h"

constexpr int SD_CHANNEL_COUNT = 9;
constexpr int SD_CH_MUSIC = 0;
constexpr int SD_CH_VOICE = 1;
constexpr int SD_CH_EFFECT_FIRST = 2;
constexpr int SD_CH_EFFECT_LAST = 8;
constexpr int SD_CH_EFFECT = 10;  // the first free effect channel, or every effect channel

// Play flags.
constexpr unsigned SD_PAUSE_LOWER = 0x20;      // lower channels pause while this sound plays
constexpr unsigned SD_DUCK_LOWER = 0x40;       // lower channels are ducked while this sound plays
constexpr unsigned SD_LOOP = 0x200;            // loops without a gap until stopped
constexpr unsigned SD_TAKE_OVER = 0x400;       // may replace a busy channel
constexpr unsigned SD_NO_HOLD_GROUP = 0x1000;  // left alone by HoldSdGroup

constexpr unsigned char SD_HANDLE_NONE = 255;

// Output format and timing.
constexpr int SD_SAMPLE_RATE = 44100;
constexpr int SD_TICK_MS = 20;
constexpr int SD_TICK_FRAMES = SD_SAMPLE_RATE * SD_TICK_MS / 1000;  // 882
constexpr int SD_FADE_FRAMES = SD_SAMPLE_RATE * 300 / 1000;         // fades and duck glides: 300 ms
constexpr float SD_DUCK_GAIN = 0.35f;
constexpr int SD_QUEUE_FRAMES = 16384;  // ready frames a channel may hold (about 370 ms)
constexpr int SD_FILL_FRAMES = 8192;    // most frames one Vsync decodes for a channel
constexpr int SD_PRIME_FRAMES = 4096;   // frames decoded when a sound starts

// Channel states as CheckSoundState reports them; a free or ended channel reports 255.
enum SoundChannelState : uint8_t {
    SD_STATE_FREE = 0,
    SD_STATE_PLAY = 1,
    SD_STATE_PAUSE = 2,     // busy but held back (PauseAll, a group hold, an override, a 0x20 sound)
    SD_STATE_STOPPING = 3,  // fading out
    SD_STATE_END = 4,       // played out; freed by the next Vsync
};

// Why a channel is held back; it plays when none is set.
enum : uint8_t {
    SD_HELD_ALL = 1,       // PauseAll(true)
    SD_HELD_GROUP = 2,     // HoldSdGroup(..., true)
    SD_HELD_OVERRIDE = 4,  // music override 0
    SD_HELD_LOWER = 8,     // a higher channel plays a 0x20 sound
};

// Where the mixer thread sends each channel's frames: the Java audio tracks on the phone, a
// memory recorder in tests.
class SoundTrackOutput {
public:
    virtual ~SoundTrackOutput() = default;
    // frames stereo 16-bit frames of one channel (silence when the channel plays nothing).
    virtual void WriteTrack(int channel, const int16_t* frames, int count) = 0;
};

// The lock shared with the mixer thread.
class SoundLock {
public:
    virtual ~SoundLock() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// One sound to start.
struct SoundPlayRequest {
    SoundBytes bytes;   // encoded WAV or Ogg Vorbis
    std::string name;   // for messages
    int volume = 200;   // 0..200, 200 full
    bool hold = false;  // paused (not stopped) by a group hold
};

class SoundMixer {
public:
    explicit SoundMixer(SoundLock* lock = nullptr);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Main thread -------------------------------------------------------------------------

    // Starts the sound on channel 0..8, or on the first free effect channel for 10. Returns the
    // play handle, or 255 when the sound cannot be decoded or no channel takes it. *error gets
    // the reason for a sound that cannot be decoded.
    unsigned char Play(const SoundPlayRequest& request, int channel, unsigned flags, std::string* error = nullptr);

    // The main-thread pass: frees played-out channels and refills every channel's queue.
    void Vsync();

    void PauseAll(bool pause);
    void StopSd(int handle);
    void StopSdGroup(int handle);
    bool StopSdInstead(int handle);
    void CleanInstead();
    void StopSdImmediately(int handle);
    int CheckSoundState(int handle);
    int ConvMultiHandles(int handle, bool widen);
    void SetPan(int handle, float pan);
    void SetImposedVolume(int handle, int volume);
    void SetTotalVolume(int group, int volume);
    void ExecPanPlugin(unsigned value);
    void HoldSdGroup(int handle, bool hold);
    void CreateWindySd(int kind, int value);
    void ReleaseWindySd(int kind);
    // Stops every channel at once and releases every decoder.
    void ReleaseAll();

    // Mixer thread ------------------------------------------------------------------------

    // One 20 ms tick: mixes SD_TICK_FRAMES frames of every channel and writes them to out.
    void MixTick(SoundTrackOutput& out);

    // Observations (any thread) --------------------------------------------------------------

    // Ticks in which a playing channel had fewer frames ready than the tick needed.
    uint64_t Underruns();
    uint64_t Ticks();
    // Frames ready in a channel's queue.
    int QueuedFrames(int channel);
    // Imposed volume of a channel as it stands (0..200).
    float ImposedVolume(int channel);
    // The total volume of a group (0 music, 1 the others) and the 3D-sound switch as they stand.
    int TotalVolume(int group);
    bool PanOff();
    // The name and flags of the last sound given a channel (empty before the first).
    std::string LastPlayed();
    unsigned LastPlayedFlags();

private:
    struct Channel;
    class Guard;

    // All below run with the lock held.
    int Resolve(int handle, bool acceptChannel) const;
    bool Busy(int ch) const;
    int PickChannel(int channel, unsigned flags);
    void BeginStop(int ch);
    void EndNow(int ch, std::vector<std::unique_ptr<SoundSource>>& release);
    void UpdateHolds();
    void MixChannel(int ch, int16_t* out);

    SoundLock* m_lock;
    std::vector<Channel> m_ch;

    unsigned m_insteadMarks = 0;        // channels marked by StopSdInstead
    int m_playCounter = 0;              // plays so far, from 16 on
    int m_totalVolume[2] = {127, 127};  // 0 music, 1 voice and effects
    std::string m_lastPlayed;
    unsigned m_lastFlags = 0;
    bool m_panOff = false;
    bool m_override0 = false;
    bool m_windy = false;
    int m_windyValue = 200;
    uint64_t m_underruns = 0;
    uint64_t m_ticks = 0;

    // Main-thread scratch for the first frames of a sound, decoded before the lock is taken.
    std::vector<int16_t> m_scratch;
    // Mixer-thread blocks, one per channel.
    std::vector<int16_t> m_blocks;
};
