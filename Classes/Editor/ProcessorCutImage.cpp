/*
 * Plans a grid of tiles over one picture, then copies each planned rectangle out of the loaded
 * pixels into its own PNG. start hands the size of the picture named by the image record to
 * planTiles, which appends the tile records, and then writes just the records that call added.
 * Pixel rows count down from the top while map positions grow upwards, so each tile carries both a
 * src and a vertically flipped rect. The records stay in the parameter for the caller to read
 * afterwards.
 */
#include "Editor/ProcessorCutImage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Common/UtilStr.h"
#include "Editor/MapBaseEditorView.h"
#include "engine/Image.h"
#include "engine/Log.h"

ProcessorCutImage::Param::~Param() { clean(); }

// Leaves image null, which start refuses but planTiles replaces with a fresh record.
void ProcessorCutImage::Param::clean() {
    delete image;
    image = nullptr;
    for (ImageInfo* tile : tiles) delete tile;
    tiles.clear();
}

ProcessorCutImage::ProcessorCutImage() : m_pMade(new Param()), m_pOwn(m_pMade) { m_pParam = m_pMade; }

// Deletes just the parameter made by the constructor; one passed to setParam stays with the
// caller.
ProcessorCutImage::~ProcessorCutImage() { delete m_pMade; }

void ProcessorCutImage::setParam(ParamBase* param) {
    ProcessorBase::setParam(param);
    m_pOwn = dynamic_cast<Param*>(param);
}

void ProcessorCutImage::planTiles(Param& param, int width, int height, const std::string& baseName) {
    if (!param.image) param.image = new ImageInfo();
    ImageInfo& source = *param.image;
    const int w = std::max(width, 0), h = std::max(height, 0);
    // A remainder gets its own tile: 5000 x 3000 gives 3 columns (2048, 2048, 904) and 2 rows
    // (2048, 952).
    const int columns = w / kTileSide + (w % kTileSide ? 1 : 0);
    const int rows = h / kTileSide + (h % kTileSide ? 1 : 0);
    source.src = engine::Rect(0.f, 0.f, float(w), float(h));
    // The picture's bottom-left corner on the map: 5000 x 3000 with anchor (0.5, 0.5) at (0, 0)
    // starts at (-2500, -1500).
    const engine::Vec2 origin(source.position.x - float(w) * source.anchor.x,
                              source.position.y - float(h) * source.anchor.y);
    source.rect = engine::Rect(origin.x, origin.y, float(w), float(h));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int tw = std::min(w, kTileSide * (c + 1)) - kTileSide * c;
            const int th = std::min(kTileSide, h - kTileSide * r);
            auto* tile = new ImageInfo();
            tile->name = std::string(kTileFolder) + baseName + "_cut" + std::to_string(param.tiles.size()) + ".png";
            tile->src = engine::Rect(float(kTileSide * c), float(kTileSide * r), float(tw), float(th));
            // Flips the row: with height 3000, row 0 lies at y 952 and row 1 at y 0.
            tile->rect = engine::Rect(float(kTileSide * c), float(h - kTileSide * r - th), float(tw), float(th));
            tile->column = c;
            tile->row = r;
            tile->anchor = engine::Vec2(0.5f, 0.5f);
            tile->position = engine::Vec2(origin.x + tile->rect.origin.x + float(tw) * 0.5f,
                                          origin.y + tile->rect.origin.y + float(th) * 0.5f);
            if (param.positionToLocRf3) tile->locRf3 = param.positionToLocRf3(tile->position);
            param.tiles.push_back(tile);
        }
    }
}

void ProcessorCutImage::start() {
    ProcessorBase::start();
    if (!m_pOwn || !m_pOwn->image) {
        engine::log("cut image: no source to cut");
        return;
    }
    const std::string baseName = UtilStr::get_file_name_without_ext(m_pOwn->image->name);
    engine::Image source;
    if (!source.initWithImageFile(m_pOwn->image->name))
        engine::log("cut image: \"%s\" cannot be loaded (%s)", m_pOwn->image->name.c_str(), source.getError().c_str());
    // Tiles left from an earlier run keep their files and numbers; writing begins after them.
    const size_t first = m_pOwn->tiles.size();
    planTiles(*m_pOwn, source.getWidth(), source.getHeight(), baseName);
    for (size_t i = first; i < m_pOwn->tiles.size(); ++i) {
        const ImageInfo& tile = *m_pOwn->tiles[i];
        const int w = int(tile.src.size.width), h = int(tile.src.size.height);
        engine::Image piece;
        if (!piece.initWithSize(w, h)) continue;
        piece.copyRect(source, int(tile.src.origin.x), int(tile.src.origin.y), w, h, 0, 0);
        const std::string path = MapBaseEditorView::writablePathOf(tile.name);
        std::error_code error;
        if (!path.empty()) std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        if (path.empty() || !piece.saveToFile(path, true))
            engine::log("cut image: tile \"%s\" not saved", tile.name.c_str());
    }
}
