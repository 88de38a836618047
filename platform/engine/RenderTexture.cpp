/*
 * Gives nodes an off-screen picture to draw into and shows it through a sprite. Drawing lands in
 * _canvas, a CPU image with its top row first; upload then copies it, rows reversed, into
 * _texture, which the sprite reads. begin pushes the canvas onto the renderer's target stack and
 * end pops it and uploads, so the texture lags behind the canvas in between.
 */
#include "engine/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

RenderTexture* RenderTexture::create(int width, int height, Format format) {
    auto* rt = new RenderTexture();
    if (!rt->initWithSize(width, height, format)) {
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

bool RenderTexture::initWithSize(int width, int height, Format format) {
    if (!Node::init()) return false;
    if (width <= 0 || height <= 0 || width > Image::MAX_SIDE || height > Image::MAX_SIDE) {
        log("render texture: size %d x %d refused", width, height);
        return false;
    }
    _format = format;
    _canvas = new Image();
    _canvas->initWithSize(width, height);
    if (format == Format::RGB888)
        for (size_t i = 3; i < _canvas->data().size(); i += 4) _canvas->data()[i] = 255;
    _texture = new Texture2D();
    upload();
    _sprite = Sprite::createWithTexture(_texture);
    // The canvas and texture come from new and already carry this node's reference; the sprite
    // needs one of its own for the destructor to give back.
    _sprite->retain();
    _sprite->setFlippedY(true);
    _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    return true;
}

RenderTexture::~RenderTexture() {
    // Popping draws the renderer's pending command and drops the target that points at _canvas, so
    // it must come before the canvas is released.
    if (_drawing) Renderer::getInstance()->popTarget();
    if (_sprite) _sprite->release();
    if (_texture) _texture->release();
    if (_canvas) _canvas->release();
}

void RenderTexture::upload() {
    // The texture holds the rows bottom first.
    Image* flipped = new Image();
    const int w = _canvas->getWidth(), h = _canvas->getHeight();
    flipped->initWithSize(w, h);
    const size_t row = static_cast<size_t>(w) * 4;
    // With h = 4, canvas row 0 goes to row 3 and row 3 to row 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(flipped->data().data() + static_cast<size_t>(h - 1 - y) * row,
                    _canvas->getData().data() + static_cast<size_t>(y) * row, row);
    _texture->initWithImage(flipped);
    flipped->release();
}

void RenderTexture::begin() {
    if (_drawing) return;
    _drawing = true;
    RenderTarget t;
    t.image = _canvas;
    if (_keepMatrix) {
        // The screen's projection: the design area covers the whole texture.
        Size win = Director::getInstance()->getWinSize();
        if (win.width > 0.f && win.height > 0.f) {
            // A canvas 512 wide under a design width of 1024 gives 0.5, so a point at x = 1024
            // lands on the right edge.
            t.scaleX = static_cast<float>(_canvas->getWidth()) / win.width;
            t.scaleY = static_cast<float>(_canvas->getHeight()) / win.height;
        }
    }
    Renderer::getInstance()->pushTarget(t);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    clear(r, g, b, a);
}

void RenderTexture::end() {
    if (!_drawing) return;
    // The renderer holds back the latest command until the next one or the pop, so uploading
    // before this would miss the last thing drawn.
    Renderer::getInstance()->popTarget();
    _drawing = false;
    upload();
}

void RenderTexture::clear(float r, float g, float b, float a) {
    // Out-of-range values are clamped first; 0.5 gives 127.5, which rounds to 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    const uint8_t c[4] = {byte(r), byte(g), byte(b), _format == Format::RGB888 ? uint8_t(255) : byte(a)};
    std::vector<uint8_t>& px = _canvas->data();
    for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], c, 4);
    // During drawing the upload is left to end.
    if (!_drawing) upload();
}

Image* RenderTexture::newImage(bool flipImage) {
    auto* img = new Image();
    if (flipImage) {
        img->initWithRawData(_canvas->getData().data(), _canvas->getWidth(), _canvas->getHeight());
    } else {
        img->initWithRawData(_texture->getPixels().data(), _texture->getPixelsWide(), _texture->getPixelsHigh());
    }
    img->autorelease();
    return img;
}

bool RenderTexture::saveToFile(const std::string& filename, bool isRGBA, SaveCallback callback) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->isAbsolutePath(filename) ? filename : fu->getWritablePath() + filename;
    bool ok = _canvas->saveToFile(full, !isRGBA || _format == Format::RGB888);
    if (!ok) log("render texture: cannot write '%s'", full.c_str());
    if (callback) {
        // The handle keeps this node alive until the callback has run. With the renderer not
        // attached to a director, the callback runs before this method returns.
        RefPtr<RenderTexture> keep(this);
        Renderer::getInstance()->runNextFrame([keep, callback, full]() { callback(keep.get(), full); });
    }
    return ok;
}

void RenderTexture::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
    if (!renderer || !_sprite || _drawing) return;
    // The sprite is not added as a child here, so its own transform is applied by hand.
    _sprite->draw(renderer, transform * _sprite->getNodeToParentTransform(), flags);
}

}  // namespace engine
