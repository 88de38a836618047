#pragma once
// Tasks: every screen, dialog, overlay and long-lived service of the game is an engine node that
// also implements ZanTask. Code never constructs a task itself; it asks the task manager
// (CCZanTaskManager.h) to add one by its registered name and an optional identity, and the
// manager creates, initialises, attaches, detaches and releases it at the start of a frame.
//
// Names and identities keep at most 31 characters (longer ones are cut). A task's life:
// created by its create function; init() -> Initialize(); attached (onEnter: update scheduled
// with the task's priority, then Begin()); FrameProcess(dt) every frame; on removal unscheduled
// and detached (onExit -> End()), the parent told, Release(); destroyed with its last reference.
// A kept-alive task instead alternates between attached and paused-and-detached.
//
// Main thread only.
#include <cstddef>

#include "engine/Node.h"

class CCZanTask;
class CCZanTaskManager;

// The task interface every task implements as its second base.
class ZanTask {
public:
    virtual ~ZanTask() = default;
    virtual bool Initialize() = 0;
    virtual void Begin() = 0;
    virtual void FrameProcess(float dt) = 0;
    virtual void End() = 0;
    virtual void Release() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Terminate() = 0;
};

// Copies at most 31 characters of src (null: the empty text) into a 32-byte buffer.
void ZanCopyName(char (&dst)[32], const char* src);

// Create function of a task class: name and identity (possibly null); returns the new task with
// reference count 1 (not autoreleased), or null.
using ZanTaskCreateFunc = CCZanTask* (*)(const char* name, const char* identity);

class CCZanTask : public engine::Node, public ZanTask {
public:
    static constexpr size_t kNameSize = 32;

    // ---- engine node operations ----
    bool init() override;            // the node's own init, then Initialize()
    void onEnter() override;         // schedules the update with the priority, node entering, Begin()
    void onExit() override;          // node exit, then End()
    void update(float dt) override;  // FrameProcess(dt)

    // ---- task operations (defaults) ----
    bool Initialize() override { return true; }
    void Begin() override {}
    void FrameProcess(float dt) override {}
    void End() override {}
    void Release() override {}
    // Pause or resume the scheduler and actions of this node and every descendant.
    void Pause() override;
    void Resume() override;
    // Told to a parent task after a child task was attached to it or detached from it.
    virtual void onTaskAttached(CCZanTask* child, const char* name, const char* identity) {}
    virtual void onTaskDetached(CCZanTask* child, const char* name, const char* identity) {}
    // Queues this task's own removal.
    void Terminate() override;

    // ---- conveniences through the manager (created first when there is none) ----
    // An add whose parent is this task.
    void Add(const char* name, const char* identity = nullptr, int priority = 0, engine::Ref* userObject = nullptr,
             int zOrder = 0);
    void Remove(const char* name, const char* identity = nullptr);
    void RemoveSubTasks(const char* name, const char* identity = nullptr);
    engine::Vector<CCZanTask*>* GetTaskByName(const char* name, const char* identity = nullptr);
    CCZanTask* GetUniqueTaskByName(const char* name, const char* identity = nullptr);
    CCZanTask* GetRunningScene();
    // Starts the fade cover; 1 when accepted, 0 when a fade is already running.
    int FadeAnim(const char* pictureName, float seconds);

    // Every create function calls this right after construction.
    void SetNameIdentity(const char* name, const char* identity);
    const char* GetTaskName() const { return m_szName; }
    const char* GetTaskIdentity() const { return m_szIdentity; }
    bool IsKeepAlive() const { return m_bKeepAlive; }
    int GetUpdatePriority() const { return m_nPriority; }
    void SetUpdatePriority(int priority) { m_nPriority = priority; }

protected:
    CCZanTask();

    bool m_bKeepAlive = false;  // set by a task class in its own constructor
    char m_szIdentity[kNameSize] = {};
    char m_szName[kNameSize] = {};
    int m_nPriority = 0;
};

// A task that is a whole screen: tag 1, the visible size at the visible origin, anchor (0, 0).
// The manager always attaches it to itself, and its removal purges unused textures.
class CCZanScene : public CCZanTask {
protected:
    CCZanScene();
};

// Registration object of a task class: one global instance per class (data_<Class>), made by the
// static initialisers. RecursiveExecCreator() replays the collected pairs into the manager, in
// order, and frees the lists; it runs once at launch.
//
// Static libraries only link an object file that something refers to, so every area that
// registers tasks also offers a link list (see FrameTasks.h) that the start-up calls.
class CCZanTaskCreator {
public:
    CCZanTaskCreator(const char* name, ZanTaskCreateFunc create);
    static void RecursiveExecCreator();
    // How many registrations wait to be replayed.
    static size_t PendingCount();
};

// Defines the create function and the registration object of a task class.
#define ZAN_TASK_REGISTER(Class, Name)                                  \
    CCZanTask* create_##Class(const char* name, const char* identity) { \
        Class* task = new Class();                                      \
        task->SetNameIdentity(name, identity);                          \
        return task;                                                    \
    }                                                                   \
    CCZanTaskCreator data_##Class(Name, create_##Class)
