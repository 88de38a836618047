// Costs of the software renderer: composing a 1280 x 720 picture of a full-screen colour layer
// and N textured sprites (and P particles), and one frame of N playing armatures.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

using namespace engine;

namespace {
Scene* freshScene() {
    Renderer::destroyInstance();
    Director::destroyInstance();
    Director* d = Director::getInstance();
    GLView* v = GLView::createWithRect("bench", Rect(0, 0, 1280, 720));
    v->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
    d->setOpenGLView(v);
    Renderer::getInstance()->attach(d);
    Scene* s = Scene::create();
    d->runWithScene(s);
    d->mainLoop(0.f);
    return s;
}

Texture2D* picture(int side, bool linear) {
    Image* img = new Image();
    img->initWithSize(side, side);
    for (size_t i = 0; i < img->data().size(); ++i) img->data()[i] = static_cast<uint8_t>(i * 7);
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(img, "bench" + std::to_string(side));
    img->release();
    if (!linear) t->setAliasTexParameters();
    return t;
}
// N sprites of the texture spread over the screen, scaled 2x, half of them turned, a third half
// transparent.
void addSprites(Scene* s, Texture2D* t, int n) {
    for (int i = 0; i < n; ++i) {
        Sprite* sp = Sprite::createWithTexture(t);
        sp->setPosition(static_cast<float>((i * 97) % 1280), static_cast<float>((i * 53) % 720));
        sp->setScale(2.f);
        if (i % 2) sp->setRotation(30.f);
        sp->setOpacity(i % 3 ? 255 : 128);
        s->addChild(sp);
    }
}
}  // namespace

// Rasterizing one frame: the layer plus N sprites of 64 x 64 (scaled 2x, half of them turned).
static void BM_RenderFrame(benchmark::State& state) {
    Scene* s = freshScene();
    s->addChild(LayerColor::create(Color4B(40, 80, 120, 255), 1280, 720));
    addSprites(s, picture(64, state.range(1) != 0), static_cast<int>(state.range(0)));
    Director::getInstance()->mainLoop(1.f / 60.f);
    for (auto _ : state) {
        Image* img = Renderer::getInstance()->renderFrame();
        benchmark::DoNotOptimize(img->getData().data());
        AutoreleasePool::getInstance()->clear();
    }
    state.SetItemsProcessed(state.iterations() * 1280 * 720);
    Renderer::destroyInstance();
    Director::destroyInstance();
}
BENCHMARK(BM_RenderFrame)->Args({0, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond);

// The same frame with 100 sprites (nearest sampling) and P live particles of 16 x 16, additive,
// spread over the screen by four emitters.
static void BM_RenderFrameWithParticles(benchmark::State& state) {
    Scene* s = freshScene();
    s->addChild(LayerColor::create(Color4B(40, 80, 120, 255), 1280, 720));
    addSprites(s, picture(64, false), 100);
    Texture2D* spark = picture(16, false);
    ParticleSystem::seedRandom(1);
    std::vector<ParticleSystem*> systems;
    for (int e = 0; e < 4; ++e) {
        ParticleSystem* p = ParticleSystemQuad::createWithTotalParticles(static_cast<int>(state.range(0)) / 4);
        p->setTexture(spark);
        p->setLife(10.f);
        p->setEmissionRate(1000.f);
        p->setSpeed(120.f);
        p->setLifeVar(0.f);
        p->setStartSize(16.f);
        p->setBlendAdditive(true);
        p->setPosition(Vec2(320.f + 640.f * static_cast<float>(e % 2), 180.f + 360.f * static_cast<float>(e / 2)));
        s->addChild(p);
        systems.push_back(p);
    }
    for (int f = 0; f < 60; ++f) Director::getInstance()->mainLoop(1.f / 60.f);
    int live = 0;
    for (ParticleSystem* p : systems) live += p->getParticleCount();
    for (auto _ : state) {
        Image* img = Renderer::getInstance()->renderFrame();
        benchmark::DoNotOptimize(img->getData().data());
        AutoreleasePool::getInstance()->clear();
    }
    state.counters["particles"] = live;
    Renderer::destroyInstance();
    Director::destroyInstance();
}
BENCHMARK(BM_RenderFrameWithParticles)->Arg(200)->Unit(benchmark::kMillisecond);

// One director frame (update and draw list, no picture) with N armatures of 4 bones playing.
static void BM_ArmatureFrame(benchmark::State& state) {
    setLogSink([](const std::string&) {});
    Scene* s = freshScene();
    ArmatureFile file;
    std::string error;
    std::string json = R"({"format": "isogame-armature", "version": 1, "textures": [],
      "armatures": [{"name": "b", "bones": [{"name": "a"}, {"name": "b", "parent": "a"}, {"name": "c", "parent": "b"},
                                            {"name": "d"}]}],
      "animations": [{"name": "b", "movements": [{"name": "walk#0#1", "frames": 24, "loop": true,
        "events": [{"frame": 12, "name": "step"}],
        "bones": {"a": [{"frame": 0}, {"frame": 23, "x": 5, "rotation": 30}],
                  "b": [{"frame": 0}, {"frame": 12, "rotation": 20}, {"frame": 23}]}}]}]})";
    FILE* f = std::fopen("/tmp/bench_armature.ExportJson", "w");
    std::fputs(json.c_str(), f);
    std::fclose(f);
    ArmatureDataManager::getInstance()->addArmatureFileInfo("/tmp/bench_armature.ExportJson");
    for (int i = 0; i < state.range(0); ++i) {
        Armature* a = Armature::create("b");
        a->getAnimation()->play("walk#0#1");
        s->addChild(a);
    }
    for (auto _ : state) Director::getInstance()->mainLoop(1.f / 60.f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Renderer::destroyInstance();
    Director::destroyInstance();
    ArmatureDataManager::destroyInstance();
    std::remove("/tmp/bench_armature.ExportJson");
}
BENCHMARK(BM_ArmatureFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
