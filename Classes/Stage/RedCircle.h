#pragma once
// The selection circle: a pulsing ring under the selected interactive object, in the colour of
// its selection mode, and the highlight of the grid area a moving object will affect at its
// destination (the prejudge grid). The interactive object manager assigns the selected actor
// directly (and puts the placeholder back on deselection or when the object goes); the ring
// reports a cancelled selection through its callback.
//
// An engine node created in two phases (create: the ring image is built by init). Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>

#include "GameRender/Map/Map45Types.h"
#include "engine/Node.h"

class Map45SpaceView;
class UiLightGrid;
class VillagerBase;
namespace engine::ui {
class ImageView;
}

class RedCircle : public engine::Node {
public:
    static constexpr int kTag = 20620;
    static constexpr int kRingZOrder = 10;
    static constexpr const char* kRingImage = "game_field/img/ui/stage/ui_quan.png";
    static constexpr float kPulseSeconds = 0.4f;

    static RedCircle* create();
    RedCircle();
    ~RedCircle() override;
    bool init() override;
    // Builds the ring image (again).
    void initUI();

    // Shows the ring at centre (map pixels) with its radius and mode colour, or hides it.
    virtual void setCircleVisible(bool visible, float radius, const engine::Vec2& centre, int mode);
    // Recomputes the prejudge grid of the selected actor and shows or hides it.
    virtual void updatePrejudge(bool relative);
    // Moves the ring (and a shown grid) to the selected actor.
    virtual void freshPosition();
    void freshPrejudge();
    void managePrejudge(bool on);
    // Hides the ring and the grid and tells the callback (no actor); nothing without a callback.
    virtual void cancelSelect();
    // The ring's current radius (the pulse changes it).
    float getCurCircleR() const;
    // The ring's scale for a radius on an image of that width: 0.1 to 1.
    static float ringScale(float radius, float imageWidth);

    void setCallback(std::function<void(VillagerBase*)> fn) { m_cancelCallback = std::move(fn); }
    void setMapView(Map45SpaceView* view) { m_mapView = view; }
    void setUiLightGrid(UiLightGrid* grid) { m_lightGrid = grid; }

    engine::ui::ImageView* m_circle = nullptr;
    std::function<void(VillagerBase*)> m_cancelCallback;
    bool m_prejudgeOn = false;
    Map45SpaceView* m_mapView = nullptr;
    UiLightGrid* m_lightGrid = nullptr;
    std::unique_ptr<VillagerBase> m_placeholder;
    VillagerBase* m_selected = nullptr;
    engine::Vec2 m_centre;
    bool m_prejudgeRelative = false;
    LocRf3 m_prejudgePoint;
    LocRect m_prejudgeRect;

private:
    void stopGrid();
    LocRf3 selectedLocation() const;
};
