/*
 * Turns a discovery into a sliding notice and makes found objects on screen shine from time to
 * time. addGalleryTip raises the count, plays the sound and runs a clone of the hidden template
 * through its moves; removeTipUI ends the chain by passing the count on and removing the clone.
 * Separately, update waits for m_dwNextTime and lets getEffectObj pick the next object out of
 * m_objs, which onObjCreate and onObjRemove maintain. The map holds raw pointers, so an object
 * must be reported removed before it is destroyed.
 */
#include "Scene/GameGalleryTip.h"

#include <algorithm>

#include "Common/PlatRandom.h"
#include "Common/UtilUI.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Record/GalleryTips.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// The object type the discovery record knows the object by.
int typeOf(const VillagerBase* object) {
    // A MutualObj answers with its own type id even if it also has armature data; other objects
    // fall back to that data, and -1 means there is none.
    if (auto* mutual = dynamic_cast<const MutualObj*>(object)) return mutual->m_iTypeID;
    return object->m_pArmaData ? object->m_pArmaData->objType : -1;
}
}  // namespace

GameGalleryTip* GameGalleryTip::create() {
    auto* t = new GameGalleryTip();
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

bool GameGalleryTip::init() {
    if (!engine::Node::init()) return false;
    initUI();
    initEffectTimer();
    return true;
}

void GameGalleryTip::initUI() {
    // A notice sinks to 50 units short of half the visible height: a view 640 high gives 270.
    m_fDrop = engine::Director::getInstance()->getVisibleSize().height * 0.5f - 50.f;
    m_pTemplate = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pTemplate) {
        engine::log("GameGalleryTip: layout \"%s\" not read; discoveries show no notice", kLayout);
        return;
    }
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    addChild(m_pTemplate);
    setContentSize(m_pTemplate->getContentSize());
    for (const char* name : {"lb_find", "lb_name"})
        if (Widget* t = Helper::seekWidgetByName(m_pTemplate, name)) UtilUI::setTextPositionOffset(t);
    m_pTemplate->setVisible(false);
}

void GameGalleryTip::initEffectTimer() { m_dwNextTime = CityMgr::getGameTick() + 1200 + 400 * PlatRangeRand(10); }

void GameGalleryTip::initCurCount() {
    m_nCount = GalleryTips::m_sSingleton ? GalleryTips::m_sSingleton->getFoundCount() : 0;
    if (m_onCount) m_onCount(m_nCount);
}

void GameGalleryTip::addGalleryTip(VillagerBase* object) {
    // Counted at once, although the HUD normally hears of it when the notice ends.
    ++m_nCount;
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) {
        // Handle 255 is treated as no sound, so nothing is panned for it.
        const unsigned char handle = sound->PlayEnve("newitem_found", 10, 1024);
        MapObjArmature* node = object ? object->getArma() : nullptr;
        if (node && handle != 255 && CityMgr::m_sSingleton)
            CityMgr::m_sSingleton->setPanInScene(handle, node->getLocRf3());
    }

    if (m_pTemplate) {
        Widget* notice = m_pTemplate->clone();
        auto* find = Helper::seekByName<engine::ui::Text>(notice, "lb_find");
        auto* name = Helper::seekByName<engine::ui::Text>(notice, "lb_name");
        float widest = 0.f;
        if (find) {
            UtilUI::setCustomFont(find);
            find->setString(scene_util::Word(kWordFound));
            widest = std::max(widest, find->getContentSize().width);
        }
        if (name) {
            UtilUI::setCustomFont(name);
            name->setString(object ? object->m_strTipsTitle : std::string());
            widest = std::max(widest, name->getContentSize().width);
        }
        // Label x positions are measured back from the width. With a widest text of 150, w is 270,
        // the labels sit at -47 and the mark at -67; texts up to 80 wide share the minimum of 200.
        const float w = std::max(widest + 120.f, kMinWidth);
        if (Widget* bg = Helper::seekWidgetByName(notice, "img_BG")) bg->setContentSize(engine::Size(w, kHeight));
        if (Widget* mark = Helper::seekWidgetByName(notice, "img_exclamation")) mark->setPositionX(203.f - w);
        if (find) find->setPositionX(223.f - w);
        if (name) name->setPositionX(223.f - w);

        notice->setCascadeOpacityEnabled(true);
        // The start lies exactly one notice width to the right of the resting x of 25, so the
        // first move brings in the whole width.
        notice->setPosition(w + 25.f, 0.f);
        addChild(notice);
        notice->setVisible(true);
        notice->runAction(engine::Sequence::create(
            engine::MoveTo::create(0.3f, engine::Vec2(25.f, 0.f)), engine::DelayTime::create(1.f),
            engine::MoveTo::create(0.5f, engine::Vec2(25.f, -m_fDrop / 2.f)),
            engine::Spawn::create(engine::FadeOut::create(0.5f),
                                  engine::MoveTo::create(0.5f, engine::Vec2(25.f, -m_fDrop))),
            engine::CallFuncN::create([this](engine::Node* n) { removeTipUI(n); })));
    } else if (m_onCount) {
        // Without a notice the count reaches the HUD at once.
        m_onCount(m_nCount);
    }

    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton)
        if (stage->TriggerJackaroo(kGuideTip) && CityMgr::m_sSingleton)
            CityMgr::m_sSingleton->JackarooTipProcess(nullptr, kGuideTip);
}

void GameGalleryTip::removeTipUI(engine::Node* notice) {
    // Reports the count as it is now, not as it was when this notice began. If two finds overlap,
    // taking the count from 3 to 5, both endings report 5.
    if (m_onCount) m_onCount(m_nCount);
    if (!notice) return;
    notice->stopAllActions();
    notice->removeFromParent();
}

void GameGalleryTip::update(float) {
    if (m_nCount >= 1 && !m_bPaused) updateEffectTimer();
}

void GameGalleryTip::updateEffectTimer() {
    const uint32_t now = CityMgr::getGameTick();
    if (now < m_dwNextTime) return;
    // The next time is set before an object is looked for, so a search without a result also waits
    // a full interval instead of repeating each frame.
    m_dwNextTime = now + 1200 + 400 * PlatRangeRand(10);
    VillagerBase* object = getEffectObj();
    if (!object || !object->getArma()) return;
    EffectPlayMgr::getInstance()->play(kEffectShine, object->getArma()->getLocRf3(), 0);
}

void GameGalleryTip::onObjCreate(VillagerBase* object) {
    // emplace keeps the existing entry when the id is already present, so the first object with an
    // id stays tracked.
    if (object) m_objs.emplace(object->m_mutualObjID, object);
}

void GameGalleryTip::onObjRemove(VillagerBase* object) {
    if (!object) return;
    // Only the object tracked under the id: a second object with the id was never tracked.
    auto it = m_objs.find(object->m_mutualObjID);
    if (it != m_objs.end() && it->second == object) m_objs.erase(it);
}

bool GameGalleryTip::qualifies(VillagerBase* object) const {
    if (!object || object->field(0) == 0 || object->field(1) == 0) return false;
    MapObjArmature* node = object->getArma();
    if (!node) return false;
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 o = d->getVisibleOrigin();
    const engine::Size s = d->getVisibleSize();
    // Tests just the node's origin: an object whose origin is off screen does not qualify, even if
    // part of its picture is visible.
    const engine::Vec2 at = node->convertToWorldSpace(engine::Vec2(0.f, 0.f));
    if (!engine::Rect(o.x, o.y, s.width, s.height).containsPoint(at)) return false;
    GalleryTips* gallery = GalleryTips::m_sSingleton;
    return gallery && gallery->IsDiscoveryObj(typeOf(object));
}

VillagerBase* GameGalleryTip::findEffectObj(Objs::iterator first, Objs::iterator last) {
    for (auto it = first; it != last; ++it) {
        if (qualifies(it->second)) {
            m_iLastObj = it->first;
            return it->second;
        }
    }
    return nullptr;
}

// Walks the map as a ring from the entry after the last hinted one. With ids 3, 7 and 9 and the
// last being 7, it tries 9, then 3, then 7 itself. If the last id is no longer tracked, it starts
// at the front.
VillagerBase* GameGalleryTip::getEffectObj() {
    if (m_objs.empty()) return nullptr;
    auto start = m_objs.begin();
    if (m_iLastObj >= 1) {
        auto last = m_objs.find(m_iLastObj);
        if (last != m_objs.end()) {
            start = std::next(last);
            if (start == m_objs.end()) start = m_objs.begin();
        }
    }
    if (VillagerBase* found = findEffectObj(start, m_objs.end())) return found;
    // Starting at the front, the first pass already covered the whole map.
    if (start == m_objs.begin()) return nullptr;
    m_iLastObj = 0;
    return findEffectObj(m_objs.begin(), start);
}
