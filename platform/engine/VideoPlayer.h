#pragma once
// The video player stand-in. Nothing is decoded: a file "plays" for its duration, advanced by the
// node's update (the scheduler's step, which follows the game clock), and the player raises the
// platform player's events as it goes.
//
// The duration of a file: a value registered with setMediaDuration (what tests and the host do),
// else a file of our own sample format, whose text begins with "duration=" and the seconds. A file
// that has neither cannot be opened: play() logs it and raises STOPPED, and nothing plays.
//
// Events: PLAYING on play and resume, PAUSED, STOPPED on stop, COMPLETED when the time reaches
// the duration (the player then stands stopped at the end), and TOUCHED, the platform view's
// further event: the player was tapped (touch(), while user input is on). Every call and event
// is recorded in order (what tests read).
//
// Main thread only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

class VideoPlayer : public Node {
public:
    enum class EventType { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3, TOUCHED = 4 };
    using ccVideoPlayerCallback = std::function<void(Ref* sender, EventType event)>;

    static VideoPlayer* create();
    bool init() override;

    void setFileName(const std::string& path);
    const std::string& getFileName() const { return _fileName; }
    void setVolume(float volume) { _volume = volume; }
    float getVolume() const { return _volume; }
    void setKeepAspectRatioEnabled(bool on) { _keepAspect = on; }
    void setFullScreenEnabled(bool on) { _fullScreen = on; }
    bool isFullScreenEnabled() const { return _fullScreen; }
    void setUserInputEnabled(bool on) { _userInput = on; }

    void play();
    // Also pause and resume the node's scheduled callbacks, actions and listeners.
    void pause() override;
    void resume() override;
    void stop();
    // Moves the play time (clamped to the file's duration).
    void seekTo(float seconds);
    bool isPlaying() const { return _playing; }
    float getCurrentTime() const { return _time; }
    float getDuration() const { return _duration; }
    // A tap on the playing view (the host's input, or a test).
    void touch();

    void addEventListener(const ccVideoPlayerCallback& callback) { _callback = callback; }
    // Advances the play time while playing.
    void update(float dt) override;
    void onEnter() override;

    // ---- the stand-in's own controls ----
    static void setMediaDuration(const std::string& path, float seconds);
    static void clearMediaDurations();
    // The record: "play", "pause", "resume", "stop", "seek", and "event N" for each raised event.
    const std::vector<std::string>& history() const { return _history; }

protected:
    VideoPlayer() = default;
    void raise(EventType event);
    bool openFile();

    std::string _fileName;
    float _duration = -1.f;  // < 0: not opened
    float _time = 0.f;
    float _volume = 1.f;
    bool _playing = false;
    bool _paused = false;
    bool _keepAspect = false;
    bool _fullScreen = false;
    bool _userInput = true;
    ccVideoPlayerCallback _callback;
    std::vector<std::string> _history;
};

}  // namespace engine
