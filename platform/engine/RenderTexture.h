#pragma once
// A texture to draw into. Between begin() and end() every node drawn (Renderer::visitNode, or a
// node's visit while the director draws) goes into the texture at once, one pixel per point with
// (0, 0) at the bottom left (with keep-matrix on, the screen's mapping instead: the design area
// covers the whole texture). The texture keeps its rows bottom first, as a GL texture would: a
// sprite made from it without flipping shows the picture upside down; getSprite() is flipped so
// that it shows the picture the right way up. newImage() and saveToFile() give the picture the
// right way up.
#include <functional>
#include <string>

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace engine {

class RenderTexture : public Node {
public:
    enum class Format { RGBA8888, RGB888 };
    // Null for a size of 0 or above Image::MAX_SIDE.
    static RenderTexture* create(int width, int height, Format format = Format::RGBA8888);
    ~RenderTexture() override;

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClear(float r, float g, float b, float a, float depth) { beginWithClear(r, g, b, a); }
    void end();
    // Clears at once (outside begin/end too).
    void clear(float r, float g, float b, float a);
    void setClearColor(const Color4F& c) { _clearColor = c; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setKeepMatrix(bool keep) { _keepMatrix = keep; }
    bool isKeepMatrix() const { return _keepMatrix; }
    bool isDrawing() const { return _drawing; }

    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const { return _texture; }
    int getPixelsWide() const { return _canvas->getWidth(); }
    int getPixelsHigh() const { return _canvas->getHeight(); }

    // The picture, the right way up (autoreleased).
    Image* newImage(bool flipImage = true);
    // Writes a PNG (relative names go below the writable folder); the callback, when given,
    // runs at the start of the next frame with the full path (on failure too: check the file).
    using SaveCallback = std::function<void(RenderTexture*, const std::string&)>;
    bool saveToFile(const std::string& filename, bool isRGBA = true, SaveCallback callback = nullptr);

    // Shows the texture through its sprite when the node is in the scene.
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    RenderTexture() = default;
    bool initWithSize(int width, int height, Format format);
    void upload();

    Image* _canvas = nullptr;  // rows from the top
    Texture2D* _texture = nullptr;
    Sprite* _sprite = nullptr;
    Format _format = Format::RGBA8888;
    Color4F _clearColor{0.f, 0.f, 0.f, 0.f};
    bool _keepMatrix = false;
    bool _drawing = false;
};

}  // namespace engine
