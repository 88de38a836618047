/*
 * Maps a design resolution onto the window frame and converts frame points back to design points.
 * Changing the frame or the design size recomputes scales, design size and viewport together, and
 * the getters and frameToDesign read those results.
 */
#include "engine/GLView.h"

#include <algorithm>
#include <cmath>

namespace engine {

GLView* GLView::create(const std::string& name) {
    auto* v = new GLView();
    v->_name = name;
    v->autorelease();
    return v;
}

GLView* GLView::createWithRect(const std::string& name, const Rect& rect) {
    GLView* v = create(name);
    // Only the size of the rectangle is used; its origin is ignored.
    v->setFrameSize(rect.size.width, rect.size.height);
    return v;
}

void GLView::setFrameSize(float width, float height) {
    _frameSize = Size(width, height);
    if (_policy != ResolutionPolicy::UNKNOWN) updateDesignResolution();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0.f || height <= 0.f || policy == ResolutionPolicy::UNKNOWN) return;
    _requestedDesign = Size(width, height);
    _policy = policy;
    updateDesignResolution();
}

void GLView::updateDesignResolution() {
    // Starts from the requested size because the FIXED policies overwrite one side of _designSize;
    // otherwise each resize would build on the last.
    _designSize = _requestedDesign;
    if (_frameSize.width <= 0.f || _frameSize.height <= 0.f) return;
    _scaleX = _frameSize.width / _designSize.width;
    _scaleY = _frameSize.height / _designSize.height;
    // For a 1920x1080 frame and a 960x640 design the scales are 2 and 1.6875. NO_BORDER takes 2
    // and overflows the height, SHOW_ALL takes 1.6875 and leaves side bars, FIXED_HEIGHT widens
    // the design to 1138, and FIXED_WIDTH lowers it to 540.
    switch (_policy) {
        case ResolutionPolicy::NO_BORDER: _scaleX = _scaleY = std::max(_scaleX, _scaleY); break;
        case ResolutionPolicy::SHOW_ALL: _scaleX = _scaleY = std::min(_scaleX, _scaleY); break;
        case ResolutionPolicy::FIXED_HEIGHT:
            _scaleX = _scaleY;
            _designSize.width = std::ceil(_frameSize.width / _scaleX);
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            _scaleY = _scaleX;
            _designSize.height = std::ceil(_frameSize.height / _scaleY);
            break;
        default: break;
    }
    float vw = _designSize.width * _scaleX, vh = _designSize.height * _scaleY;
    // Centred, so the origin is negative where the design overflows the frame: (1080 - 1280) / 2 =
    // -100 under NO_BORDER.
    _viewPort = Rect((_frameSize.width - vw) / 2.f, (_frameSize.height - vh) / 2.f, vw, vh);
}

Size GLView::getVisibleSize() const {
    if (_policy == ResolutionPolicy::NO_BORDER) return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    if (_policy == ResolutionPolicy::UNKNOWN) return _frameSize;
    return _designSize;
}

Vec2 GLView::getVisibleOrigin() const {
    // Half of the cropped part: (640 - 540) / 2 = 50 in that example.
    if (_policy == ResolutionPolicy::NO_BORDER)
        return Vec2((_designSize.width - _frameSize.width / _scaleX) / 2.f,
                    (_designSize.height - _frameSize.height / _scaleY) / 2.f);
    return Vec2();
}

Vec2 GLView::frameToDesign(const Vec2& p) const {
    // Frame pixels have y going down from the top; design points have y going up.
    return Vec2((p.x - _viewPort.origin.x) / _scaleX, (_viewPort.origin.y + _viewPort.size.height - p.y) / _scaleY);
}

}  // namespace engine
