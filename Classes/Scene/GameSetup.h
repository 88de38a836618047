#pragma once
// The settings panel: music and sound-effect muting with a ten-bar level display, the player
// name and, from the title screen, the language; it also carries the window-size sub-panel and
// the 3D-sound switch, which both callers' layouts keep hidden. Every setting lives in the
// player record's settings word (sys_flags in Record/GameRecord.h); the panel edits it in place
// and has the record saved when it closes after a change.
//
// Made once by the title screen (caller 10) and by the play scene for the pause menu (caller 11),
// laid out for its caller (resetUIStyle) and then shown and hidden (setSetupVisible). Closing
// from the title screen after a language change rebuilds the title scene through "ReloadScene";
// closing from the pause menu calls the pause callback with true.
//
// setVolume (static) applies one stored sound setting to the mixer: 20 the music volume, 21 the
// sound-effect volume (0 while muted, else level x 12; the mixer ignores a value above 127), 22
// the 3D-sound switch.
//
// Layouts: "game_field/ui/GameSetup/GameSetup.ExportJson" with the window sub-panel
// "GameSetup_screen.ExportJson" ("screenSetting") and the language list "GameSetup_lang.ExportJson"
// ("langSetting") beside it. Every widget the panel names must be in them.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Node.h"
#include "engine/Types.h"
#include "engine/ui/Widget.h"

namespace engine {
class EventListenerKeyboard;
namespace ui {
class ImageView;
class ScrollView;
class Slider;
class TextField;
}  // namespace ui
}  // namespace engine
class SoundEnvelope;
struct _SAVE_INFO;

class GameSetup : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using PauseCallback = std::function<void(bool)>;
    using ClickObserver = std::function<void(engine::Ref*, TouchType)>;

    static constexpr const char* kLayout = "game_field/ui/GameSetup/GameSetup.ExportJson";
    static constexpr const char* kScreenLayout = "game_field/ui/GameSetup/GameSetup_screen.ExportJson";
    static constexpr const char* kLangLayout = "game_field/ui/GameSetup/GameSetup_lang.ExportJson";
    static constexpr int kCallerTitle = 10;
    static constexpr int kCallerPause = 11;
    static constexpr int kChannelMusic = 20;
    static constexpr int kChannelEffect = 21;
    static constexpr int kPanSwitch = 22;
    static constexpr int kBars = 10;
    static constexpr int kLanguages = 13;
    static constexpr int kWindowRows = 5;
    static constexpr int kMsgBoxTag = 13;
    enum eTag {
        TAG_CLOSE = 20642,
        TAG_MUSIC_UP = 20643,
        TAG_MUSIC_DOWN = 20644,
        TAG_MUSIC_MUTE = 20645,
        TAG_EFFECT_UP = 20646,
        TAG_EFFECT_DOWN = 20647,
        TAG_EFFECT_MUTE = 20648,
        TAG_WINDOW_OPEN = 20649,
        TAG_WINDOW_CLOSE = 20650,
        TAG_WINDOW_ROW0 = 20651,  // .. 20655 (row 4: full screen)
        TAG_PAN = 20656,
        TAG_NAME_OPEN = 20657,
        TAG_NAME_OK = 20658,
        TAG_NAME_CLOSE = 20659,
        TAG_LANG_OPEN = 20660,
        TAG_LANG_CLOSE = 20661,
        TAG_LANG_ROW0 = 20662,  // .. 20674
    };

    static GameSetup* create();
    GameSetup();
    ~GameSetup() override;
    bool init() override;

    // Lays the panel out for caller 10 or 11; other values change nothing.
    void resetUIStyle(int caller);
    void setSetupVisible(bool show, int caller);
    bool isSetupVisible() const;
    void setPauseCallback(PauseCallback callback) { m_pauseCallback = std::move(callback); }
    void setOnClickWCallback(ClickObserver callback) { m_clickObserver = std::move(callback); }
    // The back key: closes the open panel; false when it was not shown.
    bool TryToCloseSetupScene();
    // The mixer value setVolume applies for 20 or 21 (-1 for anything else).
    static int volumeFor(int which);
    static void setVolume(int which);
    void setWindowVisible(bool visible);
    void setLanguageVisible(bool visible);

    void onClickUiW(engine::Ref* sender, TouchType type);
    void setSoundUI(int channel, int level, bool fromMute);
    void setPanUI();
    void setPlayerName();
    void setWindowState(int oldFull, int oldSize, int newFull, int newSize);
    void setLanguage(int oldLanguage, int newLanguage);
    void setBtnTextClickState(engine::ui::Widget* button, bool pressed);
    void msgCallback(unsigned short code);
    void TextFieldListener(engine::Ref* sender, int event);
    void langscrollEvent(engine::Ref* sender, int event);
    void sliderCallback(engine::Ref* sender, int event);
    void scrollEvent(engine::Ref* sender, TouchType type);

    // ---- state, for the screens that host the panel and for tests ----
    int caller() const { return m_nCaller; }
    bool windowChanged() const { return m_bWindowChanged; }
    bool soundChanged() const { return m_bSoundChanged; }
    bool languageChanged() const { return m_bLanguageChanged; }
    int musicLevel() const { return m_nMusicLevel; }
    int effectLevel() const { return m_nEffectLevel; }
    engine::ui::Widget* getMainLayout() const { return m_pMain; }
    const std::vector<engine::ui::ImageView*>& musicBars() const { return m_musicBars; }
    const std::vector<engine::ui::ImageView*>& effectBars() const { return m_effectBars; }

private:
    void initWindow();
    void initLanguage();
    void initVolume();
    void onKeyBoardPressed(int key) {}
    void listen(engine::ui::Widget* button, int tag);
    uint64_t flags() const;
    void setFlags(uint64_t f);
    engine::ui::Widget* find(const char* path) const;

    _SAVE_INFO* m_pSave = nullptr;
    engine::ui::Widget* m_pMain = nullptr;
    int m_nCaller = -1;
    bool m_bWindowChanged = false;
    bool m_bSoundChanged = false;
    bool m_bLanguageChanged = false;
    SoundEnvelope* m_pSound = nullptr;
    PauseCallback m_pauseCallback;
    ClickObserver m_clickObserver;
    std::vector<engine::ui::ImageView*> m_musicBars;
    std::vector<engine::ui::ImageView*> m_effectBars;
    engine::Vec2 m_touchBegan;
    engine::Vec2 m_lastDrag;
    int m_nMusicLevel = 0;
    int m_nEffectLevel = 0;
    std::vector<float> m_writeRestY;
    int m_nLangPercent = 0;
    engine::Rect m_langRect;
    bool m_bSkipLangScroll = true;
    engine::ui::Slider* m_pLangSlider = nullptr;
    engine::ui::ScrollView* m_pLangList = nullptr;
    engine::EventListenerKeyboard* m_pKeyboard = nullptr;
};
