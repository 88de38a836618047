/*
 * Drives the engine's video player and keeps the caption line in step with it. Player events
 * arrive in onPlayerEvent(), which switches caption tracking on or off and then forwards the event
 * number to the listener. While tracking is on, update() looks up the caption for the current play
 * time each frame. Volume, skip visibility and path are kept on the node as well as passed on, so
 * they can be read back or reapplied.
 */
#include "UI/UiCustomVideoPlayer.h"

#include "Stream/LanguageWord.h"
#include "UI/UiPlainText.h"
#include "UI/VideoCaptionConfig.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/ui/Widgets.h"

namespace {
constexpr float kStripHeight = 80.f;
constexpr float kCaptionSize = 24.f;
}  // namespace

// A node that fails init() is deleted and null returned. A good one is autoreleased, so the caller
// must add it to a parent or retain it.
UiCustomVideoPlayer* UiCustomVideoPlayer::create() {
    auto* p = new UiCustomVideoPlayer();
    if (p->init()) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

UiCustomVideoPlayer::UiCustomVideoPlayer() = default;
UiCustomVideoPlayer::~UiCustomVideoPlayer() = default;

bool UiCustomVideoPlayer::init() {
    if (!Node::init()) return false;
    engine::Director* d = engine::Director::getInstance();
    engine::Size vs = d->getVisibleSize();
    setContentSize(vs);
    setPosition(d->getVisibleOrigin());

    _player = engine::VideoPlayer::create();
    _player->setContentSize(vs);
    _player->setKeepAspectRatioEnabled(true);
    _player->setFullScreenEnabled(true);
    _player->addEventListener(
        [this](engine::Ref* sender, engine::VideoPlayer::EventType e) { onPlayerEvent(sender, e); });
    addChild(_player, 0);

    _bottomMask = engine::LayerColor::create(engine::Color4B(0, 0, 0, 255), vs.width, kStripHeight);
    addChild(_bottomMask, 1);

    _caption = UiPlainText::create("", kCaptionSize);
    _caption->setPosition(vs.width / 2, kStripHeight / 2);
    _caption->setVisible(false);
    addChild(_caption, 2);

    _skip = engine::ui::Button::create();
    _skip->setName("btn_skip");
    _skip->setTitleText("SKIP");
    _skip->setTitleFontSize(kCaptionSize);
    // Without this the button would fit itself to its title and drop the 120 x 48 size set next.
    _skip->ignoreContentAdaptWithSize(false);
    _skip->setContentSize(engine::Size(120, 48));
    // The top right corner is the anchor, so the position below puts that corner 20 units in from
    // both screen edges.
    _skip->setAnchorPoint(engine::Vec2(1, 1));
    _skip->setPosition(engine::Vec2(vs.width - 20, vs.height - 20));
    _skip->setVisible(false);
    _skip->setTouchEnabled(true);
    _skip->addClickEventListener([this](engine::Ref*) { onSkip(); });
    addChild(_skip, 3);
    return true;
}

void UiCustomVideoPlayer::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

engine::Node* UiCustomVideoPlayer::getBottomMask() const { return _bottomMask; }
engine::Node* UiCustomVideoPlayer::getSkipButton() const { return _skip; }

void UiCustomVideoPlayer::setFilePath(const std::string& path) {
    _path = path;
    // refreshCaption() looks captions up by this name, so it has to change together with the path.
    _captionName = VideoCaptionConfig::videoNameOfPath(path);
    _player->setFileName(path);
}

void UiCustomVideoPlayer::setAudioVolume(float volume) {
    // Written as a negated test so that NaN becomes 0 too, as a negative volume does. A request of
    // 2.0 ends as 1.5.
    if (!(volume >= 0.f)) volume = 0.f;
    if (volume > kMaxVolume) volume = kMaxVolume;
    _volume = volume;
    _player->setVolume(volume);
}

void UiCustomVideoPlayer::play() { _player->play(); }
void UiCustomVideoPlayer::stop() { _player->stop(); }
void UiCustomVideoPlayer::pause() {
    // Pausing the node stops update(), so the caption on screen stays as it is while the video
    // stands still.
    engine::Node::pause();
    _player->pause();
}

void UiCustomVideoPlayer::resume() {
    engine::Node::resume();
    _player->resume();
}

void UiCustomVideoPlayer::setSkipVisible(bool visible) {
    // Remembered apart from the button's own state, so setSkipResume() can restore it later.
    _skipVisible = visible;
    _skip->setVisible(visible);
}

void UiCustomVideoPlayer::setSkipResume() { _skip->setVisible(_skipVisible); }

void UiCustomVideoPlayer::onSkip() { stop(); }

void UiCustomVideoPlayer::onPlayerEvent(engine::Ref* sender, engine::VideoPlayer::EventType event) {
    switch (event) {
        case engine::VideoPlayer::EventType::PLAYING:
            _captionsOn = true;
            // Shows a caption due at the start at once instead of on the next frame.
            refreshCaption();
            break;
        case engine::VideoPlayer::EventType::COMPLETED:
            _bottomMask->setVisible(false);
            _captionsOn = false;
            _captionWord = -1;
            _caption->setVisible(false);
            break;
        // Unlike completion, a stop leaves the bottom strip as it is.
        case engine::VideoPlayer::EventType::STOPPED:
            _captionsOn = false;
            _captionWord = -1;
            _caption->setVisible(false);
            break;
        default: break;
    }
    if (_listener) {
        // The listener may release this node or set another listener while it runs. The retain
        // keeps the node alive until the call returns, and the local copy keeps the running
        // function alive.
        retain();
        Listener l = _listener;
        l(this, int(event));
        release();
    }
}

void UiCustomVideoPlayer::update(float dt) {
    if (_captionsOn) refreshCaption();
}

void UiCustomVideoPlayer::refreshCaption() {
    const VideoCaptionConfig* cfg = VideoCaptionConfig::m_sSingleton;
    const VideoCaptionConfig::Caption* c = cfg ? cfg->findCaptionAt(_captionName, _player->getCurrentTime()) : nullptr;
    // Set even when the language table gives no text, so the word id can be valid while the
    // caption line is hidden.
    _captionWord = c ? c->langIdx : -1;
    if (!c) {
        _caption->setVisible(false);
        return;
    }
    CLanguageWord* words = CLanguageWord::m_sSingleton;
    std::string text = words ? words->GetRelativeWord(c->langIdx) : std::string();
    // This runs every frame, so the label is given its text only when that changes.
    if (text != _caption->getString()) _caption->setString(text);
    _caption->setVisible(!text.empty());
}

std::string UiCustomVideoPlayer::getCaptionShown() const {
    return _caption->isVisible() ? _caption->getString() : std::string();
}
