/*
 * Draws a pulsing ring around the selected object and, through the light grid, a preview of the
 * cells at its end position. setCircleVisible starts or stops the ring, updatePrejudge works out
 * the preview's point and rectangle, and freshPosition moves both along with the object. The
 * preview's inputs are kept in members, so freshPrejudge can redraw it without asking the object
 * for its end position again. Hiding the ring also stops the preview.
 */
#include "Stage/RedCircle.h"

#include <algorithm>
#include <array>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjArmature.h"
#include "UI/UiLightGrid.h"
#include "engine/Actions.h"
#include "engine/ui/Widgets.h"

namespace {

engine::Color3B modeColour(int mode, const engine::Color3B& previous) {
    switch (mode) {
    case 0: return engine::Color3B(219, 26, 26);
    case 1: return engine::Color3B(0, 195, 55);
    case 2: return engine::Color3B(40, 40, 40);
    // An unknown mode leaves the ring in the colour it has.
    default: return previous;
    }
}

}  // namespace

RedCircle* RedCircle::create() {
    auto* circle = new RedCircle();
    if (!circle->init()) {
        delete circle;
        return nullptr;
    }
    circle->autorelease();
    return circle;
}

// The placeholder with id -1 gives m_selected a valid target before anything is selected;
// freshPosition ignores negative ids.
RedCircle::RedCircle() : m_placeholder(std::make_unique<VillagerBase>()) {
    m_placeholder->m_mutualObjID = -1;
    m_selected = m_placeholder.get();
}

RedCircle::~RedCircle() = default;

bool RedCircle::init() {
    if (!engine::Node::init()) return false;
    initUI();
    return true;
}

void RedCircle::initUI() {
    if (m_circle) {
        m_circle->removeFromParent();
        m_circle = nullptr;
    }
    m_circle = engine::ui::ImageView::create(kRingImage);
    if (m_circle) addChild(m_circle, kRingZOrder);
}

// The scale that makes the image's half width equal to the radius: radius 50 on a 200 wide image
// gives 0.5. Radius 150 would give 1.5 and is held at 1, so the ring never exceeds its image size.
float RedCircle::ringScale(float radius, float imageWidth) {
    const float scale = imageWidth > 0.f ? radius / imageWidth * 2.f : 1.f;
    return std::clamp(scale, 0.1f, 1.f);
}

void RedCircle::stopGrid() {
    m_prejudgeOn = false;
    if (m_lightGrid) m_lightGrid->stop();
}

void RedCircle::setCircleVisible(bool visible, float radius, const engine::Vec2& centre, int mode) {
    if (!m_circle) {
        if (!visible) stopGrid();
        return;
    }
    m_circle->setVisible(visible);
    // The old pulse repeats forever; left running, it would compete with the new one for scale and
    // opacity.
    m_circle->stopAllActions();
    const float scale = ringScale(radius, m_circle->getContentSize().width);
    if (!visible) {
        stopGrid();
        return;
    }
    m_centre = centre;
    m_circle->setPosition(centre);
    // The ring grows in from 0.6 of its scale once; after that it swings between 0.9 and the full
    // scale.
    m_circle->setScale(0.6f * scale);
    m_circle->setOpacity(255);
    m_circle->setColor(modeColour(mode, m_circle->getColor()));
    m_circle->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::Spawn::create(engine::ScaleTo::create(kPulseSeconds, 0.9f * scale),
                              engine::FadeTo::create(kPulseSeconds, 255)),
        engine::Spawn::create(engine::ScaleTo::create(kPulseSeconds, scale),
                              engine::FadeTo::create(kPulseSeconds, 180)))));
}

LocRf3 RedCircle::selectedLocation() const {
    MapObjArmature* node = m_selected ? m_selected->getArma() : nullptr;
    return node ? node->getLocRf3() : LocRf3{};
}

void RedCircle::updatePrejudge(bool relative) {
    auto* obj = dynamic_cast<MutualObj*>(m_selected);
    m_prejudgeRelative = relative;
    if (!obj) {
        stopGrid();
        return;
    }
    const LocRf3 end = obj->m_stEndxPos;
    m_prejudgePoint = end;
    if (relative) {
        const LocRf3 at = selectedLocation();
        // Kept as an offset, to which freshPrejudge adds the current place: end x 10 seen from x 7
        // stores 3, and once the object is at x 8 the preview is drawn at 11.
        m_prejudgePoint = LocRf3{end.x - at.x, end.y - at.y, end.z - at.z};
    }
    const ArmaData* type = obj->m_pArmaData;
    // A dynamic collider at least 1 wide takes precedence over the type's own rectangle.
    if (obj->m_stDynCollider.w >= 1)
        m_prejudgeRect = obj->m_stDynCollider;
    else
        m_prejudgeRect = type ? type->collideLocRect : LocRect();
    // An end position of all zeros counts as not set and shows no preview.
    const bool endSet = !(end.x == 0.f && end.y == 0.f && end.z == 0.f);
    if (type && type->checkInteract(eInteract_PreviewCells) && endSet &&
        obj->m_iSelectCircle == 0) {
        m_prejudgeOn = true;
        freshPrejudge();
    } else {
        stopGrid();
    }
}

void RedCircle::freshPrejudge() {
    if (!m_lightGrid || !m_mapView) return;
    LocRf3 point = m_prejudgePoint;
    if (m_prejudgeRelative) {
        const LocRf3 at = selectedLocation();
        point = LocRf3{point.x + at.x, point.y + at.y, point.z + at.z};
    }
    PosL pos = m_mapView->convert_LocRf3_to_PosL(point);
    // Subtracting the converted origin leaves a pure displacement, so any offset in the conversion
    // is not counted twice.
    pos += m_mapView->convert_LocRf_to_PosL(LocRf(m_prejudgeRect.x, m_prejudgeRect.y)) -
           m_mapView->convert_LocRf_to_PosL(LocRf(0.f, 0.f));
    std::array<PosL, 4> corners;
    PosL anchor;
    m_mapView->convert_LocSize_to_PosRect(Loc(m_prejudgeRect.w, m_prejudgeRect.h), corners, anchor);
    pos -= anchor;
    UiLightGrid::Shape* shape = m_lightGrid->getShape();
    for (size_t i = 0; i < 4; ++i) shape->points[i] = corners[i] + pos;
    m_lightGrid->start();
}

void RedCircle::freshPosition() {
    if (!m_selected || m_selected->m_mutualObjID < 0) return;
    engine::Vec2 centre;
    m_selected->calcRedCircleRadius(centre);
    m_centre = centre;
    if (m_circle) m_circle->setPosition(centre);
    if (m_prejudgeOn) freshPrejudge();
}

// Switching on reuses the point and rectangle of the last updatePrejudge.
void RedCircle::managePrejudge(bool on) {
    if (on) {
        m_prejudgeOn = true;
        freshPrejudge();
    } else {
        stopGrid();
    }
}

// Without a callback nothing happens, and the ring stays. Otherwise ring and preview are off
// before the callback runs.
void RedCircle::cancelSelect() {
    if (!m_cancelCallback) return;
    if (m_circle) {
        m_circle->setVisible(false);
        m_circle->stopAllActions();
    }
    stopGrid();
    m_cancelCallback(nullptr);
}

// Follows the pulse, as it reads the current scale: a 200 wide image at scale 0.9 gives 90.
float RedCircle::getCurCircleR() const {
    return m_circle ? m_circle->getContentSize().width * m_circle->getScale() / 2.f : 0.f;
}
