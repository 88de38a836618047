/*
 * Keeps one sheet's frames in a private SpriteFrameCache, apart from the shared instance, so a
 * name used in both refers to a separate frame in each.
 */
#include "engine/SpriteFrameCacheMerge.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

namespace {
SpriteFrameCacheMerge* g_merge = nullptr;
}

SpriteFrameCacheMerge* SpriteFrameCacheMerge::getInstance() {
    if (!g_merge) g_merge = new SpriteFrameCacheMerge();
    return g_merge;
}

void SpriteFrameCacheMerge::destroyInstance() {
    delete g_merge;
    g_merge = nullptr;
}

// The cache's constructor and destructor are private; its friend declaration is what permits the
// new and delete here.
SpriteFrameCacheMerge::SpriteFrameCacheMerge() : _cache(new SpriteFrameCache()) {}
SpriteFrameCacheMerge::~SpriteFrameCacheMerge() { delete _cache; }

bool SpriteFrameCacheMerge::loadSheet(const std::string& sheetPath) {
    // Runs before any check, so a failed load leaves the cache empty and sheet() blank. It also
    // drops the loaded mark, so loading the same path again rereads the file.
    releaseFrames();
    if (!FileUtils::getInstance()->isFileExist(sheetPath)) {
        log("merged sprite sheet '%s' not present: pictures load one by one", sheetPath.c_str());
        return false;
    }
    if (!_cache->addSpriteFramesWithFile(sheetPath)) return false;
    _sheet = sheetPath;
    return true;
}

SpriteFrame* SpriteFrameCacheMerge::getSpriteFrame(const std::string& name) const {
    return _cache->findSpriteFrame(name);
}

void SpriteFrameCacheMerge::releaseFrames() {
    _cache->removeSpriteFrames();
    _sheet.clear();
}

size_t SpriteFrameCacheMerge::size() const { return _cache->size(); }

}  // namespace engine
