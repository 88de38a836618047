/*
 * Turns sheet files into named, reference-counted frames and lets sprites show them. load() checks
 * a sheet's header, fetches its texture, tests each entry and passes the good ones to
 * addSpriteFrame(). A sprite given a frame copies its texture, rectangle, rotation, offset and
 * size and keeps no pointer to it, so removing the frame from the cache leaves that sprite's
 * picture as it was. The cache and the sprites hold what they use by retain and release, while the
 * create functions return autoreleased objects.
 */
#include "engine/Sprite.h"

#include <rapidjson/document.h>

#include <cmath>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace engine {

// ---- SpriteFrame ----

SpriteFrame* SpriteFrame::create(const std::string& textureFile, const Rect& rect) {
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(textureFile);
    return t ? createWithTexture(t, rect) : nullptr;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createWithTexture(texture, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    // The creation reference goes to the autorelease pool below, so a caller that wants to keep
    // the frame must retain it.
    auto* f = new SpriteFrame();
    f->setTexture(texture);
    f->_rect = rect;
    f->_rotated = rotated;
    f->_offset = offset;
    f->_originalSize = originalSize;
    f->autorelease();
    return f;
}

SpriteFrame::~SpriteFrame() {
    if (_texture) _texture->release();
}

void SpriteFrame::setTexture(Texture2D* t) {
    // Retaining first matters when t is the texture already held: releasing first could free it.
    if (t) t->retain();
    if (_texture) _texture->release();
    _texture = t;
}

SpriteFrame* SpriteFrame::clone() const { return createWithTexture(_texture, _rect, _rotated, _offset, _originalSize); }

// ---- SpriteFrameCache ----

namespace {
SpriteFrameCache* g_frameCache = nullptr;
constexpr const char* kSheetFormat = "isogame-sheet";

// Keeps the trailing slash so that a file name can be appended directly: "ui/units.json" gives
// "ui/", and a bare "units.json" gives an empty string.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A missing optional key succeeds and leaves *out as the caller set it, which is how the defaults
// work. A value of the wrong type fails even when the key is optional.
bool number(const rapidjson::Value& o, const char* key, float* out, bool required) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd()) return !required;
    if (!it->value.IsNumber()) return false;
    *out = static_cast<float>(it->value.GetDouble());
    // Offsets and source sizes get no upper bound in load(), so an infinite value has to be
    // stopped here. *out is already overwritten by then, so the caller must discard it.
    return std::isfinite(*out);
}
}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_frameCache) g_frameCache = new SpriteFrameCache();
    return g_frameCache;
}

void SpriteFrameCache::destroyInstance() {
    delete g_frameCache;
    g_frameCache = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() { removeSpriteFrames(); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheetPath) { return load(sheetPath, nullptr); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheetPath, const std::string& textureFile) {
    return load(sheetPath, &textureFile);
}

bool SpriteFrameCache::load(const std::string& sheetPath, const std::string* textureFile) {
    // The path alone decides: a second request returns here even when it names another texture
    // file.
    if (_loaded.count(sheetPath)) return true;
    // Every refusal comes before the first change to the cache's own maps, so a refused sheet
    // leaves the existing frames and marks as they were.
    auto refuse = [&](const std::string& why) {
        std::string msg = "sprite sheet '" + sheetPath + "': " + why;
        log("%s", msg.c_str());
        MessageBox(msg.c_str(), "error");
        return false;
    };
    std::string text = FileUtils::getInstance()->getStringFromFile(sheetPath);
    if (text.empty()) return refuse("cannot be read");
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    // FindMember() may only be called on an object, so the root's type is settled before any
    // lookup.
    if (doc.HasParseError() || !doc.IsObject()) return refuse("not a JSON object");
    auto fmt = doc.FindMember("format");
    if (fmt == doc.MemberEnd() || !fmt->value.IsString() || std::string(fmt->value.GetString()) != kSheetFormat)
        return refuse("no \"format\": \"isogame-sheet\" tag");
    auto ver = doc.FindMember("version");
    // IsInt() is false for 1.0, so the version must be written as a whole number.
    if (ver == doc.MemberEnd() || !ver->value.IsInt() || ver->value.GetInt() != 1) return refuse("unknown version");
    auto frames = doc.FindMember("frames");
    if (frames == doc.MemberEnd() || !frames->value.IsArray()) return refuse("no \"frames\" list");

    std::string texPath;
    if (textureFile) {
        // A texture path given by the caller is used as it is, not taken relative to the sheet's
        // folder.
        texPath = *textureFile;
    } else {
        auto t = doc.FindMember("texture");
        // A "texture" that is empty or not a string is treated like a missing one and falls back
        // to the sheet's own name.
        if (t != doc.MemberEnd() && t->value.IsString() && t->value.GetStringLength() > 0) {
            texPath = folderOf(sheetPath) + t->value.GetString();
        } else {
            size_t dot = sheetPath.rfind('.');
            // A dot counts as an extension only in the file name. "ui/units.json" gives
            // "ui/units.png", but in "a.b/units" the dot at 1 lies inside the 4-character folder,
            // so the result is "a.b/units.png".
            texPath = (dot == std::string::npos || dot < folderOf(sheetPath).size() ? sheetPath
                                                                                    : sheetPath.substr(0, dot)) +
                      ".png";
        }
    }
    Texture2D* tex = Director::getInstance()->getTextureCache()->addImage(texPath);
    if (!tex) return refuse("its texture '" + texPath + "' cannot be loaded");

    float tw = static_cast<float>(tex->getPixelsWide()), th = static_cast<float>(tex->getPixelsHigh());
    // The set may already hold names: removeUnusedSpriteFrames() clears the loaded marks but keeps
    // these sets, and a repeated load adds to them.
    auto& names = _framesOfSheet[sheetPath];
    int index = 0;
    for (const auto& f : frames->value.GetArray()) {
        // Counted before any check, so the number in a skip message is the entry's position in the
        // list, starting at 1.
        ++index;
        auto skip = [&](const char* why) {
            log("sprite sheet '%s': frame %d skipped: %s", sheetPath.c_str(), index, why);
        };
        if (!f.IsObject()) {
            skip("not an object");
            continue;
        }
        auto n = f.FindMember("name");
        if (n == f.MemberEnd() || !n->value.IsString() || n->value.GetStringLength() == 0) {
            skip("no name");
            continue;
        }
        float x = 0, y = 0, w = 0, h = 0, ox = 0, oy = 0;
        if (!number(f, "x", &x, true) || !number(f, "y", &y, true) || !number(f, "w", &w, true) ||
            !number(f, "h", &h, true) || !number(f, "offsetX", &ox, false) || !number(f, "offsetY", &oy, false)) {
            skip("bad or missing numbers");
            continue;
        }
        bool rotated = false;
        auto r = f.FindMember("rotated");
        if (r != f.MemberEnd()) {
            if (!r->value.IsBool()) {
                skip("bad \"rotated\"");
                continue;
            }
            rotated = r->value.GetBool();
        }
        // Set before the reads so that an absent source size means an untrimmed frame.
        float sw = w, sh = h;
        if (!number(f, "sourceW", &sw, false) || !number(f, "sourceH", &sh, false)) {
            skip("bad source size");
            continue;
        }
        // w and h describe the upright frame. A rotated 32 x 48 frame covers 48 across and 32 down
        // in the texture, so the bounds test must use the swapped pair.
        float inW = rotated ? h : w, inH = rotated ? w : h;  // the frame's footprint in the texture
        if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
            skip("size not positive");
            continue;
        }
        // Touching the edge is allowed: x 96 with a footprint of 32 fits a texture 128 wide.
        if (x < 0 || y < 0 || x + inW > tw || y + inH > th) {
            skip("rectangle outside the texture");
            continue;
        }
        std::string name = n->value.GetString();
        // The rectangle keeps the upright w and h together with the rotated flag. If the name is
        // already taken, the newer frame replaces the older one.
        addSpriteFrame(SpriteFrame::createWithTexture(tex, Rect(x, y, w, h), rotated, Vec2(ox, oy), Size(sw, sh)),
                       name);
        names.insert(name);
    }
    // Set even when entries were skipped, so a sheet with bad entries is not read, and its skips
    // not logged, on each request.
    _loaded.insert(sheetPath);
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old entry is released, so adding the same frame again under its name
    // cannot free it.
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        it->second->release();
        it->second = frame;
    } else {
        _frames[name] = frame;
    }
}

// The pointer is borrowed: removing or replacing the name can free the frame unless the caller
// retains it.
SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name) const {
    auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = _frames.find(name);
    if (it == _frames.end()) {
        log("sprite frame '%s' not found", name.c_str());
        return nullptr;
    }
    return it->second;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = _frames.find(name);
    if (it == _frames.end()) return;
    it->second->release();
    _frames.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& sheetPath) {
    auto it = _framesOfSheet.find(sheetPath);
    if (it != _framesOfSheet.end()) {
        // Names whose frames have already gone do no harm, since removeSpriteFrameByName() ignores
        // unknown ones.
        for (const std::string& n : it->second) removeSpriteFrameByName(n);
        _framesOfSheet.erase(it);
    }
    // Without this the next request for the sheet would return early and its frames would stay
    // missing.
    _loaded.erase(sheetPath);
}

size_t SpriteFrameCache::removeUnusedSpriteFrames() {
    size_t n = 0;
    for (auto it = _frames.begin(); it != _frames.end();) {
        // A count of 1 is the cache's own reference. A frame still waiting in the autorelease pool
        // has a higher count and stays. Sprites do not count as holders, because they copy the
        // frame's data.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _frames.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    if (n > 0) _loaded.clear();  // a sheet with frames gone is read again on the next request
    return n;
}

void SpriteFrameCache::removeSpriteFrames() {
    // The frames are released from a local map, so the cache is already empty while they are
    // destroyed. The clear() is needed because a moved-from map has no guaranteed contents.
    auto all = std::move(_frames);
    _frames.clear();
    for (auto& [k, f] : all) f->release();
    _framesOfSheet.clear();
    _loaded.clear();
}

// ---- Sprite ----

namespace {
// Initialises before autoreleasing: a sprite that fails is deleted directly, which would leave a
// dangling pointer in the pool if it had been handed over first.
template <class F>
Sprite* build(F init) {
    auto* s = new Sprite();
    if (!init(s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}
}  // namespace

Sprite* Sprite::create() {
    return build([](Sprite* s) { return s->init(); });
}
Sprite* Sprite::create(const std::string& f) {
    return build([&](Sprite* s) { return s->initWithFile(f); });
}
Sprite* Sprite::create(const std::string& f, const Rect& rect) {
    return build([&](Sprite* s) {
        Texture2D* t = Director::getInstance()->getTextureCache()->addImage(f);
        // initWithTexture() accepts a null texture, so this test is what turns a failed load into
        // a null sprite.
        return t && s->initWithTexture(t, rect, false);
    });
}
Sprite* Sprite::createWithTexture(Texture2D* t) {
    return build([&](Sprite* s) { return t && s->initWithTexture(t, Rect(Vec2(), t->getContentSize()), false); });
}
Sprite* Sprite::createWithTexture(Texture2D* t, const Rect& rect, bool rotated) {
    return build([&](Sprite* s) { return t && s->initWithTexture(t, rect, rotated); });
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return build([&](Sprite* s) { return frame && s->initWithSpriteFrame(frame); });
}
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    // An unknown name arrives as a null frame, which makes the build fail and the result null.
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

Sprite::~Sprite() {
    if (_texture) _texture->release();
}

bool Sprite::init() { return initWithTexture(nullptr, Rect(), false); }

// The other initialisers all go through here. A null texture is accepted and gives a sprite
// without a picture. The content size becomes the rectangle's size, and the trim offset is not
// touched.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    Node::init();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _flippedX = _flippedY = false;
    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    updateColor();
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(filename);
    if (!t) return false;
    return initWithTexture(t, Rect(Vec2(), t->getContentSize()), false);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return false;
    initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated());
    // Applied after the plain setup to add the offset and the untrimmed size: a 28 x 40 frame
    // trimmed from 32 x 48 ends with a content size of 32 x 48.
    setSpriteFrame(frame);
    return true;
}

void Sprite::setTexture(const std::string& filename) {
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(filename);
    // A null result clears the texture but leaves the rectangle and content size as they were.
    setTexture(t);
    if (t) setTextureRect(Rect(Vec2(), t->getContentSize()));
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

// The content size follows the untrimmed size, not the rectangle, so frames trimmed differently
// from equal originals give the node the same size.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rect = rect;
    _rectRotated = rotated;
    setContentSize(untrimmedSize);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    // A null frame keeps the current picture, so setting an unknown frame name changes nothing on
    // the sprite.
    if (!frame) return;
    setTexture(frame->getTexture());
    _offset = frame->getOffset();
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& name) {
    setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

// Each call makes a new autoreleased frame, so its pointer never identifies a cached one. The
// content size stands in for the original size.
SpriteFrame* Sprite::getSpriteFrame() const {
    return SpriteFrame::createWithTexture(_texture, _rect, _rectRotated, _offset, _contentSize);
}

// Compares what is shown, not pointers, because the sprite does not remember its frame. Rotation,
// offset and original size are not compared.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == _texture && frame->getRect() == _rect;
}

// The quad colour is a copy, so it keeps its last value until this runs again.
void Sprite::updateColor() { _quadColor = Color4B(_displayedColor, _displayedOpacity); }

}  // namespace engine
