/*
 * Shows speech bubbles over map actors from a fixed set of reusable items, each pairing a bubble
 * with a timer node. While the state is 1, update waits out a random interval and opens a random
 * line in the first item; playTalks opens a table text in a free or reclaimed item and sets the
 * state to 2, which halts the random lines. When an item's timer fires, the bubble is closed and
 * restartRule decides whether the random wait begins again. init has to run before bubbles can
 * open, and actors are remembered by id and looked up again when needed.
 */
#include "Stage/VillagerTalkCtrl.h"

#include <cstdlib>

#include "Common/NewFileReadSLK.h"
#include "Common/UtilNode.h"
#include "Common/UtilStr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/AttachComponent.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/StageTableRead.h"
#include "UI/UiDialogTalk.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace {

const engine::Vec2 kBubblePosition(20.f, 70.f);
constexpr float kBubbleDuration = 3.f;

// rand() / 2^31 x count, taken modulo count.
size_t randomIndex(size_t count) {
    const double r = double(std::rand()) / 2147483648.0;
    return size_t(r * double(count)) % count;
}

void hide(UiDialogTalk* bubble) { bubble->show(false, false, false, kBubbleDuration, kBubblePosition); }

}  // namespace

VillagerTalkCtrl::VillagerTalkCtrl() = default;

VillagerTalkCtrl::~VillagerTalkCtrl() { release_item(); }

// Lies between 3 and 10, in the unit of update's dt; a draw of half the range gives 6.5.
float VillagerTalkCtrl::randomInterval() { return 3.f + 7.f * float(double(std::rand()) / 2147483648.0); }

void VillagerTalkCtrl::init(engine::Node* actionNode, engine::Node* talkLayer) {
    // Runs before the items are rebuilt, so bubbles still open from an earlier init are closed
    // while their items exist.
    reloadCurrentStageTalks();
    m_actionNode = actionNode;
    m_talkLayer = talkLayer;
    init_item();
}

void VillagerTalkCtrl::init_item() {
    // Makes a repeated init replace the old items instead of adding to them.
    release_item();
    for (int32_t i = 0; i < m_bubbleCount; ++i) {
        // Held through a pointer so the item's address stays the same when the vector grows; the
        // timer callback keeps that raw address.
        auto item = std::make_unique<TalkItem>();
        item->timer = engine::Node::create();
        if (m_actionNode) m_actionNode->addChild(item->timer);
        item->timer->retain();
        item->bubble = UiDialogTalk::create();
        item->bubble->setTag(kBubbleTag + i);
        hide(item->bubble);
        // This reference keeps the bubble alive while it has no parent, which is its state between
        // talks. release_item gives it back.
        item->bubble->retain();
        item->bubble->bindAnchorPoint(nullptr);
        m_items.push_back(std::move(item));
    }
}

void VillagerTalkCtrl::release() {
    release_item();
    m_plotTalks.clear();
}

void VillagerTalkCtrl::release_item() {
    for (auto& item : m_items) {
        if (item->timer) {
            // Stopped before the item is destroyed, since the pending callback would otherwise use
            // a dead item.
            UtilNode::stopAction_Delay(item->timer);
            item->timer->removeFromParent();
            item->timer->release();
        }
        if (item->bubble) {
            // An idle item has actor -1, for which findActor returns null, so there is no
            // attachment to undo.
            if (VillagerBase* actor = findActor(item->actor))
                if (MapObjArmature* node = actor->getArma())
                    if (AttachComponent* attach = node->getAttachComponent()) attach->removeNode(kAttachTag);
            item->bubble->removeFromParent();
            item->bubble->release();
        }
    }
    m_items.clear();
    m_plotTalkCount = 0;
}

void VillagerTalkCtrl::reloadCurrentStageTalks() {
    stop();
    // stop returns early when the talks are already stopped, so the timer is cleared here as well.
    m_talkTimer = 0.f;
    m_plotTalks.clear();
    NewFileReadSLK table;
    if (!table.LoadFromFile(kTablePath)) {
        engine::log("speech bubbles: %s cannot be read (no plot talks)", kTablePath);
        return;
    }
    LoadFromTable(table);
}

void VillagerTalkCtrl::LoadFromTable(NewFileReadSLK& table) {
    if (table.GetColByName("talkID") < 0 || table.GetColByName("lang_idx") < 0) {
        engine::log("speech bubbles: %s lacks talkID or lang_idx (no plot talks)", kTablePath);
        return;
    }
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        const TSLKValue* idCell = table.GetData("talkID");
        if (!idCell || (idCell->cellInt == 0 && !idCell->cellText)) continue;
        // The stage filter comes before the duplicate check, so a row rejected for this stage does
        // not claim its id. Among the rows that pass, the first with an id wins.
        if (stage && !stage->FindNameInSlkCol(&table, true)) continue;
        TalkData d;
        d.id = table.GetInt("talkID");
        if (m_plotTalks.count(d.id)) continue;
        d.priority = table.GetInt("priority");
        const std::string lang = table.GetString("lang_idx");
        // A language key takes precedence; the content column serves rows that have none.
        d.text = lang.empty() ? std::string(table.GetString("content")) : stage_table::wordOfLangIdx(lang);
        m_plotTalks.emplace(d.id, std::move(d));
    }
}

void VillagerTalkCtrl::start() {
    m_state = 1;
    m_randomPhase = 1;
    m_talkTimer = 0.f;
    m_talkInterval = randomInterval();
}

// Closes the bubbles without applying restartRule, so the state stays 0 until something starts the
// talks again. An already stopped controller is left as it is, open bubbles included.
void VillagerTalkCtrl::stop() {
    if (m_state == 0) return;
    // Cleared before the bubbles close; closeTalkDialog lowers the count only while it is above
    // zero, so it stays at 0.
    m_plotTalkCount = 0;
    m_talkTimer = 0.f;
    m_state = 0;
    m_randomPhase = 3;
    m_paused = false;
    for (auto& item : m_items) closeTalkDialog(item.get());
}

void VillagerTalkCtrl::restartRandom() {
    m_state = 1;
    m_randomPhase = 1;
    m_talkTimer = 0.f;
    m_talkInterval = randomInterval();
}

void VillagerTalkCtrl::update(float dt) {
    if (m_paused || m_state != 1 || m_randomPhase != 1) return;
    // The call that crosses the interval only adds its time; the line opens on the next one. With
    // an interval of 5 and a timer of 4.99, a dt of 0.02 gives 5.01 and returns.
    if (m_talkTimer < m_talkInterval) {
        m_talkTimer += dt;
        return;
    }
    // Phase 2 stops the counting while a line is shown; restartRandom sets it back to 1. When no
    // line could open, a fresh interval is drawn at once.
    m_randomPhase = 2;
    if (!startRandomLine()) restartRandom();
}

VillagerBase* VillagerTalkCtrl::findActor(int32_t id) const {
    if (id < 0) return nullptr;
    CityMgr* city = CityMgr::m_sSingleton;
    return city ? city->findItemByID(id) : nullptr;
}

bool VillagerTalkCtrl::onScreen(VillagerBase* actor) const {
    MapObjArmature* node = actor ? actor->getArma() : nullptr;
    if (!node) return false;
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 o = d->getVisibleOrigin();
    const engine::Size s = d->getVisibleSize();
    // Tests a single point of the actor's node, with the screen edges counted as inside. An actor
    // whose graphics reach into view while this point is outside does not count.
    const engine::Vec2 p = UtilNode::convertToWorldSpaceAR(node, engine::Vec2());
    return p.x >= o.x && p.x <= o.x + s.width && p.y >= o.y && p.y <= o.y + s.height;
}

bool VillagerTalkCtrl::speaksNow(VillagerBase* actor) const {
    // The order matters: onScreen has already ruled out a missing node before isVisible is called
    // on it.
    return actor && actor->m_iRozuzType == -1 && onScreen(actor) && actor->getArma()->isVisible();
}

VillagerBase* VillagerTalkCtrl::findMapObjInScreen() {
    std::vector<VillagerBase*> candidates;
    for (int32_t id : m_talkers)
        if (VillagerBase* a = findActor(id); speaksNow(a)) candidates.push_back(a);
    if (candidates.empty()) return nullptr;
    return candidates.size() == 1 ? candidates[0] : candidates[randomIndex(candidates.size())];
}

VillagerBase* VillagerTalkCtrl::findMapObjInScreen(int32_t id) const {
    if (!m_talkers.count(id)) return nullptr;
    VillagerBase* a = findActor(id);
    return speaksNow(a) ? a : nullptr;
}

bool VillagerTalkCtrl::startRandomLine() {
    VillagerBase* actor = findMapObjInScreen();
    if (!actor) return false;
    if (findTalkItemByVill(actor->m_mutualObjID)) return false;
    // A plot talk may hold the first bubble (one shown while the talks were stopped): the line
    // waits for a new interval rather than open over it.
    if (m_items.empty() || m_items[0]->kind == 2) return false;
    std::vector<std::string> lines;
    // Lines are separated by a bar, so "a|b|c" offers three. With no lines at all the bubble opens
    // with an empty text.
    UtilStr::str_split(actor->m_strTalks, "|", lines);
    const std::string text = lines.empty() ? std::string() : lines[randomIndex(lines.size())];
    openBubble(m_items[0].get(), actor, 1, text);
    return true;
}

// An actor already speaking gets its own bubble reused, so it never has two through this path.
// Otherwise a free item is taken, and failing that the longest-open one, but only for a talk of
// priority 0 or below; with priority 1 and no free item the talk is dropped.
void VillagerTalkCtrl::playTalks(VillagerBase* actor, int32_t talkId) {
    if (!actor || actor->field(0) == 0 || !onScreen(actor)) return;
    const TalkData* talk = findTalkDataById(talkId);
    if (!talk) return;
    TalkItem* item = findTalkItemByVill(actor->m_mutualObjID);
    if (item) {
        // Closing first stops the old timer, which would otherwise end the new talk early, and
        // balances the plot talk count before openBubble raises it.
        closeTalkDialog(item);
    } else if (!(item = findUnusedTalkItem())) {
        if (talk->priority > 0) return;
        item = findTalkItem_Earlier(findTalkItem_PriorityLower(0));
        if (!item) return;
        closeTalkDialog(item);
    }
    openBubble(item, actor, 2, talk->text);
    engine::log("speech bubbles: object %d says plot talk %d", int(actor->m_mutualObjID), int(talkId));
}

// The actor must have a node: it is used unchecked here, and both callers have confirmed it
// through onScreen.
void VillagerTalkCtrl::openBubble(TalkItem* item, VillagerBase* actor, int kind, const std::string& text) {
    if (!item) return;
    m_state = kind == 2 ? 2 : 1;
    // The growing number records opening order, which findTalkItem_Earlier uses to pick the bubble
    // to reclaim.
    item->serial = ++m_talkSerial;
    item->kind = kind;
    item->actor = actor->m_mutualObjID;
    item->bubble->reset();
    item->bubble->setDebugCharId(actor->m_mutualObjID);
    if (kind == 2) ++m_plotTalkCount;

    MapObjArmature* node = actor->getArma();
    const engine::Vec2 top = UtilNode::convertApToParentSpace(node, engine::Vec2(0.5f, 0.8f));
    // Both heights are in the space of the node's parent, so the difference is relative to the
    // node: 260 against a node at 200 passes 60.
    const float h = bubbleOffset(top.y - node->getPosition().y);
    // The bubble may still have a parent from its previous talk, so it is detached before being
    // attached to the new actor.
    item->bubble->removeFromParent();
    AttachData data;
    data.tag = kAttachTag;
    data.asChild = false;
    data.node = item->bubble;
    data.offset = engine::Vec2(0.f, h);
    data.mirror = true;
    data.zOffset = 0;
    data.mirrorSign = 1;
    data.parent = m_talkLayer;
    node->createAttachComponent()->addNode(data);

    UiDialogTalk::Data talk;
    talk.text = text;
    talk.worldScale = true;
    item->bubble->bind(talk);
    item->bubble->show(true, true, false, kBubbleDuration, kBubblePosition);
    // The callback captures this and the raw item; closeTalkDialog and release_item both stop the
    // timer before the item is reused or destroyed.
    UtilNode::playAction_Delay(item->timer, kShowSeconds, [this, item](engine::Node*) { onTalkEnd(item); });
}

// Frees the item but leaves the state alone; callers decide whether restartRule follows. An item
// with actor -1 is already free, so closing it twice does nothing.
void VillagerTalkCtrl::closeTalkDialog(TalkItem* item) {
    if (!item || item->actor < 0) return;
    UtilNode::stopAction_Delay(item->timer);
    hide(item->bubble);
    VillagerBase* actor = findActor(item->actor);
    AttachComponent* attach = actor && actor->getArma() ? actor->getArma()->getAttachComponent() : nullptr;
    if (item->kind == 2) {
        if (m_plotTalkCount > 0) --m_plotTalkCount;
        if (attach) attach->removeNode(kAttachTag);
    } else if (attach && m_talkers.count(item->actor)) {
        // A random line is detached through the actor while that actor is still registered;
        // otherwise the bubble is taken from its parent directly.
        attach->removeNode(kAttachTag);
    } else {
        item->bubble->removeFromParent();
    }
    // Reset last, since the branches above still need the kind and the actor id.
    item->serial = 0;
    item->kind = 0;
    item->actor = -1;
}

void VillagerTalkCtrl::restartRule() {
    if (m_state == 2) {
        // With two plot talks open, the first to end leaves the count at 1 and nothing restarts;
        // the second brings it to 0. The mode bit can still hold random lines back. In state 0
        // neither branch applies.
        if (m_plotTalkCount == 0 && !checkHasBit_SepcialTalkMode(kKeepRandomOff)) {
            m_plotTalkCount = 0;
            restartRandom();
        }
    } else if (m_state == 1) {
        restartRandom();
    }
}

void VillagerTalkCtrl::onTalkEnd(TalkItem* item) {
    // Closing comes first because the rule reads the plot talk count that closing lowers.
    closeTalkDialog(item);
    restartRule();
}

bool VillagerTalkCtrl::findPlotTalksMsgById(int32_t talkId, std::string& text) const {
    if (const TalkData* d = findTalkDataById(talkId)) {
        text = d->text;
        return true;
    }
    char buf[64];
    // An unknown id still fills the text with a readable placeholder, so callers must use the
    // return value to tell it from a real talk.
    std::snprintf(buf, sizeof buf, "unknown talks msgID = %d", talkId);
    text = buf;
    return false;
}

void VillagerTalkCtrl::onMapObjCreate(VillagerBase* actor) {
    // Actors without lines or without a node are not registered, so they are not picked for random
    // talk; playTalks does not consult this set.
    if (actor && !actor->m_strTalks.empty() && actor->getArma()) m_talkers.insert(actor->m_mutualObjID);
}

void VillagerTalkCtrl::onMapObjRemove(VillagerBase* actor) {
    if (!actor) return;
    if (TalkItem* item = findTalkItemByVill(actor->m_mutualObjID)) {
        // The bubble comes off the actor's node before the actor is forgotten.
        closeTalkDialog(item);
        restartRule();
    }
    // Erased last, because closeTalkDialog detaches a random line through the actor only while its
    // id is still in the set.
    m_talkers.erase(actor->m_mutualObjID);
}

const VillagerTalkCtrl::TalkData* VillagerTalkCtrl::findTalkDataById(int32_t id) const {
    auto it = m_plotTalks.find(id);
    return it == m_plotTalks.end() ? nullptr : &it->second;
}

VillagerTalkCtrl::TalkItem* VillagerTalkCtrl::findTalkItemByVill(int32_t actorId) {
    for (auto& item : m_items)
        if (item->actor >= 0 && item->actor == actorId) return item.get();
    return nullptr;
}

VillagerTalkCtrl::TalkItem* VillagerTalkCtrl::findUnusedTalkItem() {
    for (auto& item : m_items)
        if (item->actor < 0) return item.get();
    return nullptr;
}

std::vector<VillagerTalkCtrl::TalkItem*> VillagerTalkCtrl::findTalkItem_PriorityLower(int32_t priority) {
    std::vector<TalkItem*> out;
    for (auto& item : m_items)
        if (item->kind >= priority) out.push_back(item.get());
    return out;
}

VillagerTalkCtrl::TalkItem* VillagerTalkCtrl::findTalkItem_Earlier(const std::vector<TalkItem*>& items) {
    TalkItem* earliest = nullptr;
    for (TalkItem* item : items) {
        // An idle item wins at once; otherwise the lowest serial does, so 7, 5 and 9 yield the
        // item with 5. An empty list gives null.
        if (item->actor < 0) return item;
        if (!earliest || item->serial < earliest->serial) earliest = item;
    }
    return earliest;
}

bool VillagerTalkCtrl::checkIsMapObjRemoved(VillagerBase* actor) const {
    // Also true for an actor that was never registered, such as one without lines.
    return !actor || !m_talkers.count(actor->m_mutualObjID);
}
