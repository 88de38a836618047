#pragma once
// Speech bubbles: now and then a random actor on screen says one of its own lines, and the
// actors' scripts ask for the plot talks of "game_field/config/plotTalks.slk". A pool of two
// bubbles serves both; a plot talk may take the earliest bubble when its priority is 0 or below.
//
// Actors are held by their object ids and looked up through the stage hub when they are needed,
// so an actor that leaves the stage without being unregistered is simply not found.
//
// The random interval, speaker and line use the C library's rand. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NewFileReadSLK;
class UiDialogTalk;
class VillagerBase;
namespace engine {
class Node;
}

class VillagerTalkCtrl {
public:
    static constexpr const char* kTablePath = "game_field/config/plotTalks.slk";
    static constexpr int kBubbleTag = 20614;
    static constexpr float kShowSeconds = 3.5f;
    static constexpr int kAttachTag = 2;
    enum eSpecialTalkMode : uint32_t { kKeepRandomOff = 1 };

    struct TalkData {
        int32_t id = 0;
        int32_t priority = 0;
        std::string text;
    };
    struct TalkItem {
        int32_t serial = 0;
        int32_t kind = 0;    // 1 random line, 2 plot talk, 0 free
        int32_t actor = -1;  // the actor's id; -1 when free
        engine::Node* timer = nullptr;
        UiDialogTalk* bubble = nullptr;
    };

    VillagerTalkCtrl();
    ~VillagerTalkCtrl();
    VillagerTalkCtrl(const VillagerTalkCtrl&) = delete;
    VillagerTalkCtrl& operator=(const VillagerTalkCtrl&) = delete;

    void init(engine::Node* actionNode, engine::Node* talkLayer);
    // Detaches and frees every bubble and the plot talks; release_item leaves the plot talks.
    // Either leaves no plot talk showing.
    void release();
    void release_item();
    void reloadCurrentStageTalks();
    void LoadFromTable(NewFileReadSLK& table);
    void start();
    void start_next() { start(); }
    void stop();
    void update(float dt);
    // One step of the random talk with dt 10.
    void playRandomTalk() { update(10.f); }
    void playTalks(VillagerBase* actor, int32_t talkId);
    bool findPlotTalksMsgById(int32_t talkId, std::string& text) const;
    void onMapObjCreate(VillagerBase* actor);
    void onMapObjRemove(VillagerBase* actor);
    void onTalkEnd(TalkItem* item);

    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool isPause() const { return m_paused; }
    void addBit_SepcialTalkMode(uint32_t bit) { m_specialModes |= bit; }
    void removeBit_SepcialTalkMode(uint32_t bit) { m_specialModes &= ~bit; }
    bool checkHasBit_SepcialTalkMode(uint32_t bit) const { return (m_specialModes & bit) != 0; }
    uint32_t getBit_SpecialTalkMode() const { return m_specialModes; }

    const TalkData* findTalkDataById(int32_t id) const;
    TalkItem* findTalkItemByVill(int32_t actorId);
    TalkItem* findUnusedTalkItem();
    // The bubbles whose kind is at least `priority` (a plot talk outranks a random line, which
    // outranks a free bubble), in pool order.
    std::vector<TalkItem*> findTalkItem_PriorityLower(int32_t priority);
    // The first free bubble of the list, else the one opened earliest; null for an empty list.
    static TalkItem* findTalkItem_Earlier(const std::vector<TalkItem*>& items);
    // A random line's speaker: one of the registered actors that are alive, visible and on
    // screen, chosen at random; with an id, that actor when it is one of them. Null for none.
    VillagerBase* findMapObjInScreen();
    VillagerBase* findMapObjInScreen(int32_t id) const;
    static VillagerBase* findMapObjInScreen_old() { return nullptr; }
    bool checkIsMapObjRemoved(VillagerBase* actor) const;
    // A random interval of 3 to 10 s.
    static float randomInterval();
    // The bubble's height offset above the node's position: h, or h + 4 below 20.
    static float bubbleOffset(float h) { return h < 20.f ? h + 4.f : h; }

    int32_t state() const { return m_state; }
    int32_t randomPhase() const { return m_randomPhase; }
    int32_t plotTalkCount() const { return m_plotTalkCount; }
    float talkInterval() const { return m_talkInterval; }
    void setTalkInterval(float seconds) { m_talkInterval = seconds; }
    const std::vector<std::unique_ptr<TalkItem>>& items() const { return m_items; }

private:
    void init_item();
    void closeTalkDialog(TalkItem* item);
    void restartRule();
    void restartRandom();
    bool startRandomLine();
    void openBubble(TalkItem* item, VillagerBase* actor, int kind, const std::string& text);
    VillagerBase* findActor(int32_t id) const;
    // Alive (when asked), visible and with its origin inside the visible screen.
    bool onScreen(VillagerBase* actor) const;
    bool speaksNow(VillagerBase* actor) const;  // a random line's candidate

    int32_t m_state = 0;
    int32_t m_randomPhase = 0;
    uint32_t m_specialModes = 0;
    bool m_paused = false;
    float m_talkTimer = 0.f;
    float m_talkInterval = 5.f;
    engine::Node* m_talkLayer = nullptr;
    engine::Node* m_actionNode = nullptr;
    std::set<int32_t> m_talkers;  // ids of the actors that have lines
    std::map<int32_t, TalkData> m_plotTalks;
    int32_t m_bubbleCount = 2;
    std::vector<std::unique_ptr<TalkItem>> m_items;
    int32_t m_plotTalkCount = 0;
    int32_t m_talkSerial = 0;
};
