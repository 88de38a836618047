#pragma once
// A node that draws lines, polygons, circles and solid shapes. Every call is recorded as a shape
// (what tests read) and drawn by the renderer as triangles in the node's space. Colours are
// straight (not premultiplied); the node's displayed opacity scales their alpha. Lines are
// lineWidth points wide.
#include <vector>

#include "engine/Node.h"
#include "engine/RenderTypes.h"

namespace engine {

class DrawNode : public Node {
public:
    struct Shape {
        enum class Kind { Line, Polygon, Circle, SolidPolygon, SolidCircle, Dot, Segment, Point };
        Kind kind = Kind::Line;
        std::vector<Vec2> points;  // in the node's space (a circle's outline as drawn)
        Color4F color;             // outline or fill
        Color4F borderColor;       // polygons with a border
        float width = 1.f;         // line width, border width or dot radius
        bool closed = false;
    };

    static DrawNode* create(int defaultLineWidth = 2);
    bool init() override;

    void setLineWidth(int width) { _lineWidth = width > 0 ? width : 1; }
    int getLineWidth() const { return _lineWidth; }

    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawPoly(const Vec2* points, unsigned count, bool closePolygon, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned segments, bool drawLineToCenter,
                    float scaleX, float scaleY, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned segments, bool drawLineToCenter,
                    const Color4F& color) {
        drawCircle(center, radius, angle, segments, drawLineToCenter, 1.f, 1.f, color);
    }
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidPoly(const Vec2* points, unsigned count, const Color4F& color);
    void drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments, float scaleX, float scaleY,
                         const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments, const Color4F& color) {
        drawSolidCircle(center, radius, angle, segments, 1.f, 1.f, color);
    }
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawPoint(const Vec2& point, float pointSize, const Color4F& color);
    void clear() { _shapes.clear(); }

    const std::vector<Shape>& getShapes() const { return _shapes; }

    void setBlendFunc(const BlendFunc& f) { _blendFunc = f; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    DrawNode() = default;
    std::vector<Shape> _shapes;
    int _lineWidth = 2;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

}  // namespace engine
