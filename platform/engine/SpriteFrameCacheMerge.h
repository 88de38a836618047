#pragma once
// The merged sprite-frame cache: a second frame cache beside SpriteFrameCache that holds the
// frames of one merged picture sheet, the building layout of the map in play (an isogame-sheet,
// see Sprite.h, whose frame names are the buildings' own picture paths). A sheet file that does
// not exist leaves the cache empty without a message: the buildings then load their own pictures.
// A sheet that exists but is refused is reported as SpriteFrameCache reports it.
//
// Main thread only.
#include <string>

#include "engine/Sprite.h"

namespace engine {

class SpriteFrameCacheMerge {
public:
    static SpriteFrameCacheMerge* getInstance();
    static void destroyInstance();

    // Loads the sheet (the frames of an earlier one are released first); false when there is no
    // such file or it was refused.
    bool loadSheet(const std::string& sheetPath);
    // The frame under that name, null (no log line) when none.
    SpriteFrame* getSpriteFrame(const std::string& name) const;
    void releaseFrames();
    size_t size() const;
    const std::string& sheet() const { return _sheet; }

private:
    SpriteFrameCacheMerge();
    ~SpriteFrameCacheMerge();
    SpriteFrameCache* _cache;
    std::string _sheet;
};

}  // namespace engine
