#pragma once
// The secrets panel of a stage: one picture per hidden object of the stage, a hook on those found
// in this or an earlier play, a tip button on those still hidden, and the count found/total.
//
// Panel layout "game_field/ui/GameGallery/GameGallery.ExportJson": "img_bg/img_blood/img_title"
// (the title picture, read with the language redirection), "btn_X" (close), "scrollview",
// "slider", "pn_shelter" (the cover of the gallery guide) and "img_bottom" with the bitmap-font
// label "txt_count".
//
// Object list "game_field/ui/GameGallery/UiObjListPos_" + stage name + ".ExportJson": a layout
// whose direct children are the pictures, each named "img_" + the object type's armaName. A
// picture's child button named the picture's name + "_tip" is the tip of the still hidden object;
// loading moves it onto the list at the same place (for a picture anchored at its centre). The
// demo, tutorial and test stages have no list: the panel opens empty, 0/0.
//
// The found marks come from the discovery record (GalleryTips) each time the panel shows; the
// object types from the stage hub's type table. They only grow while the panel lives.
//
// Screen lock: 1 when the panel shows, 2 when it hides. The back key closes the panel and the tip
// box this panel opened (the shared message box with tag 14), the box also while the panel is
// hidden.
//
// Main thread only.
#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/ui/Widget.h"

namespace engine::ui {
class ImageView;
class ScrollView;
class Slider;
}  // namespace engine::ui

class GameGallery : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using LockFunc = std::function<void(engine::Node*, int)>;

    static constexpr const char* kLayout = "game_field/ui/GameGallery/GameGallery.ExportJson";
    static constexpr const char* kListPrefix = "game_field/ui/GameGallery/UiObjListPos_";
    static constexpr const char* kTitlePicture = "game_field/ui/MultiLanguageText/ui_image_ui_titlewords_secrets.png";
    static constexpr const char* kHookPicture = "game_field/ui/MultiLanguageText/ui_ingame_hook_s.png";
    enum : int { kTagClose = 20698, kTagTip = 20699 };
    static constexpr int kMsgBoxTag = 14;
    static constexpr int kMsgBoxStyle = 17;
    static constexpr int kWordTip = 15;
    static constexpr float kSliderHeight = 420.f;
    static constexpr int kLock = 1;
    static constexpr int kUnlock = 2;

    static GameGallery* create();
    bool init() override;

    // Loads the stage's object list (nothing for the demo, tutorial and test stages).
    void loadObjJson(std::string& stageName);
    void setGalleryVisible(bool show);
    // Marks the found objects and sets the count label.
    void setGalleryObjState();
    // count > 0: the panel counts that many items; otherwise the real number of pictures again.
    // The cover "pn_shelter" shows with the flag.
    void forceSetUI(int count, bool shelter);
    int getMaxCount() const { return m_nItemCount; }
    void setScreenLockCallback_gallery(LockFunc f) { m_onLock = std::move(f); }
    void onClickUiW(engine::Ref* sender, TouchType type);
    void scrollEvent(engine::Ref* sender, int type);
    void sliderCallback(engine::Ref* sender, int type);
    // The back key; true when it closed the panel or its tip box.
    bool TryToCloseGallery();

    engine::ui::Widget* getLayout() const { return m_pLayout; }
    engine::ui::Widget* getObjList() const { return m_pList; }
    engine::ui::Slider* getSlider() const { return m_pSlider; }
    engine::ui::ScrollView* getScrollView() const { return m_pScroll; }

private:
    void initUI();
    void lock(int event);
    void showTip();

    engine::ui::Widget* m_pLayout = nullptr;
    engine::ui::Slider* m_pSlider = nullptr;
    engine::ui::ScrollView* m_pScroll = nullptr;
    LockFunc m_onLock;
    int m_nItemCount = 0;
    bool m_bSkipScroll = false;
    engine::ui::Widget* m_pList = nullptr;
    engine::ui::ImageView* m_pHook = nullptr;
    // The pictures of the list (its children before the tip buttons joined them).
    int m_nPictures = 0;
};
