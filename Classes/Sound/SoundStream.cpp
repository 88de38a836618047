/*
 * Drives the mixer in 20 ms ticks and carries its output to Java audio tracks over JNI. Start
 * opens the tracks before the mixer thread exists, THExecute mixes on that thread until told to
 * end, and Destroy joins the thread before it closes the tracks, so the track ids and buffers are
 * never changed while the thread writes. In frame-driven mode the calling thread mixes in Vsync
 * instead, and THExecute only waits. The remaining calls go straight to the mixer, which locks
 * through the adapter around this thread's mutex.
 */
#include "Sound/SoundStream.h"

#include <cstring>
#include <vector>

#include "Platform/Android/JniBridge.h"
#include "clock/Clock.h"
#include "engine/Log.h"

namespace {

// Each track holds up to six ticks and starts with two ticks of silence queued, so that a tick
// that comes a little late finds the track still playing.
constexpr int kTrackBufferFrames = 6 * SD_TICK_FRAMES;
// Two ticks are 1764 frames, or 40 ms of silence; the track buffer of six ticks (5292 frames, 120
// ms) leaves room for four more on top of it.
constexpr int kCushionTicks = 2;
// A tick this far behind its deadline (a stopped process, a jump of the clock) starts afresh
// instead of catching up in a burst.
constexpr uint64_t kResyncMicros = 200000;

// JNI allows hardly any call while a Java exception is pending, so each call that may throw is
// followed by this before the next one. The exception is dropped, not reported.
void ClearException(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

jmethodID StaticMethod(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    jmethodID id = env->GetStaticMethodID(cls, name, sig);
    if (!id) {
        // A failed lookup returns null and also leaves an exception pending, which has to go
        // before the next lookup.
        ClearException(env);
        engine::log("sound: the audio track has no method %s%s", name, sig);
    }
    return id;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Output tracks

void SoundStream::JavaTracks::Open() {
    JNIEnv* env = GetEnv();
    jclass cls = GetJcTolvAudioTrack();
    if (!env || !cls) {
        engine::log("sound: no audio track class, the mixer plays to nowhere");
        if (env) FreeEnv(env);
        return;
    }
    jmethodID create = StaticMethod(env, cls, "createTrack", "(III)I");
    jmethodID play = StaticMethod(env, cls, "play", "(I)V");
    m_write = StaticMethod(env, cls, "write", "(I[SII)I");
    m_stop = StaticMethod(env, cls, "stop", "(I)V");
    m_release = StaticMethod(env, cls, "release", "(I)V");
    // Without create, play and write no sound can come out, so no track is made. Stop and release
    // are only used for closing, and Close tests each of them itself.
    if (create && play && m_write) {
        std::vector<int16_t> silence(size_t(SD_TICK_FRAMES) * 2 * kCushionTicks, 0);
        for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) {
            jint id = env->CallStaticIntMethod(cls, create, jint(SD_SAMPLE_RATE), jint(2), jint(kTrackBufferFrames));
            ClearException(env);
            jshortArray local = env->NewShortArray(jsize(silence.size()));
            // A refused channel keeps track id 0, which WriteTrack and Close skip; the other
            // channels still get their tracks.
            if (id <= 0 || !local) {
                engine::log("sound: audio track for channel %d refused", ch);
                if (local) env->DeleteLocalRef(local);
                continue;
            }
            // A local reference is valid only on this thread and for this native call. The mixer
            // thread writes through the array later, so it needs a global one, which Close
            // deletes.
            m_buffer[ch] = static_cast<jshortArray>(env->NewGlobalRef(local));
            env->DeleteLocalRef(local);
            m_track[ch] = id;
            env->CallStaticVoidMethod(cls, play, id);
            ClearException(env);
            env->SetShortArrayRegion(m_buffer[ch], 0, jsize(silence.size()), silence.data());
            // The last argument counts shorts, not frames: 882 frames * 2 channels * 2 ticks =
            // 3528. The same array later carries the mixed ticks of 1764 shorts.
            env->CallStaticIntMethod(cls, m_write, id, m_buffer[ch], jint(0), jint(silence.size()));
            ClearException(env);
        }
    }
    FreeEnv(env);
}

void SoundStream::JavaTracks::Close() {
    JNIEnv* env = GetEnv();
    jclass cls = GetJcTolvAudioTrack();
    for (int ch = 0; ch < SD_CHANNEL_COUNT; ++ch) {
        if (env && cls && m_track[ch] > 0) {
            if (m_stop) env->CallStaticVoidMethod(cls, m_stop, m_track[ch]);
            ClearException(env);
            if (m_release) env->CallStaticVoidMethod(cls, m_release, m_track[ch]);
            ClearException(env);
        }
        if (env && m_buffer[ch]) env->DeleteGlobalRef(m_buffer[ch]);
        // Cleared even when no environment was available, so a second Close finds nothing to stop
        // or delete.
        m_buffer[ch] = nullptr;
        m_track[ch] = 0;
    }
    if (env) FreeEnv(env);
}

void SoundStream::JavaTracks::WriteTrack(int channel, const int16_t* frames, int count) {
    if (m_track[channel] <= 0 || !m_write) return;
    JNIEnv* env = GetEnv();
    jclass cls = GetJcTolvAudioTrack();
    if (env && cls) {
        // The buffer holds kCushionTicks ticks; a tick is never bigger.
        jsize samples = jsize(2 * count);
        env->SetShortArrayRegion(m_buffer[channel], 0, samples, frames);
        env->CallStaticIntMethod(cls, m_write, jint(m_track[channel]), m_buffer[channel], jint(0), jint(samples));
        ClearException(env);
    }
    if (env) FreeEnv(env);
}

// Before Open, and after Close, every id is 0 and all nine tracks count as missing.
int SoundStream::JavaTracks::Missing() const {
    int missing = 0;
    for (int id : m_track) missing += id <= 0;
    return missing;
}

// ---------------------------------------------------------------------------------------------
// SoundStream

SoundStream::SoundStream() : m_lockAdapter(*this), m_mixer(&m_lockAdapter) {
    std::strncpy(m_threadName, "SST_SoundStream", sizeof m_threadName - 1);
}

namespace {
std::atomic<bool> g_frameDrivenTicks{false};
// Most ticks one Vsync mixes when frame-driven (a second of sound).
constexpr int kMaxDrivenTicks = 50;
}  // namespace

void SoundStream::SetFrameDrivenTicks(bool on) { g_frameDrivenTicks.store(on); }
bool SoundStream::FrameDrivenTicks() { return g_frameDrivenTicks.load(); }

bool SoundStream::Start() {
    if (m_destroyed) return false;
    if (IsTHStarted()) return true;
    // The mode is latched here, before the thread starts, so that Vsync and THExecute agree on
    // which of them mixes for as long as the stream runs.
    m_frameDriven.store(g_frameDrivenTicks.load());
    m_nextTick = platform::clock::monotonicMicros();
    m_output.Open();
    if (THStart(0)) return true;
    engine::log("sound: the mixer thread could not start");
    return false;
}

SoundStream::~SoundStream() { Destroy(); }

void SoundStream::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    // The order matters: the thread uses the tracks and the mixer until it is joined, so it ends
    // first, then the tracks close, then the decoders go.
    THStop();
    m_output.Close();
    m_mixer.ReleaseAll();
}

void SoundStream::THExecute() {
    namespace clk = platform::clock;
    if (m_frameDriven.load()) {
        // Vsync mixes; the thread only waits for its end.
        while (!IsTHTerminated()) clk::sleepMicros(uint64_t(SD_TICK_MS) * 1000);
        return;
    }
    uint64_t deadline = clk::monotonicMicros();
    while (!IsTHTerminated()) {
        m_mixer.MixTick(m_output);
        // The deadline advances from the last deadline, not from the time of waking, so lateness
        // does not add up: a tick due at 20 ms that wakes at 21.5 ms is still followed by one due
        // at 40 ms.
        deadline += uint64_t(SD_TICK_MS) * 1000;
        for (;;) {
            if (IsTHTerminated()) return;
            uint64_t now = clk::monotonicMicros();
            if (now >= deadline) {
                // A delay of 100 ms is made up by running the overdue ticks without sleeping;
                // beyond 200 ms the missed ticks are dropped.
                if (now - deadline > kResyncMicros) deadline = now;
                break;
            }
            clk::sleepMicros(deadline - now);
        }
    }
}

void SoundStream::Vsync() {
    if (m_frameDriven.load() && IsTHStarted()) {
        const uint64_t now = platform::clock::monotonicMicros();
        // With the next tick due at 100 ms and the clock at 150 ms, this mixes the ticks of 100,
        // 120 and 140 ms and leaves 160 ms as the next deadline. A frame shorter than a tick may
        // mix none.
        for (int i = 0; i < kMaxDrivenTicks && now >= m_nextTick; ++i) {
            m_mixer.MixTick(m_output);
            m_nextTick += uint64_t(SD_TICK_MS) * 1000;
        }
        if (now >= m_nextTick) m_nextTick = now;  // far behind: start afresh
    }
    // Runs after the driven ticks, so the queues they have just drained are refilled before the
    // next frame.
    m_mixer.Vsync();
}
void SoundStream::PauseAll(bool pause) { m_mixer.PauseAll(pause); }
void SoundStream::StopSd(int handle) { m_mixer.StopSd(handle); }
void SoundStream::StopSdGroup(int handle) { m_mixer.StopSdGroup(handle); }
bool SoundStream::StopSdInstead(int handle) { return m_mixer.StopSdInstead(handle); }
void SoundStream::CleanInstead() { m_mixer.CleanInstead(); }
void SoundStream::StopSdImmediately(int handle) { m_mixer.StopSdImmediately(handle); }
int SoundStream::CheckSoundState(int handle) { return m_mixer.CheckSoundState(handle); }
int SoundStream::ConvMultiHandles(int handle, bool widen) { return m_mixer.ConvMultiHandles(handle, widen); }
void SoundStream::SetPan(int handle, float pan) { m_mixer.SetPan(handle, pan); }
void SoundStream::SetImposedVolume(int handle, int volume) { m_mixer.SetImposedVolume(handle, volume); }
void SoundStream::SetTotalVolume(int group, int volume) { m_mixer.SetTotalVolume(group, volume); }
void SoundStream::ExecPanPlugin(unsigned value) { m_mixer.ExecPanPlugin(value); }
void SoundStream::HoldSdGroup(int handle, bool hold) { m_mixer.HoldSdGroup(handle, hold); }
void SoundStream::CreateWindySd(int kind, int value) { m_mixer.CreateWindySd(kind, value); }
void SoundStream::ReleaseWindySd(int kind) { m_mixer.ReleaseWindySd(kind); }
