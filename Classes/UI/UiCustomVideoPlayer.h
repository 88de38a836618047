#pragma once
// The full-screen video player node: the engine's video player (keeping the aspect ratio), a
// black strip at the bottom that hides when the video completes, the caption line over it, and
// a skip button at the top right.
//
// Events reach the listener after the node's own handling: 0 playing (captions start following
// the play time), 1 paused, 2 stopped, 3 completed (the strip and the caption hide), 4 the
// platform view's further event (the view was tapped). The skip button stops the video (so the
// listener sees 2).
//
// Captions come from VideoCaptionConfig under the file's caption name (the file name without
// folder and extension); each frame the caption whose time holds the play time is shown with its
// text from the language table, and none is shown between captions.
//
// Main thread only.
#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/VideoPlayer.h"

namespace engine {
class LayerColor;
namespace ui {
class Button;
}
}  // namespace engine
class UiPlainText;

class UiCustomVideoPlayer : public engine::Node {
public:
    using Listener = std::function<void(engine::Ref* sender, int event)>;
    static constexpr float kMaxVolume = 1.5f;

    static UiCustomVideoPlayer* create();
    UiCustomVideoPlayer();
    ~UiCustomVideoPlayer() override;
    bool init() override;
    void onEnter() override;
    void update(float dt) override;

    void setVideoEventListener(const Listener& listener) { _listener = listener; }
    void setFilePath(const std::string& path);
    const std::string& getFilePath() const { return _path; }
    // Clamped to 0 .. 1.5.
    void setAudioVolume(float volume);
    float getAudioVolume() const { return _volume; }
    void play();
    void stop();
    // Pauses the video and, as every node, this node's callbacks, actions and listeners.
    void pause() override;
    // A paused video plays on, and its captions with it.
    void resume() override;
    void setSkipVisible(bool visible);
    // Shows the skip button again as last set (after a return to the foreground).
    void setSkipResume();
    // What the skip button does.
    void onSkip();

    engine::VideoPlayer* getPlayer() const { return _player; }
    // The caption shown now ("" for none).
    std::string getCaptionShown() const;
    // The word id of the caption whose time holds now, -1 for none.
    int getCaptionWordId() const { return _captionWord; }
    engine::Node* getSkipButton() const;
    engine::Node* getBottomMask() const;

private:
    void onPlayerEvent(engine::Ref* sender, engine::VideoPlayer::EventType event);
    void refreshCaption();

    engine::VideoPlayer* _player = nullptr;
    engine::LayerColor* _bottomMask = nullptr;
    UiPlainText* _caption = nullptr;
    engine::ui::Button* _skip = nullptr;
    Listener _listener;
    std::string _path;
    std::string _captionName;
    float _volume = 1.f;
    bool _captionsOn = false;
    int _captionWord = -1;
    bool _skipVisible = false;
};
