/*
 * Sums 16-bit PCM tracks into one stereo stream and hands it to a sink. Writers append samples to
 * a track's queue, and mixLocked takes them out again, called by the driver thread, after a change
 * to the tracks, or by pump, depending on the drive. Tracks, sink, drive and counters share
 * mutex_; the functions ending in Locked expect the caller to hold it, and the sink's consume runs
 * under it. A writer blocked on a full queue sleeps on space_, which is notified after room may
 * have appeared.
 */
#include "android/AudioTrack.h"

#include <algorithm>
#include <cstring>

#include "clock/Clock.h"

namespace android {

namespace {

// Writes the low byte first whatever the host's byte order, as WAV requires: 44100 (0xAC44)
// becomes 44 AC.
void put16(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

// Fills the 44 bytes before the samples. The first size field leaves out its own 8 leading bytes,
// hence 36 plus the data: 44 - 8 = 36.
void wavHeader(unsigned char* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);                       // PCM
    put16(h + 22, 2);                       // stereo
    put32(h + 24, AudioTracks::kRate);      // frames per second
    put32(h + 28, AudioTracks::kRate * 4);  // bytes per second
    put16(h + 32, 4);                       // bytes per frame
    put16(h + 34, 16);                      // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

constexpr size_t kRealTimeChunk = 441;  // 10 ms

}  // namespace

// Writes a header with zero sizes to reserve its 44 bytes; close() fills in the real ones. If
// opening or writing fails, file_ stays null, which makes ok() false and turns consume and close
// into no-ops.
WavFileSink::WavFileSink(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return;
    unsigned char h[44];
    wavHeader(h, 0);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

WavFileSink::~WavFileSink() { close(); }

// n counts frames, so n * 2 samples go out, at most 2048 (1024 frames) per round of the buffer.
void WavFileSink::consume(const int16_t* f, size_t n) {
    if (!file_ || n == 0) return;
    unsigned char buf[4096];
    size_t done = 0;
    while (done < n * 2) {
        size_t k = std::min(sizeof buf / 2, n * 2 - done);
        for (size_t i = 0; i < k; i++) put16(buf + 2 * i, (uint16_t)f[done + i]);
        if (std::fwrite(buf, 2, k, file_) != k) return;
        done += k;
    }
    dataBytes_ += n * 4;
}

void WavFileSink::close() {
    if (!file_) return;
    unsigned char h[44];
    // The cap keeps both size fields within 32 bits: 0xFFFFFFD0 + 36 is 0xFFFFFFF4. It is also a
    // multiple of 4, so the size still describes whole frames.
    uint32_t bytes = dataBytes_ > 0xFFFFFFD0u ? 0xFFFFFFD0u : (uint32_t)dataBytes_;
    wavHeader(h, bytes);
    if (std::fseek(file_, 0, SEEK_SET) == 0) std::fwrite(h, 1, sizeof h, file_);
    std::fclose(file_);
    // Clearing the pointer makes a second close, such as the destructor's, do nothing.
    file_ = nullptr;
}

AudioTracks::AudioTracks() = default;

AudioTracks::~AudioTracks() { reset(); }

// Takes the thread out under the lock but joins it with the lock released, because driverLoop
// needs the mutex to see driverStop_ and leave. Writers waiting for room are woken too and give up
// on the flag. It is lowered again at the end so that a later driver can run.
void AudioTracks::stopDriver() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        driverStop_ = true;
        t = std::move(driver_);
    }
    driverWake_.notify_all();
    space_.notify_all();
    if (t.joinable()) t.join();
    std::lock_guard<std::mutex> lock(mutex_);
    driverStop_ = false;
}

// The driver is stopped before the swap, so the old sink gets no more frames once it is closed.
// Passing the current sink again, to change only the drive, does not close it.
void AudioTracks::setSink(std::shared_ptr<AudioSink> sink, AudioDrive drive) {
    stopDriver();
    std::shared_ptr<AudioSink> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(sink_);
        sink_ = std::move(sink);
        drive_ = drive;
        if (drive_ == AudioDrive::RealTime) driver_ = std::thread(&AudioTracks::driverLoop, this);
    }
    space_.notify_all();
    if (old && old != sink_) old->close();
}

std::shared_ptr<AudioSink> AudioTracks::sink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_;
}

// Ids start from 1 again, so an id kept from before may name a new track. A writer still waiting
// finds its track gone and returns what it had queued.
void AudioTracks::reset() {
    stopDriver();
    std::shared_ptr<AudioSink> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tracks_.clear();
        nextId_ = 1;
        old = std::move(sink_);
        drive_ = AudioDrive::Manual;
        underruns_ = mixed_ = 0;
    }
    space_.notify_all();
    if (old) old->close();
}

void AudioTracks::driverLoop() {
    // Paces itself by the monotonic clock in real mode; with a simulated clock only by sleeping.
    uint64_t next = platform::clock::isSimulated() ? 0 : platform::clock::monotonicMicros();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!driverStop_) {
        lock.unlock();
        if (next == 0) {
            platform::clock::sleepMicros(10000);
        } else {
            // The deadline advances in fixed steps, so sleep errors do not add up: from 1000000 it
            // becomes 1010000, and at 1004000 the thread sleeps 6000. A lag of up to 200 ms is
            // made up by mixing without sleeping.
            next += 10000;
            uint64_t now = platform::clock::monotonicMicros();
            if (next > now) platform::clock::sleepMicros(next - now);
            else if (now - next > 200000) next = now;  // far behind (a stopped process): no burst
        }
        lock.lock();
        // The flag may have been raised during the sleep; without this check one more chunk would
        // reach the sink.
        if (driverStop_) break;
        mixLocked(kRealTimeChunk, true);
        space_.notify_all();
    }
}

// Takes up to the given frames from each playing track; a track that runs short adds silence for
// the rest. The sink receives the full count even when nothing plays.
void AudioTracks::mixLocked(size_t frames, bool countUnderruns) {
    if (frames == 0) return;
    acc_.assign(frames * 2, 0);
    for (auto& [id, t] : tracks_) {
        if (!t.playing) continue;
        size_t have = std::min(frames, t.frames());
        if (countUnderruns && t.primed && have < frames) underruns_ += frames - have;
        for (size_t i = 0; i < have; i++) {
            int32_t l, r;
            if (t.channels == 2) {
                l = t.queue.front();
                t.queue.pop_front();
                r = t.queue.front();
                t.queue.pop_front();
            } else {
                l = r = t.queue.front();
                t.queue.pop_front();
            }
            // Sums are kept in 32 bits and clamped once after the last track: 30000 + 10000 gives
            // 40000, written as 32767.
            acc_[2 * i] += (int32_t)((float)l * t.left);
            acc_[2 * i + 1] += (int32_t)((float)r * t.right);
        }
        t.head += have;
    }
    out_.resize(frames * 2);
    for (size_t i = 0; i < frames * 2; i++) out_[i] = (int16_t)std::clamp<int32_t>(acc_[i], -32768, 32767);
    mixed_ += frames;
    if (sink_) sink_->consume(out_.data(), frames);
}

// Mixes until no track plays, or until one is empty and none exceeds its capacity. With A holding
// 1500 of 1000 frames and B empty, two steps of 441 bring A to 618 and the loop ends. Each round
// consumes at least one frame, so it terminates.
void AudioTracks::mixOnWriteLocked() {
    for (;;) {
        size_t least = SIZE_MAX;
        bool over = false, any = false;
        for (auto& [id, t] : tracks_) {
            if (!t.playing) continue;
            any = true;
            least = std::min(least, t.frames());
            if (t.frames() > t.capacity) over = true;
        }
        if (!any) return;
        if (least > 0) {
            mixLocked(least, false);
            continue;
        }
        if (!over) return;
        // Some track starves while another overflows: go on by the fullest, counting the gap.
        size_t most = 0;
        for (auto& [id, t] : tracks_)
            if (t.playing) most = std::max(most, t.frames());
        size_t step = std::min<size_t>(most, kRealTimeChunk);
        mixLocked(step, true);
    }
}

void AudioTracks::pump(size_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    mixLocked(frames, true);
    space_.notify_all();
}

uint64_t AudioTracks::underrunFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underruns_;
}
uint64_t AudioTracks::mixedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixed_;
}
int AudioTracks::trackCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return (int)tracks_.size();
}

// Refusal gives 0, which is never an id because numbering starts at 1. The track starts out not
// playing, and writes may fill it before play.
int AudioTracks::createTrack(int rate, int channels, int bufferFrames) {
    if (rate != kRate || (channels != 1 && channels != 2) || bufferFrames < 1 || bufferFrames > 10 * kRate) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextId_++;
    Track& t = tracks_[id];
    t.channels = channels;
    t.capacity = (size_t)bufferFrames;
    return id;
}

void AudioTracks::play(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tracks_.find(id);
    if (it == tracks_.end()) return;
    it->second.playing = true;
    // Samples queued before play can be mixed now, without waiting for another write.
    if (drive_ == AudioDrive::OnWrite) mixOnWriteLocked();
}

void AudioTracks::pause(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tracks_.find(id);
    if (it == tracks_.end()) return;
    it->second.playing = false;
    // Until the next write after resuming, a short queue is then not counted as an underrun.
    it->second.primed = false;
    // The paused track may have been the empty one holding the others back.
    if (drive_ == AudioDrive::OnWrite) mixOnWriteLocked();
}

void AudioTracks::stop(int id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = tracks_.find(id);
        if (it == tracks_.end()) return;
        it->second.playing = false;
        it->second.primed = false;
        it->second.queue.clear();
        it->second.head = 0;
        if (drive_ == AudioDrive::OnWrite) mixOnWriteLocked();
    }
    space_.notify_all();
}

void AudioTracks::flush(int id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = tracks_.find(id);
        if (it == tracks_.end()) return;
        // The head stays as it is: dropped frames do not count as played.
        it->second.queue.clear();
    }
    space_.notify_all();
}

void AudioTracks::release(int id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tracks_.erase(id);
        if (drive_ == AudioDrive::OnWrite) mixOnWriteLocked();
    }
    space_.notify_all();
}

// Returns the samples taken, which may be fewer than count when the wait is given up. The mutex is
// released while waiting, so the track is looked up again on each round.
int AudioTracks::write(int id, const int16_t* samples, size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = tracks_.find(id);
    if (it == tracks_.end()) return -3;
    const size_t ch = (size_t)it->second.channels;
    if (count % ch != 0 || (count && !samples)) return -2;
    size_t done = 0;
    while (done < count) {
        it = tracks_.find(id);
        if (it == tracks_.end()) break;  // released while waiting
        Track& t = it->second;
        // Room is in samples: a stereo track with 900 of 1000 frames queued has room for 200.
        // Being a multiple of the channel count, it never splits a frame.
        size_t room = t.capacity > t.frames() ? (t.capacity - t.frames()) * ch : 0;
        if (drive_ != AudioDrive::RealTime) room = count - done;  // nothing consumes by time
        if (room == 0) {
            // A blocking write: waits for the real-time driver, or gives up when it stops or
            // the track is not playing (nothing would ever make room).
            if (!t.playing || driverStop_ || drive_ != AudioDrive::RealTime) break;
            // The timeout lets the loop notice a pause, which does not notify space_.
            space_.wait_for(lock, std::chrono::milliseconds(50));
            continue;
        }
        size_t k = std::min(room, count - done);
        t.queue.insert(t.queue.end(), samples + done, samples + done + k);
        if (t.playing) t.primed = true;
        done += k;
        if (drive_ == AudioDrive::OnWrite) mixOnWriteLocked();
    }
    return (int)done;
}

// Gains apply at mixing time, so they also affect samples already queued.
int AudioTracks::setStereoVolume(int id, float left, float right) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tracks_.find(id);
    if (it == tracks_.end()) return -3;
    it->second.left = std::clamp(left, 0.0f, 1.0f);
    it->second.right = std::clamp(right, 0.0f, 1.0f);
    return 0;
}

int AudioTracks::playbackHeadPosition(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tracks_.find(id);
    if (it == tracks_.end()) return -3;
    // Masking keeps the result non-negative, apart from the -3 error; the position wraps to 0
    // after 2^31 frames, about 13.5 hours.
    return (int)(it->second.head & 0x7FFFFFFF);
}

}  // namespace android
