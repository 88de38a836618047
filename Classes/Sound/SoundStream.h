#pragma once
// SoundStream: the mixer thread and the channel operations of the sound engine.
//
// The thread runs a 20 ms tick on absolute deadlines of the platform clock: it mixes every
// channel (SoundMixer::MixTick) and writes each channel's frames to that channel's audio track
// through the app's Java audio-track class. The main thread plays, stops and changes sounds and
// runs Vsync() once a frame; both share the thread's recursive mutex. The mixer thread never
// decodes or reads a file (the main thread fills the channels' queues in Vsync).
//
// Handles: PlayEnve returns a byte handle (serial 1..7 << 4 | channel); ConvMultiHandles widens it
// to the full handle (play counter << 4 | channel). Every call that takes a handle also takes a
// full handle or a channel number 0..8; 255 and -1 name nothing. Channel 10 is the first free
// effect channel when playing and every effect channel in group calls.
#include <jni.h>

#include <atomic>
#include <cstdint>

#include "Common/Thread.h"
#include "Sound/SoundMixer.h"

class SoundStream : public CThread {
public:
    // Sets up the nine channels. The most derived class starts the thread (Start) once it is
    // fully built: a thread started from a base constructor would run on a half-made object.
    SoundStream();
    ~SoundStream() override;

    // Opens the nine output tracks and starts the mixer thread. False when the thread cannot
    // start (the channels then play to nowhere) or after Destroy.
    bool Start();

    // Frame-driven ticks, for a host that runs faster or slower than real time and wants the same
    // sound from the same frames: the ticks that fall due on the platform clock are then mixed by
    // Vsync on the calling thread, and the mixer thread only idles. Read when a stream starts.
    static void SetFrameDrivenTicks(bool on);
    static bool FrameDrivenTicks();

    // The main-thread pass: frees ended channels and refills every channel's queue. Called every
    // frame, and once more when the app goes to the background so that a pause takes effect.
    void Vsync();
    void PauseAll(bool pause);
    void StopSd(int handle);
    void StopSdGroup(int handle);
    bool StopSdInstead(int handle);
    void CleanInstead();
    void StopSdImmediately(int handle);
    // The state of the channel holding the sound (SoundChannelState), 255 when none does.
    int CheckSoundState(int handle);
    int ConvMultiHandles(int handle, bool widen);
    void SetPan(int handle, float pan);
    void SetImposedVolume(int handle, int volume);
    void SetTotalVolume(int group, int volume);
    void ExecPanPlugin(unsigned value);
    void HoldSdGroup(int handle, bool hold);
    void CreateWindySd(int kind, int value);
    void ReleaseWindySd(int kind);
    // Stops and joins the mixer thread and releases every output track and decoder. Safe to call
    // more than once; the destructor calls it.
    void Destroy();

    // Debug hooks; both do nothing.
    static void DevelopLog(int kind, const char* name, const char* text, int value, int time) {}
    static void GenerateBankLIRSInfo() {}

    SoundMixer& Mixer() { return m_mixer; }
    // Tracks the output could not create (no Java side, or the Java side refused).
    int MissingTracks() const { return m_output.Missing(); }

protected:
    void THExecute() override;

private:
    class ThreadLock : public SoundLock {
    public:
        explicit ThreadLock(CThread& t) : m_t(t) {}
        void Lock() override { m_t.LockMutex(); }
        void Unlock() override { m_t.UnlockMutex(); }

    private:
        CThread& m_t;
    };

    // One Java audio track per channel.
    class JavaTracks : public SoundTrackOutput {
    public:
        // Main thread, before the mixer thread starts: creates, starts and primes the tracks.
        void Open();
        // Main thread, after the mixer thread stopped.
        void Close();
        // Mixer thread.
        void WriteTrack(int channel, const int16_t* frames, int count) override;
        int Missing() const;

    private:
        jmethodID m_write = nullptr;
        jmethodID m_stop = nullptr;
        jmethodID m_release = nullptr;
        int m_track[SD_CHANNEL_COUNT] = {};
        jshortArray m_buffer[SD_CHANNEL_COUNT] = {};  // global references, one per channel
    };

    ThreadLock m_lockAdapter;
    SoundMixer m_mixer;
    JavaTracks m_output;
    bool m_destroyed = false;
    std::atomic<bool> m_frameDriven{false};
    uint64_t m_nextTick = 0;  // frame-driven: the deadline of the next tick (main thread)
};
