/*
 * Darkens the screen with a black layer and lightens it again, reporting the end of each half to
 * the task manager through AnimFade(). FadeIn() may lay a picture over the black. The pictures
 * come from a table read on the first lookup and are kept as chains, one per group name, that
 * m_groups owns. m_pCurrent only borrows an entry from a chain, and while it is null FadeOut() and
 * AnimFade() leave the picture sprite alone. Initialize() must run before either fade, since both
 * use the nodes it makes.
 */
#include "Task/CommonFadeScene.h"

#include <algorithm>
#include <string>

#include "Common/NewFileReadSLK.h"
#include "Common/PlatRandom.h"
#include "Sound/SoundEnvelope.h"
#include "Task/CCZanTaskManager.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

ZAN_TASK_REGISTER(CommonFadeScene, "CommonFadeScene");

namespace {
CommonFadeScene::LayerFactory g_consoleFactory = nullptr;
CommonFadeScene::LayerFactory g_debugTextFactory = nullptr;

// A draw in [0, n) from the shared generator; its 15-bit draw covers totals up to 32767.
int SharedRangeRand(int n) {
    if (n <= 0) return 0;
    if (n <= 0x7FFF) return PlatRangeRand(static_cast<short>(n));
    // The mask keeps 31 bits, so the remainder is below n and fits an int. Group totals from 32768
    // to 65535 take this path.
    return static_cast<int>((PlatNextRand() & 0x7FFFFFFFu) % static_cast<unsigned>(n));
}
}  // namespace

void CommonFadeScene::SetDeveloperLayerFactories(LayerFactory console, LayerFactory debugText) {
    g_consoleFactory = console;
    g_debugTextFactory = debugText;
}

CommonFadeScene::CommonFadeScene() : m_rangeRand(SharedRangeRand) {}

CommonFadeScene::~CommonFadeScene() { FreeGroups(); }

void CommonFadeScene::FreeGroups() {
    // m_pCurrent points into one of the chains, so it is cleared before they are deleted.
    m_pCurrent = nullptr;
    for (auto& [name, head] : m_groups) delete head;  // the head frees its chain
    m_groups.clear();
}

bool CommonFadeScene::Initialize() {
    m_bPicLoaded = false;
    engine::Director* d = engine::Director::getInstance();
    engine::Size visible = d->getVisibleSize();

    m_pCover = engine::LayerColor::create(engine::Color4B(0, 0, 0, 0));
    addChild(m_pCover);

    m_pPicture = engine::Sprite::create();
    m_pPicture->setVisible(false);
    addChild(m_pPicture);

    // The touch guard: a black picture blown up over the whole screen, invisible, that claims
    // every touch while it is shown.
    m_pGuard = engine::Sprite::create(kBlackPicture);
    // Without the black picture an empty sprite stands in. The guard still works, because its
    // touch callback tests visibility and not size.
    if (!m_pGuard) m_pGuard = engine::Sprite::create();
    m_pGuard->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    m_pGuard->setScale(300.f);
    m_pGuard->setPosition(visible.width / 2.f, visible.height / 2.f);
    m_pGuard->setOpacity(0);
    m_pGuard->setVisible(false);
    addChild(m_pGuard);
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    engine::Sprite* guard = m_pGuard;
    listener->onTouchBegan = [guard](engine::Touch*, engine::Event*) { return guard->isVisible(); };
    m_pGuard->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, m_pGuard);

    // The factories are read only here, so they have to be installed before the cover is
    // initialised.
    if (g_consoleFactory) {
        if (engine::Node* console = g_consoleFactory()) addChild(console, 0, kConsoleTag);
    }
    if (g_debugTextFactory) {
        if (engine::Node* text = g_debugTextFactory()) addChild(text);
    }
    return true;
}

void CommonFadeScene::Release() {
    if (engine::Node* console = getChildByTag(kConsoleTag)) console->removeFromParent();
}

// Keeps the time between 0.2 and 2 seconds: 0.05 becomes 0.2 and 5 becomes 2. A fade already
// running keeps the time its actions were created with.
void CommonFadeScene::SetFadeSpeed(float seconds) {
    // Not-a-number fails both comparisons: it becomes the shortest fade.
    if (!(seconds >= kMinSeconds)) seconds = kMinSeconds;
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    m_fFadeSeconds = seconds;
}

void CommonFadeScene::FadeIn(const char* pictureName) {
    m_pGuard->setVisible(true);
    m_pCurrent = findPicsItem(pictureName);
    if (m_pCurrent) {
        engine::Texture2D* tex = engine::Director::getInstance()->getTextureCache()->addImage(m_pCurrent->szPath);
        if (!tex || tex->getPixelsWide() <= 0) {
            // A picture that cannot be shown is skipped; the cover still fades.
            engine::log("fade cover: picture '%s' cannot be loaded", m_pCurrent->szPath);
            // Dropping the entry makes FadeOut() and AnimFade() treat this fade as one without a
            // picture.
            m_pCurrent = nullptr;
        } else {
            engine::Director* d = engine::Director::getInstance();
            engine::Size visible = d->getVisibleSize();
            m_pPicture->setTexture(tex);
            // Changing the texture does not change the sprite's rectangle, so it is set to the new
            // picture's size. The scale below divides by the content size that results, so this
            // must come first.
            m_pPicture->setTextureRect(engine::Rect(engine::Vec2(), tex->getContentSize()));
            // Fits the width only: a picture 640 wide on a visible width of 960 is scaled by 1.5,
            // and its height grows by the same factor.
            m_pPicture->setScale(visible.width / m_pPicture->getContentSize().width);
            m_pPicture->setPosition(visible.width / 2.f, visible.height / 2.f);
            m_pPicture->setOpacity(0);
            m_pPicture->setVisible(true);
            // Ends 0.1 seconds before the cover does, so at the default 0.7 the picture is
            // complete at 0.6, before the manager hears of it.
            m_pPicture->runAction(engine::FadeTo::create(std::max(0.f, m_fFadeSeconds - 0.1f), 255));
        }
    }
    // Runs with or without a picture, so the manager is told in both cases.
    m_pCover->runAction(
        engine::Sequence::create(engine::FadeTo::create(m_fFadeSeconds, 255),
                                 engine::CallFuncN::create([this](engine::Node* node) { AnimFade(node, 2); })));
}

void CommonFadeScene::FadeOut() {
    if (m_pCurrent) m_pPicture->runAction(engine::FadeTo::create(std::max(0.f, m_fFadeSeconds - 0.1f), 0));
    m_pCover->runAction(
        engine::Sequence::create(engine::FadeTo::create(m_fFadeSeconds, 0),
                                 engine::CallFuncN::create([this](engine::Node* node) { AnimFade(node, 1); })));
}

void CommonFadeScene::AnimFade(engine::Node* node, int code) {
    if (code == 2 && m_pCurrent) {
        // Settles the picture at full opacity even if its own fade has not had its last step yet.
        m_pPicture->stopAllActions();
        m_pPicture->setOpacity(255);
    }
    // The manager's answer, not the code, decides whether the cover is finished: on any value but
    // 1 the guard and the picture stay up.
    if (CCZanTaskManager::getInstance()->FinishFadeAnim() != 1) return;
    m_pGuard->setVisible(false);
    if (m_pCurrent) {
        m_pPicture->stopAllActions();
        // Taking another texture gives up the sprite's reference to the large picture, so the
        // texture cache can free it once nothing else uses it.
        m_pPicture->setTexture(kBlackPicture);
        m_pPicture->setVisible(false);
    }
}

void CommonFadeScene::LoadPicList() {
    if (m_bPicLoaded) return;
    // Set before the file is read, so a table that fails to load is not tried again on every fade.
    m_bPicLoaded = true;
    NewFileReadSLK table;
    if (!table.LoadFromFile(kTableFile)) {
        engine::log("fade cover: '%s' cannot be read; no pictures", kTableFile);
        return;
    }
    std::string previous;
    SD_GROUP_ENVE* group = nullptr;
    SD_SINGLE_ENVE* tail = nullptr;
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        std::string name = table.GetString("Name");
        std::string path = std::string(kPictureFolder) + table.GetString("File");
        int weight = std::clamp(table.GetInt("Weight"), 0, 0xFFFF);

        SD_SINGLE_ENVE* entry;
        // The group test covers the first row, which has no head to join even if its name equals
        // the initial value of previous.
        if (group && name == previous) {
            entry = new SD_SINGLE_ENVE();
            tail->pNext = entry;
        } else {
            // The head is both the group record and its first picture, so a group of one row is a
            // head with no chain behind it.
            auto* head = new SD_GROUP_ENVE();
            head->wCount = 0;
            auto it = m_groups.find(name);
            if (it != m_groups.end()) {
                delete it->second;  // an earlier run of this name: its chain goes with it
                it->second = head;
            } else {
                m_groups.emplace(name, head);
            }
            group = head;
            entry = head;
            previous = name;
        }
        tail = entry;
        if (!entry->SetPath(path.c_str())) {
            engine::log("fade cover: picture path '%s' is too long; the row is never drawn", path.c_str());
            weight = 0;
        }
        entry->wWeight = static_cast<uint16_t>(weight);
        // The total stops at 65535 instead of wrapping: 40000 + 30000 is stored as 65535, where a
        // wrapped sum would be 4464.
        group->wTotalWeight = static_cast<uint16_t>(std::min(0xFFFF, group->wTotalWeight + weight));
        if (group->wCount < 0xFFFF) ++group->wCount;
    }
}

SD_GROUP_ENVE* CommonFadeScene::findPicsAll(const char* name) {
    // Null is turned away before the map lookup, which would build a string from it, and it does
    // not trigger loading.
    if (!name) return nullptr;
    LoadPicList();
    auto it = m_groups.find(name);
    return it == m_groups.end() ? nullptr : it->second;
}

SD_SINGLE_ENVE* CommonFadeScene::findPicsItem(const char* name) {
    SD_GROUP_ENVE* group = findPicsAll(name);
    if (!group || group->wTotalWeight == 0) return nullptr;
    int r = m_rangeRand ? m_rangeRand(group->wTotalWeight) : 0;
    // A draw function set from outside may return a number out of range; that means no picture.
    if (r < 0 || r >= group->wTotalWeight) return nullptr;
    for (SD_SINGLE_ENVE* e = group; e; e = e->pNext) {
        if (e->wWeight == 0) continue;
        // Walks the weights until the draw is used up. With weights 3, 0 and 5 the total is 8: a
        // draw of 2 goes to -1 at the first entry, while 4 leaves 1 after it, skips the second and
        // goes to -4 at the third.
        r -= e->wWeight;
        if (r < 0) return e;
    }
    return nullptr;
}
