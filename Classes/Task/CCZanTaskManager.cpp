/*
 * Carries out queued requests to start and end named tasks, holding them back while the screen
 * fades. Public calls wrap a request in a reference-counted command and append it to a linked
 * list; update() walks that list once the fade state allows, builds tasks through the registered
 * create functions or revives kept ones, and frees the commands after the walk. The entry list and
 * the index over it change together, under keys built by MakeTaskNameKey. A create function must
 * be registered before the add that needs it is drained, not before it is queued.
 */
#include "Task/CCZanTaskManager.h"

#include <cstring>
#include <vector>

#include "Task/CommonFadeScene.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

CCZanTaskManager* CCZanTaskManager::m_pManager = nullptr;

// ---------------------------------------------------------------------------------------------
// Registry entries and commands

CCZanTaskBinding::CCZanTaskBinding(const char* name, ZanTaskCreateFunc create) : m_pCreate(create), m_szName{} {
    ZanCopyName(m_szName, name);
}

// The creation reference passes to the queue and is dropped by ReleaseQueue. m_bParentRetained is
// settled here because the manager pointer is not stored, so the destructor could not repeat the
// comparison.
CCZanTaskData::CCZanTaskData(bool add, const char* name, const char* identity, int priority, engine::Ref* userObject,
                             int zOrder, engine::Node* parent, engine::Node* manager)
    : m_bAdd(add),
      m_szName{},
      m_szIdentity{},
      m_nPriority(priority),
      m_pUserObject(userObject),
      m_nZOrder(zOrder),
      m_pParent(parent),
      m_bParentRetained(parent && parent != manager) {
    ZanCopyName(m_szName, name);
    ZanCopyName(m_szIdentity, identity);
    if (m_pUserObject) m_pUserObject->retain();
    // The parent is kept alive until the command ran: a parent removed earlier in the same drain
    // must not leave the command pointing at a destroyed node.
    if (m_bParentRetained) m_pParent->retain();
}

CCZanTaskData::~CCZanTaskData() {
    if (m_pUserObject) m_pUserObject->release();
    if (m_bParentRetained) m_pParent->release();
}

// ---------------------------------------------------------------------------------------------
// Life

CCZanTaskManager* CCZanTaskManager::getInstance() {
    if (!m_pManager) {
        auto* made = new CCZanTaskManager();
        // The constructor has already set m_pManager, so a getInstance call made inside init()
        // finds this object instead of building a second one.
        made->init();
        m_pManager = made;
        // Gives up the creation reference: unless something retains the scene before the
        // autorelease pool is next emptied, the manager is destroyed and m_pManager becomes null
        // again.
        made->autorelease();
    }
    return m_pManager;
}

CCZanTaskManager::CCZanTaskManager() {
    if (!m_pManager) m_pManager = this;
}

// Pending commands are dropped here, not run. m_pManager stays set until the tasks are gone, so
// one that calls getInstance on its way out reaches this object instead of making a new manager.
// The hook runs after the pointer is cleared.
CCZanTaskManager::~CCZanTaskManager() {
    m_bindings.clear();
    m_pFadeCover = nullptr;
    // Release() of every registered task, then the instances go.
    std::vector<engine::RefPtr<CCZanTask>> all;
    // The snapshot's references outlast the registry and the child list, so a task held by nothing
    // else is destroyed at all.clear(), ahead of the final ReleaseQueue.
    ForEachTask([&](CCZanTask* t) { all.emplace_back(t); });
    for (auto& t : all) t->Release();
    m_index.clear();
    m_instances.clear();
    ReleaseQueue();
    removeAllChildren();
    all.clear();
    ReleaseQueue();  // what the last tasks queued on their way out
    if (m_pManager == this) m_pManager = nullptr;
    if (m_pTeardown) m_pTeardown();
}

void CCZanTaskManager::onEnter() {
    scheduleUpdateWithPriority(kManagerPriority);
    RecursiveUpdate(this, true, true);
    engine::Scene::onEnter();
}

void CCZanTaskManager::EndGame() { engine::Director::getInstance()->end(); }

// ---------------------------------------------------------------------------------------------
// Registry

void CCZanTaskManager::SetTaskNameCreator() { CCZanTaskCreator::RecursiveExecCreator(); }

void CCZanTaskManager::SetTaskNameCreator(const char* name, ZanTaskCreateFunc create) {
    engine::RefPtr<CCZanTaskBinding> binding(new CCZanTaskBinding(name, create));
    binding->release();  // the RefPtr holds the one reference
    // Keyed by the copied name, the form RunAdd looks up. Registering a name again replaces its
    // earlier create function.
    m_bindings[binding->m_szName] = binding;
}

bool CCZanTaskManager::HasTaskName(const char* name) const {
    char cut[CCZanTask::kNameSize];
    ZanCopyName(cut, name);
    return m_bindings.count(cut) != 0;
}

// ---------------------------------------------------------------------------------------------
// Keys and lookups

void CCZanTaskManager::MakeTaskNameKey(char* buffer, const char* name, const char* identity) {
    // The buffer must hold both copied names and the terminator. For "Map" and "1", n is 3 and m
    // is 1, so the key is "Map1" with its zero at index 4.
    char cutName[CCZanTask::kNameSize], cutIdentity[CCZanTask::kNameSize];
    ZanCopyName(cutName, name);
    ZanCopyName(cutIdentity, identity);
    size_t n = std::strlen(cutName), m = std::strlen(cutIdentity);
    std::memcpy(buffer, cutName, n);
    std::memcpy(buffer + n, cutIdentity, m);
    buffer[n + m] = 0;
}

// The pointer stays valid while other keys come and go, since list nodes do not move; it dies when
// EraseEntry removes this key.
CCZanTaskManager::Entry* CCZanTaskManager::FindEntry(const char* name, const char* identity) {
    char key[kKeySize];
    MakeTaskNameKey(key, name, identity);
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &*it->second;
}

void CCZanTaskManager::EraseEntry(const std::string& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return;
    // The list position is copied out first because erasing the index element destroys the
    // iterator stored in it.
    auto where = it->second;
    m_index.erase(it);
    m_instances.erase(where);
}

engine::Vector<CCZanTask*>* CCZanTaskManager::GetTaskByName(const char* name, const char* identity) {
    Entry* e = FindEntry(name, identity);
    return e ? &e->tasks : nullptr;
}

CCZanTask* CCZanTaskManager::GetUniqueTaskByName(const char* name, const char* identity) {
    Entry* e = FindEntry(name, identity);
    return e ? e->tasks.front() : nullptr;
}

// Key order decides, not the latest add: with two matching scenes registered, the one whose key
// was entered first is returned.
CCZanTask* CCZanTaskManager::GetRunningScene() {
    for (Entry& e : m_instances)
        for (CCZanTask* t : e.tasks)
            if (t->getTag() == 1 && t != static_cast<CCZanTask*>(m_pFadeCover) && !t->IsKeepAlive()) return t;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Commands

void CCZanTaskManager::MarkActivity() {
    // Going back to 1 restarts the count without another device call; going back to 0 makes the
    // next counted frame call setLockScreen(true) again, needed once the limit has let the screen
    // lock. So 500 becomes 1, 36000 becomes 0, and 0 stays 0 because that call is still due.
    if (m_wIdleCount != 0) m_wIdleCount = (m_wIdleCount == kIdleLimit) ? 0 : 1;
}

void CCZanTaskManager::Queue(CCZanTaskData* command) {
    if (m_pTail) m_pTail->m_pNext = command;
    else m_pHead = command;
    m_pTail = command;
}

void CCZanTaskManager::Add(const char* name, const char* identity, int priority, engine::Ref* userObject, int zOrder) {
    Queue(new CCZanTaskData(true, name, identity, priority, userObject, zOrder, this, this));
    MarkActivity();
    // State 1 still lets LaunchFadeAnim through, so an Add followed by a fade launch in the same
    // frame is held until the screen is covered.
    if (m_byFadeState == 0) m_byFadeState = 1;
}

void CCZanTaskManager::AddToParent(engine::Node* parent, const char* name, const char* identity, int priority,
                                   engine::Ref* userObject, int zOrder) {
    Queue(new CCZanTaskData(true, name, identity, priority, userObject, zOrder, parent, this));
    MarkActivity();
}

void CCZanTaskManager::Remove(const char* name, const char* identity) {
    Queue(new CCZanTaskData(false, name, identity, 0, nullptr, 0, nullptr, this));
    MarkActivity();
    if (m_byFadeState == 0) m_byFadeState = 1;
}

void CCZanTaskManager::SetFadeManager(const char* name) {
    Queue(new CCZanTaskData(true, name, nullptr, kFadeCoverPriority, nullptr, kFadeCoverZOrder, this, this));
    MarkActivity();
}

void CCZanTaskManager::TerminateChildrenOf(engine::Node* node) {
    // Terminate only queues, but a task class may do more: work on a retained snapshot.
    std::vector<engine::RefPtr<CCZanTask>> hit;
    ForEachTask([&](CCZanTask* t) {
        // Matches direct children only. Deeper levels follow when the children's own removals are
        // drained and RunRemove calls this for them.
        if (t->getParent() == node) hit.emplace_back(t);
    });
    for (auto& t : hit) t->Terminate();
}

void CCZanTaskManager::RemoveSubTasks(const char* name, const char* identity) {
    Entry* e = FindEntry(name, identity);
    if (e) {
        engine::Vector<CCZanTask*> owners = e->tasks;
        std::vector<engine::RefPtr<CCZanTask>> hit;
        ForEachTask([&](CCZanTask* t) {
            if (t->getParent() && owners.contains(dynamic_cast<CCZanTask*>(t->getParent()))) hit.emplace_back(t);
        });
        for (auto& t : hit) t->Terminate();
    }
    MarkActivity();
}

void CCZanTaskManager::RemoveSubTasksAuto(engine::Node* node) { TerminateChildrenOf(node); }

void CCZanTaskManager::RecursiveUpdate(engine::Node* node, bool resume, bool recursive) {
    if (!node) return;
    if (resume) node->resume();
    else node->pause();
    if (!recursive) return;
    // Works on a copy of the child list, so a child that changes its parent's children while being
    // resumed or paused does not upset the loop.
    engine::Vector<engine::Node*> kids = node->getChildren();
    for (engine::Node* k : kids) RecursiveUpdate(k, resume, true);
}

// ---------------------------------------------------------------------------------------------
// Fades

int CCZanTaskManager::LaunchFadeAnim(const char* pictureName, float seconds) {
    // Returns 1 when the fade is accepted and 0 when one is already under way.
    if (m_byFadeState > 1) return 0;
    if (!m_pFadeCover) {
        // No cover to wait for: covered at once.
        m_byFadeState = 3;
        return 1;
    }
    // Set before FadeIn, so a cover that reports its end from within that call finds state 2 and
    // moves on to 3.
    m_byFadeState = 2;
    m_pFadeCover->SetFadeSpeed(seconds);
    m_pFadeCover->FadeIn(pictureName);
    return 1;
}

// Returns 1 only at the end of a fade-out. A call in a state other than 2 or 6 changes nothing.
int CCZanTaskManager::FinishFadeAnim() {
    if (m_byFadeState == 2) {
        m_byFadeState = 3;
        return 0;
    }
    if (m_byFadeState == 6) {
        m_byFadeState = 0;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The frame

void CCZanTaskManager::update(float dt) {
    switch (m_byFadeState) {
        case 0:
        case 1: break;
        case 5:
            if (m_pFadeCover) {
                m_byFadeState = 6;
                m_pFadeCover->FadeOut();
            } else {
                m_byFadeState = 0;  // nothing to uncover
            }
            break;
        case 3:
        // Holds the queue for two updates: 3 becomes 4, then 4 becomes 5, and the third update
        // drains.
        case 4: ++m_byFadeState; return;
        default:
            // 2 and 6 wait for the cover; a cover that went away cannot end them.
            if (!m_pFadeCover) m_byFadeState = (m_byFadeState == 2) ? 3 : 0;
            return;
    }

    if (m_pHead) DrainQueue();
    // Commands are freed only after the walk, which still reads their m_pNext links and lets
    // running tasks append behind the tail.
    ReleaseQueue();
    // Adds and removes made during the drain may have set 1 again, though they have been carried
    // out. A fade launched during the drain has left state 1 and is kept.
    if (m_byFadeState == 1) m_byFadeState = 0;

    if (m_wIdleCount != kIdleLimit) {
        uint16_t before = m_wIdleCount++;
        if (before == 0) engine::Device::setLockScreen(true);
        if (m_wIdleCount == kIdleLimit) engine::Device::setLockScreen(false);
    }
}

void CCZanTaskManager::DrainQueue() {
    bool purge = false;
    // RunAdd takes a non-empty scratch list to mean that kept tasks were found, so leftovers would
    // stop it from creating a task.
    m_scratch.clear();
    // Commands appended during the walk (Terminate, or a task's own calls) are reached too.
    for (CCZanTaskData* c = m_pHead; c; c = c->m_pNext) {
        if (c->m_bAdd) RunAdd(c);
        else RunRemove(c, purge);
    }
    // Purging once, after the last command, spares resources that a task added in the same drain
    // has taken up again.
    if (purge) CleanTextureRes();
}

void CCZanTaskManager::RunAdd(CCZanTaskData* c) {
    char key[kKeySize];
    MakeTaskNameKey(key, c->m_szName, c->m_szIdentity);
    auto found = m_index.find(key);
    bool madeEntry = false;
    if (found == m_index.end()) {
        m_instances.push_back(Entry{key, {}});
        found = m_index.emplace(key, std::prev(m_instances.end())).first;
        madeEntry = true;
    }
    Entry& e = *found->second;

    // Collects the instances RunRemove paused and detached. If there are any they are attached
    // again and nothing is created; otherwise another instance joins the key, even when attached
    // ones exist.
    for (CCZanTask* t : e.tasks)
        if (t->IsKeepAlive() && !t->getParent()) m_scratch.pushBack(t);

    if (m_scratch.empty()) {
        auto b = m_bindings.find(c->m_szName);
        CCZanTask* task = (b == m_bindings.end() || !b->second->m_pCreate)
                              ? nullptr
                              : b->second->m_pCreate(c->m_szName, c->m_szIdentity);
        if (task) {
            // Set before init() so the task can read it there. A revived task keeps its earlier
            // user object, and the command's is not passed on.
            task->setUserObject(c->m_pUserObject);
            if (task->init()) {
                engine::log("task: %s started", c->m_szName);
                e.tasks.pushBack(task);
                m_scratch.pushBack(task);
                if (c->m_nPriority == kFadeCoverPriority) {
                    // Only a real fade cover can be driven as one.
                    if (auto* cover = dynamic_cast<CommonFadeScene*>(task)) m_pFadeCover = cover;
                }
            } else {
                task->Release();
            }
            task->release();  // the creation reference
        }
        // An unknown name or a failed task leaves no empty entry behind.
        if (madeEntry && e.tasks.empty()) {
            // Erasing the entry leaves e dangling, so the function must return at once.
            EraseEntry(key);
            return;
        }
    }

    for (CCZanTask* t : m_scratch) {
        // Tasks with tag 1 go directly under the manager, whatever parent the command names.
        engine::Node* parent = (t->getTag() == 1) ? this : c->m_pParent;
        // With no parent the task stays registered but unattached.
        if (!parent) continue;
        t->SetUpdatePriority(c->m_nPriority);
        parent->addChild(t, c->m_nZOrder);
        // Also runs on the first add of a keep-alive task, not just on its return.
        if (t->IsKeepAlive()) t->Resume();
        if (t->getTag() != 1 && parent != this) {
            if (auto* pt = dynamic_cast<CCZanTask*>(parent)) pt->onTaskAttached(t, c->m_szName, c->m_szIdentity);
        }
    }
    m_scratch.clear();
}

void CCZanTaskManager::RunRemove(CCZanTaskData* c, bool& purge) {
    char key[kKeySize];
    MakeTaskNameKey(key, c->m_szName, c->m_szIdentity);
    auto found = m_index.find(key);
    if (found == m_index.end()) return;
    Entry& e = *found->second;

    engine::Vector<CCZanTask*> instances = e.tasks;
    for (CCZanTask* r : instances) {
        engine::log("task: %s %s", r->GetTaskName(), r->IsKeepAlive() ? "paused and kept" : "ended");
        // Must come before r is detached and released, while its children still name it as parent.
        // The removals they queue run later in this same drain.
        TerminateChildrenOf(r);
        if (r->getTag() != 0) purge = true;
        engine::Node* parent = r->getParent();
        auto* parentTask = dynamic_cast<CCZanTask*>(parent);
        // Keeps the parent alive until onTaskDetached has been called on it, after r has left the
        // tree.
        engine::RefPtr<engine::Node> keepParent(parent);
        if (r->IsKeepAlive()) {
            // A kept task is not put in m_scratch, so it stays in the entry without a parent,
            // which is the state RunAdd looks for.
            r->Pause();
            r->removeFromParentAndCleanup(true);
            if (parentTask) parentTask->onTaskDetached(r, r->GetTaskName(), r->GetTaskIdentity());
        } else {
            r->unscheduleAllCallbacks();
            r->removeFromParentAndCleanup(true);
            if (parentTask) parentTask->onTaskDetached(r, r->GetTaskName(), r->GetTaskIdentity());
            r->Release();
            // Clearing the pointer lets update() finish a fade whose cover is gone: if the cover
            // is removed in the drain right after FadeOut, the next update finds state 6 with no
            // cover and goes to 0.
            if (r == static_cast<CCZanTask*>(m_pFadeCover)) m_pFadeCover = nullptr;
            m_scratch.pushBack(r);
        }
    }
    // The entry may have gone meanwhile only through this function, which does not recurse.
    for (CCZanTask* r : m_scratch) e.tasks.eraseObject(r);
    m_scratch.clear();
    // The entry survives while kept instances remain in it.
    if (e.tasks.empty()) EraseEntry(key);
}

void CCZanTaskManager::CleanTextureRes() {
    // Frames go before textures because a cached sprite frame holds a reference to its texture,
    // which would otherwise still count as used.
    engine::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    engine::Director::getInstance()->getTextureCache()->removeUnusedTextures();
    engine::ArmatureDataManager::getInstance()->removeUnusedArmatureFileInfo();
    ++m_wPurgeCount;
    engine::DataReaderHelper::setGlobalIncrementVersion(m_wPurgeCount);
}

void CCZanTaskManager::ReleaseQueue() {
    CCZanTaskData* c = m_pHead;
    // The list is detached first because releasing a command can destroy its user object or
    // parent, and commands queued by their destructors must start a new list rather than join the
    // one being freed.
    m_pHead = m_pTail = nullptr;
    while (c) {
        CCZanTaskData* next = c->m_pNext;
        c->release();
        c = next;
    }
}
