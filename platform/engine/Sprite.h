#pragma once
// Sprite frames, the sprite-frame cache and sprites.
//
// Sprite sheets are JSON files of our own:
//   {
//     "format": "isogame-sheet", "version": 1,
//     "texture": "units.png",              (optional: beside the sheet; default: the sheet's name
//                                           with ".png")
//     "frames": [
//       { "name": "walk_0.png", "x": 0, "y": 0, "w": 32, "h": 48,
//         "rotated": false,                (optional: stored turned 90 degrees clockwise)
//         "offsetX": 0, "offsetY": 0,      (optional: trim offset of the frame's centre)
//         "sourceW": 32, "sourceH": 48 }   (optional: untrimmed size, default w x h)
//     ]
//   }
// A sheet without the format tag, of another version, or whose texture cannot be loaded is
// refused as a whole (a log line and the engine message box captioned "error"); a frame with a
// missing name, a non-positive size or a rectangle outside the texture is skipped with a log line.
#include <map>
#include <set>
#include <string>

#include "engine/Node.h"
#include "engine/RenderTypes.h"
#include "engine/Texture2D.h"

namespace engine {

class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(const std::string& textureFile, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);
    ~SpriteFrame() override;
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* t);
    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& r) { _rect = r; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }
    SpriteFrame* clone() const;

private:
    SpriteFrame() = default;
    Texture2D* _texture = nullptr;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
};

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // True when the sheet was read (or had been); false when it was refused.
    bool addSpriteFramesWithFile(const std::string& sheetPath);
    bool addSpriteFramesWithFile(const std::string& sheetPath, const std::string& textureFile);
    bool isSpriteFramesWithFileLoaded(const std::string& sheetPath) const { return _loaded.count(sheetPath) != 0; }
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null (and a log line) when no frame has that name.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& sheetPath);
    // Frames only the cache holds; returns how many went.
    size_t removeUnusedSpriteFrames();
    void removeSpriteFrames();
    size_t size() const { return _frames.size(); }
    // The frame of that name, null (no log line) when there is none.
    SpriteFrame* findSpriteFrame(const std::string& name) const;

private:
    friend class SpriteFrameCacheMerge;
    SpriteFrameCache() = default;
    ~SpriteFrameCache();
    bool load(const std::string& sheetPath, const std::string* textureFile);

    std::map<std::string, SpriteFrame*> _frames;  // retained
    std::map<std::string, std::set<std::string>> _framesOfSheet;
    std::set<std::string> _loaded;
};

// The extension record drawn with a sprite: hue, saturation, value and edge; 1024 means unset.
struct SpriteHsvEdge {
    static constexpr float UNSET = 1024.f;
    float hue = UNSET, saturation = UNSET, value = UNSET, edge = UNSET;
};

class Sprite : public Node {
public:
    static Sprite* create();
    // Null when the picture cannot be loaded.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    ~Sprite() override;

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);

    virtual void setTexture(const std::string& filename);
    virtual void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    virtual void setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offset; }

    virtual void setSpriteFrame(SpriteFrame* frame);
    virtual void setSpriteFrame(const std::string& name);
    // A new frame describing what the sprite shows.
    SpriteFrame* getSpriteFrame() const;
    bool isFrameDisplayed(SpriteFrame* frame) const;

    void setFlippedX(bool f) { _flippedX = f; }
    void setFlippedY(bool f) { _flippedY = f; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    // The colour the quad is drawn with: displayed colour and opacity.
    Color4B getQuadColor() const { return _quadColor; }
    void setHsvEdge(const SpriteHsvEdge& p) { _hsvEdge = p; }
    const SpriteHsvEdge& getHsvEdge() const { return _hsvEdge; }
    // How the sprite's pixels combine with what lies below (textures hold straight alpha).
    void setBlendFunc(const BlendFunc& f) { _blendFunc = f; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    Sprite() = default;

protected:
    void updateColor() override;

    Texture2D* _texture = nullptr;  // retained
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _offset;
    bool _flippedX = false, _flippedY = false;
    Color4B _quadColor = Color4B::WHITE;
    SpriteHsvEdge _hsvEdge;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

}  // namespace engine
