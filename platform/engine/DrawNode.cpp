/*
 * Records drawing calls as shapes and turns the whole list into one triangle command whenever the
 * node is drawn. The shapes stay until clear(), so a caller draws once and not every frame. draw
 * maps the stored points through the node's transform, then the Builder makes bands for outlines
 * and fans for filled shapes. Since everything ends up in one command, all shapes share the node's
 * blend function and program state, and later shapes lie over earlier ones.
 */
#include "engine/DrawNode.h"

#include <cmath>

#include "engine/Renderer.h"

namespace engine {

namespace {
constexpr unsigned kMaxSegments = 4096;

// Spaces the points evenly around the centre, starting at the given angle in radians. The first
// point is not repeated at the end, so closing the outline is left to draw. Four segments with
// radius 10, angle 0 and scale 1 around (0, 0) give (10, 0), (0, 10), (-10, 0) and (0, -10).
std::vector<Vec2> circlePoints(const Vec2& c, float r, float angle, unsigned segments, float sx, float sy) {
    segments = std::max(3u, std::min(segments, kMaxSegments));
    std::vector<Vec2> pts;
    pts.reserve(segments);
    const float step = 2.f * static_cast<float>(M_PI) / static_cast<float>(segments);
    for (unsigned i = 0; i < segments; ++i) {
        float a = step * static_cast<float>(i) + angle;
        pts.emplace_back(c.x + std::cos(a) * r * sx, c.y + std::sin(a) * r * sy);
    }
    return pts;
}

// Components are clamped to 0..1 before scaling, so out-of-range colours cannot wrap in a byte.
// Only alpha takes the opacity: alpha 0.5 at opacity 128 becomes 64.
Color4B toColor(const Color4F& c, uint8_t opacity) {
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return Color4B(b(c.r), b(c.g), b(c.b), b(c.a * static_cast<float>(opacity) / 255.f));
}

struct Builder {
    RenderCommand cmd;
    void tri(const Vec2& a, const Vec2& b, const Vec2& c, Color4B col) {
        auto base = static_cast<uint16_t>(cmd.vertices.size());
        // Indices have 16 bits, so the list must stay below 65536 vertices. The last triangle
        // accepted starts at vertex 64998; further ones in the same draw are dropped.
        if (cmd.vertices.size() > 65000) return;
        cmd.vertices.push_back({a, col, Vec2()});
        cmd.vertices.push_back({b, col, Vec2()});
        cmd.vertices.push_back({c, col, Vec2()});
        cmd.indices.insert(cmd.indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    }
    // Each triangle shares pts[0], which covers a convex outline exactly: four points give (0, 1,
    // 2) and (0, 2, 3). Fewer than three points give nothing.
    void fan(const std::vector<Vec2>& pts, Color4B col) {
        for (size_t i = 1; i + 1 < pts.size(); ++i) tri(pts[0], pts[i], pts[i + 1], col);
    }
    // A band of the given width (world units) around the segment.
    void line(const Vec2& a, const Vec2& b, float width, Color4B col) {
        Vec2 d = b - a;
        float len = d.length();
        // Two equal points have no direction, and going on would divide by zero.
        if (len <= 0.f) return;
        // Half the width, at a right angle to the segment. From (0, 0) to (10, 0) with width 2, n
        // is (0, 1) and the band covers y from -1 to 1, with flat ends at a and b.
        Vec2 n(-d.y / len * width * 0.5f, d.x / len * width * 0.5f);
        tri(a - n, b - n, a + n, col);
        tri(a + n, b - n, b + n, col);
    }
};
}  // namespace

DrawNode* DrawNode::create(int defaultLineWidth) {
    auto* d = new DrawNode();
    d->init();
    d->setLineWidth(defaultLineWidth);
    d->autorelease();
    return d;
}

bool DrawNode::init() { return Node::init(); }

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    Shape s;
    s.kind = Shape::Kind::Line;
    s.points = {from, to};
    s.color = color;
    // The width is copied when the shape is recorded, so a later setLineWidth leaves earlier
    // shapes as they are.
    s.width = static_cast<float>(_lineWidth);
    _shapes.push_back(std::move(s));
}

void DrawNode::drawRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    // d is the opposite corner, not a size. The corners go round the rectangle, so the edges do
    // not cross.
    Vec2 pts[4] = {o, Vec2(d.x, o.y), d, Vec2(o.x, d.y)};
    drawPoly(pts, 4, true, color);
}

void DrawNode::drawPoly(const Vec2* points, unsigned count, bool closePolygon, const Color4F& color) {
    if (!points || count == 0) return;
    Shape s;
    s.kind = Shape::Kind::Polygon;
    s.points.assign(points, points + std::min(count, 65536u));
    s.closed = closePolygon;
    s.color = color;
    s.width = static_cast<float>(_lineWidth);
    _shapes.push_back(std::move(s));
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned segments, bool drawLineToCenter,
                          float scaleX, float scaleY, const Color4F& color) {
    Shape s;
    s.kind = Shape::Kind::Circle;
    s.points = circlePoints(center, radius, angle, segments, scaleX, scaleY);
    if (drawLineToCenter) s.points.push_back(center);
    s.closed = true;
    s.color = color;
    s.width = static_cast<float>(_lineWidth);
    _shapes.push_back(std::move(s));
}

void DrawNode::drawSolidRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    Vec2 pts[4] = {o, Vec2(d.x, o.y), d, Vec2(o.x, d.y)};
    drawSolidPoly(pts, 4, color);
}

void DrawNode::drawSolidPoly(const Vec2* points, unsigned count, const Color4F& color) {
    if (!points || count < 3) return;
    Shape s;
    s.kind = Shape::Kind::SolidPolygon;
    s.points.assign(points, points + std::min(count, 65536u));
    s.closed = true;
    s.color = color;
    // Width 0 tells draw that this polygon has no border.
    s.width = 0.f;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!points || count < 3) return;
    Shape s;
    s.kind = Shape::Kind::SolidPolygon;
    s.points.assign(points, points + std::min(count, 65536));
    s.closed = true;
    s.color = fillColor;
    s.borderColor = borderColor;
    s.width = borderWidth > 0.f ? borderWidth : 0.f;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments, float scaleX,
                               float scaleY, const Color4F& color) {
    Shape s;
    s.kind = Shape::Kind::SolidCircle;
    s.points = circlePoints(center, radius, angle, segments, scaleX, scaleY);
    s.closed = true;
    s.color = color;
    s.width = 0.f;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color) {
    Vec2 pts[3] = {p1, p2, p3};
    drawSolidPoly(pts, 3, color);
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    Shape s;
    s.kind = Shape::Kind::Dot;
    // A dot is a polygon of 24 sides; its width field only reports the radius, as draw takes the
    // size from the points.
    s.points = circlePoints(pos, radius, 0.f, 24, 1.f, 1.f);
    s.color = color;
    s.width = radius;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    Shape s;
    s.kind = Shape::Kind::Segment;
    s.points = {from, to};
    s.color = color;
    // The radius is half the band, so radius 3 is drawn 6 wide.
    s.width = radius * 2.f;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawPoint(const Vec2& point, float pointSize, const Color4F& color) {
    Shape s;
    s.kind = Shape::Kind::Point;
    float h = pointSize * 0.5f;
    // The size is the side of a square centred on the point: size 4 at (10, 10) spans (8, 8) to
    // (12, 12).
    s.points = {point + Vec2(-h, -h), point + Vec2(h, -h), point + Vec2(h, h), point + Vec2(-h, h)};
    s.color = color;
    s.width = pointSize;
    _shapes.push_back(std::move(s));
}

void DrawNode::draw(Renderer* renderer, const AffineTransform& t, uint32_t flags) {
    if (!renderer || _shapes.empty()) return;
    Builder b;
    const uint8_t op = getDisplayedOpacity();
    for (const Shape& s : _shapes) {
        std::vector<Vec2> w;
        w.reserve(s.points.size());
        // The points are mapped before the bands are built, so the node's scale moves the points
        // but does not change the line width.
        for (const Vec2& p : s.points) w.push_back(t.apply(p));
        Color4B col = toColor(s.color, op);
        switch (s.kind) {
            case Shape::Kind::Line:
            case Shape::Kind::Segment:
                if (w.size() == 2) b.line(w[0], w[1], s.width, col);
                break;
            case Shape::Kind::Polygon:
            case Shape::Kind::Circle:
                for (size_t i = 0; i + 1 < w.size(); ++i) b.line(w[i], w[i + 1], s.width, col);
                // With two points the closing band would only cover the first one again and darken
                // a translucent line.
                if (s.closed && w.size() > 2) b.line(w.back(), w.front(), s.width, col);
                break;
            case Shape::Kind::SolidPolygon:
            case Shape::Kind::SolidCircle:
            case Shape::Kind::Dot:
            case Shape::Kind::Point:
                b.fan(w, col);
                // The border comes after the fill to lie on top, and is centred on the edge, so
                // half of it falls outside the polygon.
                if (s.kind == Shape::Kind::SolidPolygon && s.width > 0.f) {
                    Color4B bc = toColor(s.borderColor, op);
                    for (size_t i = 0; i < w.size(); ++i) b.line(w[i], w[(i + 1) % w.size()], s.width, bc);
                }
                break;
        }
    }
    // The list may hold only shapes without triangles, such as lines of zero length.
    if (b.cmd.vertices.empty()) return;
    b.cmd.blend = _blendFunc;
    b.cmd.node = this;
    b.cmd.programState.reset(getGLProgramState());
    renderer->addCommand(std::move(b.cmd));
}

}  // namespace engine
