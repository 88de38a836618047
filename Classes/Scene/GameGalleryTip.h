#pragma once
// The found-item tips of a stage: when a tap discovers a hidden object, a notice ("found" and the
// object's tips title) slides in at the right edge, waits, drops away and only then reports the
// new found count to the HUD. While something has been found, a found object on screen shines
// now and then (effect 10015), one after the other in ascending object id order.
//
// Notice layout "game_field/ui/GameGalleryTip/GameSecretTip.ExportJson": "img_BG",
// "img_exclamation", "lb_find" (word 11) and "lb_name". Each notice is a clone of the hidden
// template and lives 2.3 s (0.3 in, 1 wait, 0.5 down, 0.5 fade while down).
//
// The play scene reports every scripted object that is created or removed (the map holds no
// ownership; an object is reported removed before it goes), calls update each frame, and pauses
// the hints with the game. Time is the stage clock (CityMgr::getGameTick).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>

#include "engine/Node.h"

namespace engine::ui {
class Widget;
}
class VillagerBase;

class GameGalleryTip : public engine::Node {
public:
    static constexpr const char* kLayout = "game_field/ui/GameGalleryTip/GameSecretTip.ExportJson";
    static constexpr int kWordFound = 11;
    static constexpr int kEffectShine = 10015;
    static constexpr int16_t kGuideTip = 8;
    static constexpr float kMinWidth = 200.f;
    static constexpr float kHeight = 60.f;

    static GameGalleryTip* create();
    bool init() override;

    // Next hint = now + 1.2 s to 4.8 s in steps of 0.4 s.
    void initEffectTimer();
    // The found count of the stage from the discovery record, passed to the HUD.
    void initCurCount();
    void setGalleryBtnCallback(std::function<void(int)> f) { m_onCount = std::move(f); }
    // Shows the notice of a discovery just made.
    void addGalleryTip(VillagerBase* object);
    // The end of a notice: the HUD gets the count; the notice goes.
    void removeTipUI(engine::Node* notice);
    // The frame step: the hints run while something is found and they are not paused.
    void update(float dt) override;
    void pauseEffect(bool pause) { m_bPaused = pause; }
    // The play scene's zoom steps report whether the map is zoomed out; the tips have no use for
    // it (the hints do not depend on the zoom), so nothing is kept and the flag reads false.
    void setZoomedOut(bool) {}
    bool getZoomedOut() const { return false; }
    void onObjCreate(VillagerBase* object);
    void onObjRemove(VillagerBase* object);
    // The object to shine now, or null; it becomes the last hinted one.
    VillagerBase* getEffectObj();

    int getCurCount() const { return m_nCount; }
    int getLastEffectObj() const { return m_iLastObj; }
    uint32_t getNextEffectTime() const { return m_dwNextTime; }
    bool isEffectPaused() const { return m_bPaused; }
    float getDropHeight() const { return m_fDrop; }
    engine::ui::Widget* getTemplate() const { return m_pTemplate; }
    const std::map<int, VillagerBase*>& getTrackedObjs() const { return m_objs; }

private:
    using Objs = std::map<int, VillagerBase*>;
    void initUI();
    void updateEffectTimer();
    // The first qualifying object in [first, last), or null.
    VillagerBase* findEffectObj(Objs::iterator first, Objs::iterator last);
    bool qualifies(VillagerBase* object) const;

    int m_nCount = 0;
    engine::ui::Widget* m_pTemplate = nullptr;
    std::function<void(int)> m_onCount;
    int m_iLastObj = -1;
    bool m_bPaused = false;
    uint32_t m_dwNextTime = 0;
    float m_fDrop = 0.f;
    Objs m_objs;
};
