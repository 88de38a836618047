#pragma once
// Type-writer text: the text appears character by character, stays for the hold time, then the
// node hides itself.
//
// The reveal rate: characters / duration when a duration is set; else the speed (characters a
// second) when set; else characters / reveal time when that is above 0; else all at once.
// Events to the callback: 1 play started, 2 the whole text is shown, 3 the hold has ended (the
// node is hidden just before). A new playText starts over.
//
// Main thread only.
#include <functional>
#include <string>

#include "engine/Node.h"

class UiPlainText;

class UiPlayableText : public engine::Node {
public:
    enum eEvent { EVENT_PLAY_START = 1, EVENT_SHOWN_ALL = 2, EVENT_HOLD_END = 3 };
    struct UiData {
        float speed = -1.f;     // characters a second; <= 0 unset
        float duration = -1.f;  // seconds for the whole text; <= 0 unset
        float revealTime = 0.f;
        float holdTime = 3.f;
        std::string text;
        void reset() { *this = UiData(); }
    };
    using Callback = std::function<void(engine::Node* node, int event)>;

    static UiPlayableText* create();
    bool init() override;
    void onEnter() override;
    void update(float dt) override;

    void setContentDimensions(const engine::Size& size);
    void setUiPlayableTextCallback(const Callback& cb) { _callback = cb; }
    UiData* getUiData() { return &_data; }
    void playText(const UiData* data);
    bool isPlaying() const { return _state != State::Idle; }
    // The part shown now.
    const std::string& getShownText() const;
    UiPlainText* getLabel() const { return _label; }
    // Texts keep a byte-order mark as they are.
    static std::string remove_utf8_bom(const std::string& text) { return text; }

private:
    UiPlayableText() = default;
    void raise(int event);
    enum class State { Idle, Revealing, Holding };

    UiData _data;
    Callback _callback;
    UiPlainText* _label = nullptr;
    State _state = State::Idle;
    float _elapsed = 0.f;
    float _rate = 0.f;  // characters a second; 0: all at once
    size_t _total = 0;
    size_t _shown = 0;
};
