#pragma once
// The view stand-in: the frame (the device screen in pixels) and the design resolution the game
// lays its screens out in.
//
// With frame F, design D and the policy, the frame-to-design scales are sx = F.w / D.w and
// sy = F.h / D.h, then:
//   EXACT_FIT    both kept (the picture is stretched);
//   NO_BORDER    both the larger (the design fills the frame, an edge is cut off);
//   SHOW_ALL     both the smaller (the design fits, with bars);
//   FIXED_HEIGHT both sy, and the design width becomes ceil(F.w / sy);
//   FIXED_WIDTH  both sx, and the design height becomes ceil(F.h / sx).
// The visible size is the design size, except with NO_BORDER where it is F / scale; the visible
// origin is (0, 0), except with NO_BORDER where it is (D - visible size) / 2.
#include <string>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH, UNKNOWN };

class GLView : public Ref {
public:
    static GLView* create(const std::string& name);
    static GLView* createWithRect(const std::string& name, const Rect& rect);

    const std::string& getViewName() const { return _name; }
    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // The part of the frame the design covers, in frame pixels.
    const Rect& getViewPortRect() const { return _viewPort; }
    void setFrameZoomFactor(float z) { _frameZoom = z; }
    float getFrameZoomFactor() const { return _frameZoom; }
    // Frame pixels to design points (the engine's touch conversion).
    Vec2 frameToDesign(const Vec2& framePoint) const;

    bool isOpenGLReady() const { return true; }
    void end() { _ended = true; }
    bool isEnded() const { return _ended; }

private:
    GLView() = default;
    void updateDesignResolution();

    std::string _name;
    Size _frameSize{960.f, 640.f};
    Size _requestedDesign;
    Size _designSize;
    ResolutionPolicy _policy = ResolutionPolicy::UNKNOWN;
    float _scaleX = 1.f, _scaleY = 1.f, _frameZoom = 1.f;
    Rect _viewPort;
    bool _ended = false;
};

}  // namespace engine
