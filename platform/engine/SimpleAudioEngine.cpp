/*
 * Builds the one audio object on first request; after end(), the next request starts again with
 * zero counts.
 */
#include "engine/SimpleAudioEngine.h"

namespace engine {
namespace {
SimpleAudioEngine* g_audio = nullptr;
}

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    if (!g_audio) g_audio = new SimpleAudioEngine();
    return g_audio;
}

void SimpleAudioEngine::end() {
    delete g_audio;
    g_audio = nullptr;
}

}  // namespace engine
