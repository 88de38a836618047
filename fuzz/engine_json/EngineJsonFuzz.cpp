// Feeds arbitrary bytes, as the file they read, to the engine's JSON readers of particle systems
// and sprite sheets. The first byte picks the reader; the rest is written to a scratch file that
// the reader opens by its absolute name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/ParticleSystem.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"

namespace {
std::string scratchFile() { return "/tmp/fuzz_engine_json_" + std::to_string(::getpid()) + ".json"; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        engine::setLogSink([](const std::string&) {});
        return scratchFile();
    }();
    if (!data || size == 0) return 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    if (data[0] & 1) {
        engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
        if (cache->addSpriteFramesWithFile(path)) cache->getSpriteFrameByName("frame_0.png");
        engine::SpriteFrameCache::destroyInstance();
    } else if (engine::ParticleSystem* p = engine::ParticleSystemQuad::create(path)) {
        // A few steps of the simulation on what was read.
        for (int i = 0; i < 4; ++i) p->update(0.25f);
    }
    engine::clearMessageBoxes();
    engine::AutoreleasePool::getInstance()->clear();
    std::remove(path.c_str());
    return 0;
}
