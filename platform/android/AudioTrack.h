#pragma once
// The app's audio output class, "com/brambleworks/quillwake/util/TolvAudioTrack", as the host
// plays it: any number of PCM tracks (16-bit, 44.1 kHz, mono or stereo) summed into one stereo
// sink chosen by the host.
//
// Its static Java methods (registered by JavaSide):
//   "createTrack"  "(III)I"   sample rate (44100 only), channel count (1 or 2), buffer size in
//                             frames (1..441000) -> track id (1, 2, ...), 0 when refused
//   "play"         "(I)V"     starts or resumes the track
//   "pause"        "(I)V"     stops consuming, keeps what is queued
//   "stop"         "(I)V"     stops, drops what is queued, playback position back to 0
//   "flush"        "(I)V"     drops what is queued
//   "release"      "(I)V"     the id is no longer valid
//   "write"        "(I[SII)I" id, samples, offset and count in samples (whole frames) -> samples
//                             taken, -3 for an unknown id, -2 for a bad offset or count
//   "setStereoVolume" "(IFF)I" left and right gain 0..1 -> 0, or -3 for an unknown id
//   "getPlaybackHeadPosition" "(I)I" frames consumed since play/stop -> frames, or -3
//
// How the sink consumes (the drive):
//   RealTime  a thread of this class takes 441 frames every 10 ms (the null sink's pace); a write
//             waits while its track's buffer is full, like a blocking write on the phone; a
//             playing track that has been written to but has too little is an underrun.
//   OnWrite   nothing waits: after every write, as many frames as every playing track has are
//             mixed; a track holding more than its buffer size pushes the mix on, and the tracks
//             that lack frames then count underruns. Deterministic for a given order of writes.
//   Manual    only pump() consumes (tests).
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace android {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Interleaved stereo frames.
    virtual void consume(const int16_t* frames, size_t frameCount) = 0;
    virtual void close() {}
};

// Throws the sound away, counting the frames.
class NullSink : public AudioSink {
public:
    void consume(const int16_t*, size_t n) override { frames_ += n; }
    uint64_t frames() const { return frames_; }

private:
    uint64_t frames_ = 0;
};

// Keeps every sample (tests).
class MemorySink : public AudioSink {
public:
    void consume(const int16_t* f, size_t n) override { samples_.insert(samples_.end(), f, f + n * 2); }
    const std::vector<int16_t>& samples() const { return samples_; }

private:
    std::vector<int16_t> samples_;
};

// A 44.1 kHz 16-bit stereo WAV file; its sizes are written on close.
class WavFileSink : public AudioSink {
public:
    explicit WavFileSink(const std::string& path);
    ~WavFileSink() override;
    bool ok() const { return file_ != nullptr; }
    void consume(const int16_t* f, size_t n) override;
    void close() override;

private:
    std::FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
};

enum class AudioDrive { RealTime, OnWrite, Manual };

class AudioTracks {
public:
    static constexpr int kRate = 44100;

    AudioTracks();
    ~AudioTracks();

    // Chooses the sink and how it consumes. Replacing a sink closes the old one.
    void setSink(std::shared_ptr<AudioSink> sink, AudioDrive drive);
    std::shared_ptr<AudioSink> sink() const;
    // Mixes this many frames of every playing track into the sink (every drive may call it).
    void pump(size_t frames);
    // Drops every track and closes the sink; the next setSink starts afresh.
    void reset();

    uint64_t underrunFrames() const;
    uint64_t mixedFrames() const;
    int trackCount() const;

    // The Java methods.
    int createTrack(int rate, int channels, int bufferFrames);
    void play(int id);
    void pause(int id);
    void stop(int id);
    void flush(int id);
    void release(int id);
    int write(int id, const int16_t* samples, size_t count);
    int setStereoVolume(int id, float left, float right);
    int playbackHeadPosition(int id);

private:
    struct Track {
        int channels = 2;
        size_t capacity = 0;  // frames
        bool playing = false;
        bool primed = false;  // written to since play
        float left = 1, right = 1;
        std::deque<int16_t> queue;  // interleaved in the track's channel count
        uint64_t head = 0;
        size_t frames() const { return queue.size() / (size_t)channels; }
    };

    void mixLocked(size_t frames, bool countUnderruns);
    void mixOnWriteLocked();
    void stopDriver();
    void driverLoop();

    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::map<int, Track> tracks_;
    int nextId_ = 1;
    std::shared_ptr<AudioSink> sink_;
    AudioDrive drive_ = AudioDrive::Manual;
    std::thread driver_;
    bool driverStop_ = false;
    std::condition_variable driverWake_;
    uint64_t underruns_ = 0;
    uint64_t mixed_ = 0;
    std::vector<int32_t> acc_;
    std::vector<int16_t> out_;
};

}  // namespace android
