#pragma once
// Cuts a large map picture into tiles of at most 2048 x 2048 pixels, saves each tile as a PNG and
// works out where each tile lies on the map.
//
// The tiles are numbered row by row from the top, left to right; full tiles are 2048 x 2048, the
// last column and the last row take the rest. Each is written below the writable path as
// "game_field/img/map/map_1/<base>_cut<i>.png" (<base>: the source's file name without folder
// and extension), where the file layer finds it. A picture that cannot be loaded gives no tile
// and no file; a tile that cannot be saved keeps its record.
//
// planTiles computes the records from the picture's size alone (no pixels); start loads the
// picture, plans and writes the tiles.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Editor/ProcessorBase.h"
#include "GameRender/Map/Map45Types.h"
#include "engine/Types.h"

class ProcessorCutImage : public ProcessorBase {
public:
    static constexpr int kTileSide = 2048;
    static constexpr const char* kTileFolder = "game_field/img/map/map_1/";

    struct ImageInfo {
        std::string name;   // the source: picture to read; a tile: the file written
        engine::Rect src;   // pixels in the source, from its top-left corner
        engine::Rect rect;  // source: on the map (origin its bottom-left); tile: from the picture's bottom-left
        engine::Vec2 anchor;
        engine::Vec2 position;
        LocRf3 locRf3;
        int32_t column = -1;
        int32_t row = -1;
    };

    class Param : public ProcessorBase::ParamBase {
    public:
        Param() : image(new ImageInfo()) {}
        ~Param() override;
        Param(const Param&) = delete;
        Param& operator=(const Param&) = delete;
        // Deletes the source record and every tile (the source becomes null).
        void clean();

        ImageInfo* image = nullptr;  // owned
        std::function<engine::Vec2(const LocRf3&)> locRf3ToPosition;
        std::function<LocRf3(const engine::Vec2&)> positionToLocRf3;  // optional
        std::vector<ImageInfo*> tiles;                                // owned
    };

    ProcessorCutImage();
    ~ProcessorCutImage() override;

    ParamBase* getParam() override { return m_pOwn; }
    // Stored as the base does; a Param also becomes the processor's own, anything else leaves none.
    void setParam(ParamBase* param) override;
    void start() override;

    // The records of a W x H picture: the source's rectangles and every tile with its rectangles,
    // name (for the base name), place and cell. Appends to the tiles already there.
    static void planTiles(Param& param, int width, int height, const std::string& baseName);

private:
    Param* m_pMade = nullptr;  // made by the constructor, deleted by the destructor
    Param* m_pOwn = nullptr;
};
