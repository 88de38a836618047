#pragma once
// The secrets panel, the found-item tips, the share card and the final choice panel on the HUD
// fixture (engine stand-in over the sample data, task manager with the shared message box, sound,
// stage model, stage hub), plus a small stage of our own: stage 8 "meadow" with an object-type
// table and a stage object table served from memory (other tables come from the data folder),
// read by the real loaders into the hub's type table, its interactive objects and the discovery
// record. Objects 1 to 4: a lantern and a scarecrow (hidden, in the meadow list), a well (hidden,
// not in the list) and a barrel (not hidden). The stage clock is the simulated one.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "Common/TableFileRead.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameRender/Effect/EffectDataMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "Record/GalleryTips.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "clock/Clock.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widgets.h"
#include "tests/common_table/SylkText.h"
#include "tests/scene_hud/HudFixture.h"

namespace gallery_test {

using Touch = engine::ui::Widget::TouchEventType;

inline std::map<std::string, std::string>& tables() {
    static std::map<std::string, std::string> t;
    return t;
}
// The in-memory tables first, then the data folder.
inline unsigned char* readTable(const char* path, unsigned* size) {
    auto it = tables().find(path);
    if (it == tables().end()) return TableFileReadEngine(path, size);
    auto* buf = static_cast<unsigned char*>(std::malloc(it->second.size() + 1));
    std::memcpy(buf, it->second.data(), it->second.size());
    buf[it->second.size()] = 0;
    *size = unsigned(it->second.size() + 1);
    return buf;
}

enum : int { kLantern = 801, kScarecrow = 802, kWell = 803, kBarrel = 804 };

class Gallery : public hud_test::Hud {
protected:
    void SetUp() override {
        platform::clock::useSimulated();
        _PlatTickInit();
        Hud::SetUp();
        manager->Add("UiCommonMsgBox");
        Frames(1);
        tables().clear();
        SetTableFileRead(&readTable);
        tables()[ArmaDataMgr::kTablePath] = "UTF8" +
                                            sylk_text::fromGrid({{"objType", "armaName", "interact", "UseStage"},
                                                                 {"type"},
                                                                 {"=801", "hid_lantern", "=4", "8"},
                                                                 {"=802", "hid_scarecrow", "=4", "8"},
                                                                 {"=803", "hid_well", "=4", "8"},
                                                                 {"=804", "barrel", "=4", "8"}});
        tables()["game_field/config/mutualObj_meadow.slk"] =
            "UTF8" + sylk_text::fromGrid({
                         {"villType", "mutualObjID", "objType", "locRf_start", "tipsTitle", "galleryGroup"},
                         {"lead"},
                         {"=0", "=1", "=801", "2,2,0", "Old lantern", "=1"},
                         {"=0", "=2", "=802", "3,3,0", "Scarecrow", "=1"},
                         {"=0", "=3", "=803", "4,4,0", "Well", "=1"},
                         {"=0", "=4", "=804", "5,5,0", "Barrel", "=0"},
                     });
        stage->m_iStageId = 8;
        stage->m_strStageName = "meadow";
        gallery = std::make_unique<GalleryTips>();
        gallery->zeroReset();
        types.loadSlkData();
        city->setArmaDataMgr(&types);
        mutual = std::make_unique<MutualObjMgr>();
        city->setMutualObjMgr(mutual.get());
        mutual->loadSlkData();
        mutual->ObjArmaInit();
        effects = new EffectDataMgr;
        effects->loadSlk();
        EffectPlayMgr::getInstance()->setSpaceRef(view, scene, scene);
    }
    void TearDown() override {
        EffectPlayMgr::destoryInstance();
        EffectDataMgr::destoryInstance();
        city->setMutualObjMgr(nullptr);
        mutual.reset();  // before the render nodes go
        city->setArmaDataMgr(nullptr);
        gallery.reset();
        SetTableFileRead(nullptr);
        Hud::TearDown();
        platform::clock::useReal();
    }
    // The stage's object of an id, with a render node at the screen point.
    MutualObj* placed(int id, float x = 640.f, float y = 360.f) {
        MutualObj* o = mutual->find(id);
        EXPECT_NE(o, nullptr) << id;
        if (!o) return nullptr;
        if (!o->getArma()) {
            MapObjArmature* n = MapObjArmature::create("eff_sample", view);
            n->retain();
            nodes.push_back(n);
            o->setArma(n);
        }
        o->getArma()->setPosition(x, y);
        return o;
    }
    // A tap that discovers the object (select, then the discovery), as the play scene sees it.
    bool discover(int id) { return gallery->clickHiddenObj(mutual->find(id)->m_iTypeID); }
    static void advance(uint32_t ms) { platform::clock::advanceMicros(uint64_t(ms) * 1000); }
    UIMsgBox* box() { return UiCommonMsgBox::get(); }
    std::string played() { return SoundEnvelope::m_sSingleton->Mixer().LastPlayed(); }
    static void tap(engine::ui::Widget* w, const std::function<void(engine::Ref*, Touch)>& handler) {
        ASSERT_NE(w, nullptr);
        handler(w, Touch::BEGAN);
        handler(w, Touch::ENDED);
    }

    std::unique_ptr<GalleryTips> gallery;
    ArmaDataMgr types;
    std::unique_ptr<MutualObjMgr> mutual;
    EffectDataMgr* effects = nullptr;
};

}  // namespace gallery_test
