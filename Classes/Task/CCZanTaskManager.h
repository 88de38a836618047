#pragma once
// The task manager: the task registry, the command queue, the fade gate and the one engine scene
// that runs for the whole life of the application.
//
// Add, Remove and SetFadeManager only queue a command; the manager's update (priority -99, before
// every task) drains the queue in order, and commands appended while it drains (by Terminate, or
// by a task's Initialize, Begin, End or Release) are carried out in the same drain.
//
// Tasks are kept by key: the name directly followed by the identity, so "AB" + "C" and "A" + "BC"
// are one key and count as instances of one entry. Keys keep their insertion order.
//
// Fade states:
//   0 idle                  Add/Remove -> 1, LaunchFadeAnim -> 2
//   1 commands pending      the update drains and -> 0; LaunchFadeAnim -> 2
//   2 cover fading in       the cover's FinishFadeAnim -> 3          (queue held)
//   3, 4 covered            the update -> 4, -> 5                    (queue held)
//   5 covered, third frame  the update starts the fade-out, -> 6, and drains the queue
//   6 cover fading out      the cover's FinishFadeAnim -> 0          (queue held)
// The idle counter does not count while the queue is held. Without a fade cover a fade goes
// straight to the covered state and is uncovered at once when the queue drains.
//
// Idle counter: frames since the last activity (a task command or SetUserOperationLock), held at
// 36000. The first frame after activity keeps the screen from locking; 36000 idle frames (ten
// minutes at 60 frames a second) let it lock again.
//
// Main thread only.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "Task/ZanTask.h"
#include "engine/Scene.h"

class CommonFadeScene;

// A registry entry: the create function under a name.
class CCZanTaskBinding : public engine::Ref {
public:
    CCZanTaskBinding(const char* name, ZanTaskCreateFunc create);
    ZanTaskCreateFunc m_pCreate;
    char m_szName[CCZanTask::kNameSize];
};

// One queued command.
class CCZanTaskData : public engine::Ref {
public:
    CCZanTaskData(bool add, const char* name, const char* identity, int priority, engine::Ref* userObject, int zOrder,
                  engine::Node* parent, engine::Node* manager);
    ~CCZanTaskData() override;

    bool m_bAdd;
    char m_szName[CCZanTask::kNameSize];
    char m_szIdentity[CCZanTask::kNameSize];
    int m_nPriority;
    engine::Ref* m_pUserObject;  // retained
    int m_nZOrder;
    // Retained unless it is the manager itself (the manager owns its commands).
    engine::Node* m_pParent;
    bool m_bParentRetained;
    CCZanTaskData* m_pNext = nullptr;
};

class CCZanTaskManager : public engine::Scene {
public:
    static constexpr int kFadeCoverPriority = -98;
    static constexpr int kFadeCoverZOrder = 5;
    static constexpr int kManagerPriority = -99;
    static constexpr uint16_t kIdleLimit = 36000;
    static constexpr size_t kKeySize = 64;

    static CCZanTaskManager* m_pManager;
    // The one manager, made (and autoreleased) on first use.
    static CCZanTaskManager* getInstance();

    CCZanTaskManager();
    ~CCZanTaskManager() override;

    // ---- registry ----
    void SetTaskNameCreator();  // replays the static registrations
    void SetTaskNameCreator(const char* name, ZanTaskCreateFunc create);
    bool HasTaskName(const char* name) const;

    // ---- commands ----
    void Add(const char* name, const char* identity = nullptr, int priority = 0, engine::Ref* userObject = nullptr,
             int zOrder = 0);
    void AddToParent(engine::Node* parent, const char* name, const char* identity = nullptr, int priority = 0,
                     engine::Ref* userObject = nullptr, int zOrder = 0);
    void Remove(const char* name, const char* identity = nullptr);
    // At once: Terminate() on every registered task whose parent is an instance under the key.
    void RemoveSubTasks(const char* name, const char* identity = nullptr);
    // Queues the add of the fade cover (priority -98, z-order 5).
    void SetFadeManager(const char* name);

    // ---- fades ----
    int LaunchFadeAnim(const char* pictureName, float seconds);
    int FinishFadeAnim();
    uint8_t GetFadeState() const { return m_byFadeState; }
    // Puts the gate in a fade state at once, without running the cover's fade (the queue then
    // drains or waits as in that state).
    void ForceFadeState(uint8_t state) { m_byFadeState = state; }
    CommonFadeScene* GetFadeCover() const { return m_pFadeCover; }

    // ---- lookups ----
    engine::Vector<CCZanTask*>* GetTaskByName(const char* name, const char* identity = nullptr);
    CCZanTask* GetUniqueTaskByName(const char* name, const char* identity = nullptr);
    CCZanTask* GetRunningScene();
    // Every registered task, keys in order, instances in order.
    template <class F>
    void ForEachTask(F&& f) const {
        for (const Entry& e : m_instances)
            for (CCZanTask* t : e.tasks) f(t);
    }
    size_t KeyCount() const { return m_instances.size(); }

    // ---- other operations ----
    void SetUserOperationLock() { MarkActivity(); }
    static void RecursiveUpdate(engine::Node* node, bool resume, bool recursive);
    void RemoveSubTasksAuto(engine::Node* node);
    void CleanTextureRes();
    static void MakeTaskNameKey(char* buffer, const char* name, const char* identity);
    void EndGame();
    using TeardownHook = void (*)();
    void SetTeardownHook(TeardownHook hook) { m_pTeardown = hook; }

    uint16_t GetPurgeCount() const { return m_wPurgeCount; }
    uint16_t GetIdleCount() const { return m_wIdleCount; }
    bool HasPendingCommands() const { return m_pHead != nullptr; }

    void onEnter() override;
    void update(float dt) override;

private:
    struct Entry {
        std::string key;
        engine::Vector<CCZanTask*> tasks;
    };
    Entry* FindEntry(const char* name, const char* identity);
    void EraseEntry(const std::string& key);
    void Queue(CCZanTaskData* command);
    void MarkActivity();
    void DrainQueue();
    void RunAdd(CCZanTaskData* command);
    void RunRemove(CCZanTaskData* command, bool& purge);
    void ReleaseQueue();
    void TerminateChildrenOf(engine::Node* node);

    std::unordered_map<std::string, engine::RefPtr<CCZanTaskBinding>> m_bindings;
    std::list<Entry> m_instances;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    CCZanTaskData* m_pHead = nullptr;
    CCZanTaskData* m_pTail = nullptr;
    TeardownHook m_pTeardown = nullptr;
    uint8_t m_byFadeState = 0;
    CommonFadeScene* m_pFadeCover = nullptr;  // registered (and so retained) while set
    uint16_t m_wPurgeCount = 0;
    uint16_t m_wIdleCount = 0;
    engine::Vector<CCZanTask*> m_scratch;
};
