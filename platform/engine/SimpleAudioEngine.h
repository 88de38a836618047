#pragma once
// The engine's simple audio engine, as far as the game uses it: background music and effects are
// paused and resumed around background and foreground. Nothing plays; the calls are counted.
namespace engine {

class SimpleAudioEngine {
public:
    static SimpleAudioEngine* getInstance();
    static void end();

    void pauseBackgroundMusic() {
        ++_musicPauses;
        _musicPaused = true;
    }
    void resumeBackgroundMusic() {
        ++_musicResumes;
        _musicPaused = false;
    }
    void pauseAllEffects() { ++_effectPauses; }
    void resumeAllEffects() { ++_effectResumes; }
    bool isBackgroundMusicPaused() const { return _musicPaused; }

    int musicPauseCount() const { return _musicPauses; }
    int musicResumeCount() const { return _musicResumes; }
    int effectPauseCount() const { return _effectPauses; }
    int effectResumeCount() const { return _effectResumes; }

private:
    int _musicPauses = 0, _musicResumes = 0, _effectPauses = 0, _effectResumes = 0;
    bool _musicPaused = false;
};

}  // namespace engine
