#pragma once
// The fade cover: the black layer that hides every change of screen. Registered as the task
// "CommonFadeScene" and made the manager's cover through SetFadeManager, so it updates at -98 and
// sits at z-order 5 above every other task.
//
// FadeIn(picture) darkens over the fade seconds (optionally with a full-width picture drawn by
// weight from a group of "common/config/fadeScene.slk"), then tells the manager through
// FinishFadeAnim; the manager waits two frames at full black, drains its queue and calls
// FadeOut(), which lightens over the same time and tells the manager again. A touch guard
// swallows every touch from the start of FadeIn to the end of the fade-out.
//
// The picture table: columns "Name" (group), "File" (picture under "common/ui/fadeScene/") and
// "Weight"; rows of one group stand next to each other, a later run of a name replaces an earlier
// group of that name. Rows with a weight of 0 or less are never drawn.
//
// The cover also hosts the developer command console (tag 10561) and the on-screen debug text
// layer, made through factories their own areas install (none: nothing is added).
//
// Main thread only.
#include <functional>
#include <map>
#include <string>

#include "Task/ZanTask.h"

struct SD_GROUP_ENVE;
struct SD_SINGLE_ENVE;

namespace engine {
class EventListenerTouchOneByOne;
class LayerColor;
class Sprite;
}  // namespace engine

class CommonFadeScene;
CCZanTask* create_CommonFadeScene(const char* name, const char* identity);

class CommonFadeScene : public CCZanScene {
public:
    static constexpr const char* kTaskName = "CommonFadeScene";
    static constexpr const char* kTableFile = "common/config/fadeScene.slk";
    static constexpr const char* kPictureFolder = "common/ui/fadeScene/";
    static constexpr const char* kBlackPicture = "common/ui/msgBox/bg_black.png";
    static constexpr int kConsoleTag = 10561;
    static constexpr float kMinSeconds = 0.2f;
    static constexpr float kMaxSeconds = 2.0f;

    // A developer layer made for the cover; null when it could not be made (it is not added).
    using LayerFactory = engine::Node* (*)();
    static void SetDeveloperLayerFactories(LayerFactory console, LayerFactory debugText);

    CommonFadeScene();
    ~CommonFadeScene() override;

    bool Initialize() override;
    void FrameProcess(float dt) override {}
    void End() override {}
    // Removes the command console; the debug text layer stays.
    void Release() override;

    void SetFadeSpeed(float seconds);
    float GetFadeSpeed() const { return m_fFadeSeconds; }
    void FadeIn(const char* pictureName);
    void FadeOut();
    // code 2 after covering, 1 after uncovering.
    void AnimFade(engine::Node* node, int code);

    void LoadPicList();
    SD_GROUP_ENVE* findPicsAll(const char* name);
    // One entry of the group chosen by weight; null for a null name, an unknown group or a group
    // whose weights sum to 0.
    SD_SINGLE_ENVE* findPicsItem(const char* name);
    // The draw in [0, n) that findPicsItem uses (default: the shared generator).
    void SetRangeRand(std::function<int(int)> rangeRand) { m_rangeRand = std::move(rangeRand); }

    bool IsPicListLoaded() const { return m_bPicLoaded; }
    size_t GroupCount() const { return m_groups.size(); }
    SD_SINGLE_ENVE* CurrentPicture() const { return m_pCurrent; }
    engine::LayerColor* CoverLayer() const { return m_pCover; }
    engine::Sprite* PictureSprite() const { return m_pPicture; }
    engine::Sprite* TouchGuard() const { return m_pGuard; }

private:
    void FreeGroups();

    engine::LayerColor* m_pCover = nullptr;
    engine::Sprite* m_pPicture = nullptr;
    engine::Sprite* m_pGuard = nullptr;
    bool m_bPicLoaded = false;
    std::map<std::string, SD_GROUP_ENVE*> m_groups;  // owned, each with its chain
    SD_SINGLE_ENVE* m_pCurrent = nullptr;
    float m_fFadeSeconds = 0.7f;
    std::function<int(int)> m_rangeRand;
};
