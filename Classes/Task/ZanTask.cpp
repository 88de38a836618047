/*
 * Connects the engine's node callbacks to the task interface and passes a task's requests on to
 * the one task manager, so a task needs no pointer to it. It also collects the create functions
 * that global registration objects hand in during static initialisation. RecursiveExecCreator()
 * later moves them into the manager, and names still waiting in the list are not known there
 * through this route.
 */
#include "Task/ZanTask.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Task/CCZanTaskManager.h"
#include "engine/Director.h"

void ZanCopyName(char (&dst)[32], const char* src) {
    // Looks at no more than 31 characters, which leaves room for the terminator: a name of 40
    // characters keeps its first 31. For null the length is 0, nothing is copied and the buffer
    // becomes the empty text.
    size_t n = src ? strnlen(src, sizeof dst - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// CCZanTask

CCZanTask::CCZanTask() { setTag(0); }

bool CCZanTask::init() {
    if (!engine::Node::init()) return false;
    // A false from Initialize() makes init() fail as a whole.
    return Initialize();
}

void CCZanTask::onEnter() {
    // The priority is read at this moment, so SetUpdatePriority() has to be called before the task
    // is attached; a later change waits for the next time it enters.
    scheduleUpdateWithPriority(m_nPriority);
    engine::Node::onEnter();
    // Runs after the node's own entry, so children already attached have entered by then.
    Begin();
}

void CCZanTask::onExit() {
    engine::Node::onExit();
    End();
}

void CCZanTask::update(float dt) { FrameProcess(dt); }

void CCZanTask::Pause() { CCZanTaskManager::RecursiveUpdate(this, false, true); }

void CCZanTask::Resume() { CCZanTaskManager::RecursiveUpdate(this, true, true); }

void CCZanTask::Terminate() { CCZanTaskManager::getInstance()->Remove(m_szName, m_szIdentity); }

void CCZanTask::Add(const char* name, const char* identity, int priority, engine::Ref* userObject, int zOrder) {
    CCZanTaskManager::getInstance()->AddToParent(this, name, identity, priority, userObject, zOrder);
}

void CCZanTask::Remove(const char* name, const char* identity) {
    CCZanTaskManager::getInstance()->Remove(name, identity);
}

void CCZanTask::RemoveSubTasks(const char* name, const char* identity) {
    CCZanTaskManager::getInstance()->RemoveSubTasks(name, identity);
}

engine::Vector<CCZanTask*>* CCZanTask::GetTaskByName(const char* name, const char* identity) {
    return CCZanTaskManager::getInstance()->GetTaskByName(name, identity);
}

CCZanTask* CCZanTask::GetUniqueTaskByName(const char* name, const char* identity) {
    return CCZanTaskManager::getInstance()->GetUniqueTaskByName(name, identity);
}

CCZanTask* CCZanTask::GetRunningScene() { return CCZanTaskManager::getInstance()->GetRunningScene(); }

int CCZanTask::FadeAnim(const char* pictureName, float seconds) {
    return CCZanTaskManager::getInstance()->LaunchFadeAnim(pictureName, seconds);
}

void CCZanTask::SetNameIdentity(const char* name, const char* identity) {
    ZanCopyName(m_szName, name);
    ZanCopyName(m_szIdentity, identity);
}

// ---------------------------------------------------------------------------------------------
// CCZanScene

CCZanScene::CCZanScene() {
    // The base constructor has already set tag 0; this replaces it, which is how a scene differs
    // from a plain task.
    setTag(1);
    engine::Director* d = engine::Director::getInstance();
    setContentSize(d->getVisibleSize());
    setPosition(d->getVisibleOrigin());
    setAnchorPoint(engine::Vec2(0.f, 0.f));
}

// ---------------------------------------------------------------------------------------------
// CCZanTaskCreator

namespace {
using Registrations = std::vector<std::pair<std::string, ZanTaskCreateFunc>>;
// Made on first use: the static initialisers of other files may run before this file's.
Registrations*& PendingRegistrations() {
    // A null pointer constant needs no code to run at start-up, so the first registration finds it
    // ready. The reference returned lets callers create the list and reset it.
    static Registrations* list = nullptr;
    return list;
}
}  // namespace

CCZanTaskCreator::CCZanTaskCreator(const char* name, ZanTaskCreateFunc create) {
    Registrations*& list = PendingRegistrations();
    if (!list) list = new Registrations;
    // A string cannot be built from a null pointer, so a null name is stored as the empty text.
    list->emplace_back(name ? name : "", create);
}

void CCZanTaskCreator::RecursiveExecCreator() {
    Registrations*& list = PendingRegistrations();
    if (!list) return;
    CCZanTaskManager* manager = CCZanTaskManager::getInstance();
    for (const auto& [name, create] : *list) manager->SetTaskNameCreator(name.c_str(), create);
    delete list;
    // With the pointer back at null, a second call returns at once and PendingCount() gives 0. A
    // registration made after this would start a new list.
    list = nullptr;
}

size_t CCZanTaskCreator::PendingCount() {
    Registrations* list = PendingRegistrations();
    return list ? list->size() : 0;
}
