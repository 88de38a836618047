// The stage map's collection page: one portrait for each wanted target of the stages reached so
// far, alive or crossed out by the wanted mask of its stage's record, with a tip bubble.
#include <cstdlib>
#include <string>

#include "Common/NewFileReadSLK.h"
#include "Common/UtilUI.h"
#include "Record/GameRecord.h"
#include "Scene/GameSelectUI.h"
#include "Scene/SceneUtil.h"
#include "UI/UiColorText.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widgets.h"

using engine::Vec2;
using engine::ui::Helper;
using Widget = engine::ui::Widget;

// Fills m_targets with one entry per table row, in table order. The index in that list later
// becomes the portrait's touch tag offset and the argument of showTargetTip, so entries must not
// be reordered or removed afterwards.
void GameSelectUI::loadSlkData() {
    NewFileReadSLK* table = NewFileReadSLK::OptimizeRead(kCollectionTable);
    if (!table) {
        engine::log("stage map: %s cannot be read; the collection page stays empty", kCollectionTable);
        return;
    }
    for (int row = table->GetSecondRow(); row != -1; row = table->GetNextRow()) {
        auto t = std::make_unique<TargetData>();
        t->mutualId = table->GetInt("mutualId");
        t->stageId = table->GetInt("stageId");
        t->resourceName = table->GetString("resourceName");
        std::vector<std::string> words;
        table->SetArrayData("lang_idx");
        for (std::string item; table->GetNextArrayItem(item);) words.push_back(item);
        // Two entries in lang_idx are word numbers for the alive and the killed tip, in that
        // order. A row with any other count takes its texts from the two tip columns.
        if (words.size() == 2) {
            t->tipNotKilled = scene_util::Word(std::atoi(words[0].c_str()));
            t->tipKilled = scene_util::Word(std::atoi(words[1].c_str()));
        } else {
            t->tipNotKilled = table->GetString("tip_notKill");
            t->tipKilled = table->GetString("tip_killed");
        }
        table->SetArrayData("position");
        int v = 0;
        // A missing item leaves its coordinate as TargetData set it, so a short position cell does
        // not stop the load.
        if (table->GetNextArrayItem(&v)) t->x = float(v);
        if (table->GetNextArrayItem(&v)) t->y = float(v);
        m_targets.push_back(std::move(t));
    }
    NewFileReadSLK::OptimizeClose(table);
}

// Builds the portraits once, on the first switch to the collection page, and counts the killed
// ones for showBG.
void GameSelectUI::initTargetIcon() {
    m_nKilledTargets = 0;
    _SAVE_INFO* s = save();
    Widget* templ = m_pCollectionPage ? Helper::seekWidgetByName(m_pCollectionPage, "btn_click") : nullptr;
    if (!s || !templ) return;
    const int g = s->chapterProgress;
    auto* cache = engine::ArmatureDataManager::getInstance();
    int k = 0;
    for (size_t r = 0; r < m_targets.size(); ++r) {
        TargetData& t = *m_targets[r];
        // The loop stops at the first row of an unreached stage, so the table has to be sorted by
        // stage.
        if (t.stageId > g) break;
        if (t.mutualId <= 0) continue;
        // Counted rows take the mask bits 0, 1, 2 in turn, which needs three wanted rows per
        // stage: the fifth counted row has k = 4 and reads bit 1. Rows with no mutualId use up no
        // bit, and k grows before the portrait is created so that a failed portrait does not shift
        // the later ones.
        const int bit = k % 3;
        ++k;
        const std::string file = std::string(kPortraitFolder) + t.resourceName + ".ExportJson";
        cache->addArmatureFileInfo(file);
        UtilUI::setIsEnableAntiAlias_exportjson(file, false);
        engine::Armature* portrait = engine::Armature::create(t.resourceName);
        if (!portrait) {
            engine::log("stage map: no portrait %s for collection row %d", t.resourceName.c_str(), int(r));
            continue;
        }
        m_pCollectionPage->addChild(portrait, 1);
        portrait->setPosition(Vec2(t.x, t.y));
        Widget* touch = templ->clone();
        listen(touch, kTargetTagBase + int(r));
        touch->setVisible(true);
        portrait->addChild(touch, 1);
        const engine::Size size = portrait->getContentSize();
        touch->setContentSize(size);
        touch->setPosition(Vec2(0, size.height / 2));
        const _SAVE_INFO::_SAVE_EVALUTION* record = recordOf(t.stageId);
        if (record && (record->goalMask >> bit & 1)) {
            t.killed = true;
            portrait->getAnimation()->play("starpose#0#2", -1, 1);
            ++m_nKilledTargets;
        } else {
            portrait->getAnimation()->play("starpose#0#1");
        }
    }
}

void GameSelectUI::showTargetTip(int row) {
    if (row < 0 || row >= int(m_targets.size()) || !m_pTipText) return;
    Widget* tip = childOf(m_pCollectionPage, "img_tip");
    auto* label = dynamic_cast<engine::ui::Text*>(childOf(m_pCollectionPage, "img_tip/lb_tip"));
    if (!tip) return;
    // A tap on another portrait may come while the bubble is still growing; the old action must
    // not go on scaling the new tip.
    tip->stopAllActions();
    const TargetData& t = *m_targets[size_t(row)];
    m_pTipText->setColorText(53, label, t.killed ? t.tipKilled : t.tipNotKilled, engine::Size(0, 0));
    const engine::Size text = m_pTipText->getTextSize();
    const float w = text.width + 53.f, h = text.height + 20.f;
    Widget* top = childOf(tip, "img_top");
    Widget* bottom = childOf(tip, "img_bottom");
    Vec2 at;
    // High portraits get the bubble below them and low ones above. With 60 points of text h is 80:
    // a portrait at y 600 puts the bubble at 560, one at y 300 puts it at 410.
    if (t.y > 500.f) {
        at = Vec2(t.x, t.y - 120.f + h);
        show(bottom, false);
        if (top) {
            top->setVisible(true);
            top->setPositionY(h + 10.f);
        }
    } else {
        at = Vec2(t.x, t.y + h / 2.f + 70.f);
        show(bottom, true);
        show(top, false);
    }
    tip->setContentSize(engine::Size(w, h));
    tip->setPosition(at);
    // The text hangs from its top edge: 10 points below the bubble's top, as the 20 points of
    // height around the text leave 10 below it.
    m_pTipText->setPositionY(h - 10.f);
    m_bTipShown = true;
    // update() counts from here and hides the bubble after kTipSeconds, so a new tip gets its full
    // time.
    m_fTipTime = 0.f;
    tip->setScale(0.5f);
    tip->runAction(engine::Sequence::create(engine::CallFunc::create([this]() { showTip(); }),
                                            engine::ScaleTo::create(0.1f, 1.0f)));
}

void GameSelectUI::showTip() {
    if (Widget* tip = childOf(m_pCollectionPage, "img_tip")) tip->setVisible(true);
}

// Fades out the grey picture once every target is killed; afterChangePag calls it when the
// collection page has come to rest.
void GameSelectUI::showBG() {
    if (m_nKilledTargets != kAllTargets) return;
    if (Widget* grey = childOf(m_pCollectionPage, "pn_bg/img_grey")) grey->runAction(engine::FadeOut::create(3.f));
}
