#pragma once
// The draw list and the software renderer.
//
// Once attached to the director, the renderer collects every frame: the director's visit walks
// the running scene in draw order and each visited node queues its picture (Node::draw) as
// commands — textured or solid triangles in world space (design points), each with its colour,
// blend function, program state and HSV/edge record. The list of the last frame is kept until
// the next frame's visit begins, so the host can write it as a PNG after any frame.
//
// Rasterizing (to the screen picture, or into a render texture): triangles cover the pixels
// whose centres lie inside them (shared edges are drawn once), texture coordinates and colours
// are interpolated, textures are sampled nearest or linear as the texture is set, the fragment is
// texel x vertex colour, then the effect is applied (saturation and value from the draw's record
// when set, else from the uniforms of a saturation or edge program; the edge values only under the
// edge program, which reads them as the other programs would not), then it is
// blended with the target by the command's blend function (GL factors, on all four channels).
// The screen picture is the GL view's frame size, cleared to opaque black; design points map to
// it through the view's scale and viewport. Commands draw in queue order, except that a command
// with a higher global z-order draws after those with lower ones (stable, as the engine sorts).
//
// Render textures draw at once: between begin() and end() every queued command goes into the
// texture instead of the list (see RenderTexture.h). render() is kept for callers that ask the
// renderer to draw at once; there is nothing left to draw then.
//
// Screen capture: captureScreen() takes the picture of the first frame drawn after the request
// (a request made in a frame's update shows that frame) and writes it as PNG; the completion
// (success, full path) runs on the main thread at the start of the frame after that one. Without
// an attached renderer no frame comes, so the completion reports failure at once.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/GLProgramState.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/RenderTypes.h"
#include "engine/Texture2D.h"
#include "engine/Types.h"

namespace engine {

class Director;
class Node;
class RenderTexture;
class Scheduler;

struct V2F_C4B_T2F {
    Vec2 vertices;
    Color4B colors;
    Vec2 texCoords;  // 0..1 across the texture, v from its top row
};

struct RenderCommand {
    std::vector<V2F_C4B_T2F> vertices;  // world space (design points)
    std::vector<uint16_t> indices;      // three per triangle
    RefPtr<Texture2D> texture;          // null: solid colour
    BlendFunc blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    RefPtr<GLProgramState> programState;
    HSVEdgeRecord hsv;  // the HSV and edge record of a sprite's draw
    float globalZOrder = 0.f;
    Node* node = nullptr;  // who queued it (not retained; for tests)
    bool clipped = false;  // drawn only inside clipRect (world space)
    Rect clipRect;

    GLProgramState* getGLProgramState() const { return programState.get(); }
    HSVEdgeRecord& getHSVEdgeRecord() { return hsv; }
};

// A picture the renderer draws into: RGBA pixels, rows from the top, and how design points map
// onto it.
struct RenderTarget {
    Image* image = nullptr;
    float scaleX = 1.f, scaleY = 1.f;    // pixels per point
    float originX = 0.f, originY = 0.f;  // pixel position of point (0, 0), from the bottom left
};

class Renderer {
public:
    static Renderer* getInstance();
    static void destroyInstance();

    // Hooks into the director's frame (its draw hook and a system-priority update). A fresh
    // director (tests) needs a fresh attach.
    void attach(Director* director);
    void detach();
    bool isAttached() const { return _scheduler != nullptr; }

    // The visitor that makes a walked node queue its picture (Node::visit takes it).
    std::function<void(Node*, const AffineTransform&)> visitor();
    // Walks a subtree into the current target (a render texture between begin and end).
    void visitNode(Node* node, const AffineTransform& parentToWorld = AffineTransform::IDENTITY);

    // Queues a command (or draws it at once into the render texture being drawn).
    RenderCommand* addCommand(RenderCommand command);
    // The command queued last (null when none yet in this frame). A node that adjusts its own
    // command after queuing it checks that the command's node is itself (a node without a
    // picture queues nothing).
    RenderCommand* getLastCommand() { return _last; }
    RenderCommand* getLastCommandOf(const Node* node) { return _last && _last->node == node ? _last : nullptr; }
    // Solid and textured quads (corners bottom-left, bottom-right, top-left, top-right).
    RenderCommand* addQuad(Node* node, const V2F_C4B_T2F quad[4], Texture2D* texture, const BlendFunc& blend);

    void render() {}

    // The visibility check of the nodes walked: 0 the usual check, 2 every node is drawn whatever
    // the visible rectangle (a whole-map capture into a texture larger than the screen). This
    // renderer culls nothing in either mode, so mode 2 keeps the whole picture as asked; callers
    // set it for a capture and restore the value they found.
    void setVisibilityCheckMode(int mode) { _visibilityCheckMode = mode; }
    int getVisibilityCheckMode() const { return _visibilityCheckMode; }

    // Clipping: commands queued while a clip is pushed draw only inside it (world space, design
    // points); nested clips intersect. A clipping node pushes in its visit and pops after its
    // children.
    void pushClip(const Rect& worldRect);
    void popClip();
    bool isClipping() const { return !_clips.empty(); }

    // The commands of the last drawn frame, in draw order.
    const std::deque<RenderCommand>& getFrameCommands() const { return _frame; }
    // Rasterizes the last frame into a new picture of the frame size (autoreleased).
    Image* renderFrame();
    // The same, written as PNG (a relative path goes below the writable folder).
    bool saveFrame(const std::string& path);

    void captureScreen(std::function<void(bool, const std::string&)> done, const std::string& filename);
    size_t pendingCaptures() const { return _captures.size(); }
    // Runs the function at the start of the next frame (at once when not attached).
    void runNextFrame(std::function<void()> fn);

    // Render-texture targets (RenderTexture calls these).
    void pushTarget(const RenderTarget& target);
    void popTarget();
    bool hasTarget() const { return !_targets.empty(); }

    // Rasterizes commands into a target.
    static void rasterize(const RenderCommand& command, const RenderTarget& target);
    // The frame-sized target of the current view (image not set).
    static RenderTarget screenTarget(int* width, int* height);

    ~Renderer();

private:
    Renderer() = default;
    void onFrameStart(float dt);
    void flushImmediate();
    void beginFrameIfNew();

    struct Capture {
        std::function<void(bool, const std::string&)> done;
        std::string path;
        bool armed = false;  // its frame is being drawn
    };

    std::deque<RenderCommand> _frame;
    RenderCommand _immediate;  // the last command for a render texture, drawn with the next one
    bool _immediatePending = false;
    int _visibilityCheckMode = 0;
    RenderCommand* _last = nullptr;
    std::vector<RenderTarget> _targets;
    std::vector<Rect> _clips;
    std::vector<Capture> _captures;
    std::vector<std::function<void()>> _nextFrame;
    Scheduler* _scheduler = nullptr;  // retained while attached
    Director* _director = nullptr;
    unsigned _collectingFrame = 0;
};

namespace utils {
// Writes the screen picture of this frame as a PNG file (relative names go below the writable
// folder); afterCaptured(success, full path) runs at the start of the next frame.
void captureScreen(const std::function<void(bool, const std::string&)>& afterCaptured, const std::string& filename);
}  // namespace utils

}  // namespace engine
