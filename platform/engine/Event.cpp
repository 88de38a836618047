/*
 * Creates and moves touches, and converts their design points to frame pixels through the
 * director's view.
 */
#include "engine/Event.h"

#include "engine/Director.h"
#include "engine/GLView.h"

namespace engine {
namespace {
Vec2 toView(const Vec2& p) {
    GLView* v = Director::getInstance()->getOpenGLView();
    if (!v) return p;
    const Rect& vp = v->getViewPortRect();
    // Design y goes up and frame y goes down, so y is subtracted from the viewport's lower edge.
    // With scale 2 and a viewport 640 high at (0, 0), (10, 20) becomes (20, 600).
    return Vec2(p.x * v->getScaleX() + vp.origin.x, vp.origin.y + vp.size.height - p.y * v->getScaleY());
}
}  // namespace

Touch* Touch::create(int id, const Vec2& location) {
    auto* t = new Touch();
    t->_id = id;
    t->_point = t->_prevPoint = t->_startPoint = location;
    t->autorelease();
    return t;
}

void Touch::setTouchInfo(int id, const Vec2& location) {
    _id = id;
    _prevPoint = _point;
    _point = location;
}

Vec2 Touch::getLocationInView() const { return toView(_point); }
Vec2 Touch::getPreviousLocationInView() const { return toView(_prevPoint); }
Vec2 Touch::getStartLocationInView() const { return toView(_startPoint); }

}  // namespace engine
