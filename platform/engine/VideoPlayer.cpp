/*
 * Simulates playback as a small state machine over _playing, _paused and _time. play() finds the
 * file's duration on first use, update() moves the time forward, and state changes reach the
 * listener through raise(), which also records them. In those methods the fields are set before
 * raise() is called, so a listener sees the new state and may call back into the player.
 */
#include "engine/VideoPlayer.h"

#include <cstdlib>
#include <cstring>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

namespace {
// One table for all players, built on first use.
std::map<std::string, float>& durations() {
    static std::map<std::string, float> table;
    return table;
}
}  // namespace

VideoPlayer* VideoPlayer::create() {
    auto* p = new VideoPlayer();
    if (p->init()) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

bool VideoPlayer::init() {
    if (!Node::init()) return false;
    return true;
}

void VideoPlayer::onEnter() {
    Node::onEnter();
    // Without this the node would get no update() calls and the play time would stand still.
    scheduleUpdate();
}

void VideoPlayer::setMediaDuration(const std::string& path, float seconds) { durations()[path] = seconds; }
void VideoPlayer::clearMediaDurations() { durations().clear(); }

void VideoPlayer::setFileName(const std::string& path) {
    if (path == _fileName) return;
    _fileName = path;
    // A negative duration makes the next play() open the new file. A running video is dropped here
    // without an event.
    _duration = -1.f;
    _time = 0.f;
    _playing = false;
    _paused = false;
}

bool VideoPlayer::openFile() {
    auto it = durations().find(_fileName);
    if (it != durations().end()) {
        // A registered duration wins over the file's contents; a negative one counts as 0.
        _duration = it->second < 0.f ? 0.f : it->second;
        return true;
    }
    if (_fileName.empty()) return false;
    Data d = FileUtils::getInstance()->getDataFromFile(_fileName);
    static const char kTag[] = "duration=";
    const size_t tagLen = sizeof kTag - 1;
    if (d.getSize() <= ssize_t(tagLen) || std::memcmp(d.getBytes(), kTag, tagLen) != 0) return false;
    // strtod needs a terminated string, so at most 32 bytes after the tag are copied into one:
    // "duration=12.5" leaves "12.5".
    std::string number(reinterpret_cast<const char*>(d.getBytes()) + tagLen,
                       size_t(d.getSize()) - tagLen > 32 ? 32 : size_t(d.getSize()) - tagLen);
    char* end = nullptr;
    double v = std::strtod(number.c_str(), &end);
    // Written as !(v >= 0.0) so that NaN is refused along with negative numbers.
    if (end == number.c_str() || !(v >= 0.0) || v > 86400.0) return false;
    _duration = float(v);
    return true;
}

void VideoPlayer::raise(EventType event) {
    _history.push_back("event " + std::to_string(int(event)));
    if (_callback) {
        // The listener may drop the last reference of this node.
        retain();
        // A copy, because the listener may replace _callback while it runs.
        auto cb = _callback;
        cb(this, event);
        release();
    }
}

void VideoPlayer::play() {
    _history.push_back("play");
    if (_duration < 0.f && !openFile()) {
        log("video player: cannot open \"%s\"", _fileName.c_str());
        raise(EventType::STOPPED);
        return;
    }
    // Playing again after the end starts from the beginning.
    if (_time >= _duration) _time = 0.f;
    _playing = true;
    _paused = false;
    raise(EventType::PLAYING);
}

void VideoPlayer::pause() {
    Node::pause();
    _history.push_back("pause");
    if (!_playing) return;
    _playing = false;
    _paused = true;
    raise(EventType::PAUSED);
}

void VideoPlayer::resume() {
    Node::resume();
    _history.push_back("resume");
    // Only a paused video continues; one that was stopped or has finished stays as it is.
    if (!_paused) return;
    _paused = false;
    _playing = true;
    raise(EventType::PLAYING);
}

void VideoPlayer::stop() {
    _history.push_back("stop");
    if (!_playing && !_paused) return;
    _playing = false;
    _paused = false;
    _time = 0.f;
    raise(EventType::STOPPED);
}

void VideoPlayer::touch() {
    _history.push_back("touch");
    if (_userInput && (_playing || _paused)) raise(EventType::TOUCHED);
}

void VideoPlayer::seekTo(float seconds) {
    _history.push_back("seek");
    // Before the file has been opened there is no range to clamp to, so the seek is only recorded.
    if (_duration < 0.f) return;
    _time = seconds < 0.f ? 0.f : (seconds > _duration ? _duration : seconds);
}

void VideoPlayer::update(float dt) {
    if (!_playing || dt <= 0.f) return;
    _time += dt;
    if (_time >= _duration) {
        _time = _duration;
        // Cleared before the event, so a listener that calls play() on completion restarts the
        // video and its new state is kept.
        _playing = false;
        raise(EventType::COMPLETED);
    }
}

}  // namespace engine
