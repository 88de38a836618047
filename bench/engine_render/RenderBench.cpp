// Costs of the software renderer: composing a 1280 x 720 picture of a full-screen colour layer
// and N textured sprites (and P particles), the same picture against pixman, and one frame of N
// playing armatures.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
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
// Where the i-th of the bench's sprites stands: position, turn (degrees, clockwise) and opacity.
struct SpritePlace {
    float x, y, rotation;
    uint8_t opacity;
};
SpritePlace spritePlace(int i) {
    return {static_cast<float>((i * 97) % 1280), static_cast<float>((i * 53) % 720), i % 2 ? 30.f : 0.f,
            static_cast<uint8_t>(i % 3 ? 255 : 128)};
}
constexpr float kSpriteScale = 2.f;

// N sprites of the texture spread over the screen, scaled 2x, half of them turned, a third half
// transparent.
void addSprites(Scene* s, Texture2D* t, int n) {
    for (int i = 0; i < n; ++i) {
        const SpritePlace at = spritePlace(i);
        Sprite* sp = Sprite::createWithTexture(t);
        sp->setPosition(at.x, at.y);
        sp->setScale(kSpriteScale);
        if (at.rotation != 0.f) sp->setRotation(at.rotation);
        sp->setOpacity(at.opacity);
        s->addChild(sp);
    }
}
}  // namespace

// Rasterizing one frame: the layer plus N sprites of 64 x 64 (scaled 2x, half of them turned).
// With 100 sprites the frame's time is also reported against its budget of 10 ms ("ratio", the
// time over the budget, at most 1).
static void BM_RenderFrame(benchmark::State& state) {
    constexpr double kBudgetMs = 10.0;
    Scene* s = freshScene();
    s->addChild(LayerColor::create(Color4B(40, 80, 120, 255), 1280, 720));
    addSprites(s, picture(64, state.range(1) != 0), static_cast<int>(state.range(0)));
    Director::getInstance()->mainLoop(1.f / 60.f);
    using Clock = std::chrono::steady_clock;
    Clock::duration drawing{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Image* img = Renderer::getInstance()->renderFrame();
        benchmark::DoNotOptimize(img->getData().data());
        drawing += Clock::now() - t0;
        AutoreleasePool::getInstance()->clear();
    }
    state.SetItemsProcessed(state.iterations() * 1280 * 720);
    const double frameMs = std::chrono::duration<double, std::milli>(drawing).count() /
                           double(std::max<int64_t>(1, state.iterations()));
    state.counters["frame_ms"] = frameMs;
    if (state.range(0) == 100) {
        state.counters["ratio"] = frameMs / kBudgetMs;
        state.counters["target"] = 1.0;
    }
    Renderer::destroyInstance();
    Director::destroyInstance();
}
BENCHMARK(BM_RenderFrame)->Args({0, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond);

// The same picture composed by pixman: the layer's colour filled, then each sprite's texture
// (premultiplied once, outside the timing) drawn over it through the sprite's transform, with its
// opacity as a solid mask.
class PixmanFrame {
public:
    PixmanFrame(const Texture2D* tex, int sprites, bool linear) : pixels_(size_t(kW) * kH) {
        const int side = tex->getPixelsWide();
        texels_.resize(size_t(side) * side);
        const uint8_t* t = tex->getPixels().data();
        for (size_t i = 0; i < texels_.size(); ++i) {
            const uint32_t a = t[4 * i + 3];
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            texels_[i] = (a << 24) | (pm(t[4 * i + 2]) << 16) | (pm(t[4 * i + 1]) << 8) | pm(t[4 * i]);
        }
        dst_ = pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, pixels_.data(), kW * 4);
        for (int i = 0; i < sprites; ++i) {
            const SpritePlace at = spritePlace(i);
            Draw d;
            d.src = pixman_image_create_bits(PIXMAN_a8b8g8r8, side, side, texels_.data(), side * 4);
            // Screen pixels (y down) back to texels: undo the position, the turn and the scale.
            const double r = at.rotation * M_PI / 180.0, c = std::cos(r), sn = std::sin(r);
            const double tx = at.x, ty = kH - at.y, half = side / 2.0;
            pixman_f_transform f;
            f.m[0][0] = c / kSpriteScale;
            f.m[0][1] = sn / kSpriteScale;
            f.m[0][2] = half - (c * tx + sn * ty) / kSpriteScale;
            f.m[1][0] = -sn / kSpriteScale;
            f.m[1][1] = c / kSpriteScale;
            f.m[1][2] = half - (-sn * tx + c * ty) / kSpriteScale;
            f.m[2][0] = f.m[2][1] = 0;
            f.m[2][2] = 1;
            pixman_transform m;
            pixman_transform_from_pixman_f_transform(&m, &f);
            pixman_image_set_transform(d.src, &m);
            pixman_image_set_filter(d.src, linear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
            pixman_image_set_repeat(d.src, PIXMAN_REPEAT_NONE);
            if (at.opacity != 255) {
                pixman_color_t o{0, 0, 0, static_cast<uint16_t>(at.opacity * 257)};
                d.mask = pixman_image_create_solid_fill(&o);
            }
            // The screen box the turned sprite covers.
            const double reach = half * kSpriteScale * (std::fabs(c) + std::fabs(sn));
            d.x0 = std::max(0, static_cast<int>(std::floor(tx - reach)) - 1);
            d.y0 = std::max(0, static_cast<int>(std::floor(ty - reach)) - 1);
            d.x1 = std::min(kW, static_cast<int>(std::ceil(tx + reach)) + 1);
            d.y1 = std::min(kH, static_cast<int>(std::ceil(ty + reach)) + 1);
            draws_.push_back(d);
        }
    }
    ~PixmanFrame() {
        for (Draw& d : draws_) {
            pixman_image_unref(d.src);
            if (d.mask) pixman_image_unref(d.mask);
        }
        pixman_image_unref(dst_);
    }
    PixmanFrame(const PixmanFrame&) = delete;
    PixmanFrame& operator=(const PixmanFrame&) = delete;

    void render(Color4B layer) {
        pixman_color_t fill{static_cast<uint16_t>(layer.r * 257), static_cast<uint16_t>(layer.g * 257),
                            static_cast<uint16_t>(layer.b * 257), static_cast<uint16_t>(layer.a * 257)};
        pixman_rectangle16_t all{0, 0, kW, kH};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst_, &fill, 1, &all);
        for (const Draw& d : draws_)
            if (d.x1 > d.x0 && d.y1 > d.y0)
                pixman_image_composite32(PIXMAN_OP_OVER, d.src, d.mask, dst_, d.x0, d.y0, d.x0, d.y0, d.x0, d.y0,
                                         d.x1 - d.x0, d.y1 - d.y0);
    }
    // RGBA bytes, as our renderer's picture holds them.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }

    static constexpr int kW = 1280, kH = 720;

private:
    struct Draw {
        pixman_image_t* src = nullptr;
        pixman_image_t* mask = nullptr;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::vector<uint32_t> texels_;
    std::vector<uint32_t> pixels_;
    pixman_image_t* dst_ = nullptr;
    std::vector<Draw> draws_;
};

// Ours against pixman on the picture of BM_RenderFrame (100 sprites), nearest or bilinear,
// alternating in the same run. Before the race the two pictures are compared colour by colour:
// "off_share" is the share of pixels where a colour differs by more than kTolerance, and the
// benchmark fails when that share passes kMaxOffShare, so both sides draw the same picture. With
// nearest sampling the two differ only in rounding and on a few pixels where a texel boundary
// falls on a pixel centre (under 0.01 %). With bilinear filtering pixman fades a sprite's border
// texels out where ours stops at the edge (about 2.5 % of this picture, the sprites' rims), and it
// weighs the four texels premultiplied where ours weighs them straight, which moves pixels where
// the alpha of neighbouring texels differs much (about 4 % more here).
void BM_RenderFrameVsPixman(benchmark::State& state, bool linear) {
    constexpr int kSprites = 100, kTolerance = 8;
    const double kMaxOffShare = linear ? 0.08 : 0.001;
    const Color4B layer(40, 80, 120, 255);
    Scene* s = freshScene();
    s->addChild(LayerColor::create(layer, 1280, 720));
    Texture2D* tex = picture(64, linear);
    addSprites(s, tex, kSprites);
    Director::getInstance()->mainLoop(1.f / 60.f);
    PixmanFrame peer(tex, kSprites, linear);
    {
        const uint8_t* ours = Renderer::getInstance()->renderFrame()->getData().data();
        peer.render(layer);
        const uint8_t* theirs = peer.bytes();
        size_t off = 0;
        int worst = 0;
        for (size_t i = 0; i < size_t(PixmanFrame::kW) * PixmanFrame::kH; ++i) {
            int d = 0;
            for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::abs(int(ours[4 * i + ch]) - int(theirs[4 * i + ch])));
            worst = std::max(worst, d);
            off += d > kTolerance;
        }
        const double share = double(off) / (double(PixmanFrame::kW) * PixmanFrame::kH);
        state.counters["off_share"] = share;
        state.counters["worst_diff"] = worst;
        AutoreleasePool::getInstance()->clear();
        if (share > kMaxOffShare) {
            state.SkipWithError("the two pictures differ");
            Renderer::destroyInstance();
            Director::destroyInstance();
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, peerTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        Image* img = Renderer::getInstance()->renderFrame();
        benchmark::DoNotOptimize(img->getData().data());
        auto t1 = Clock::now();
        peer.render(layer);
        benchmark::DoNotOptimize(peer.bytes());
        auto t2 = Clock::now();
        AutoreleasePool::getInstance()->clear();
        oursTime += t1 - t0;
        peerTime += t2 - t1;
    }
    state.counters["ratio"] = double(oursTime.count()) / double(peerTime.count());
    state.counters["target"] = 1.0;
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(oursTime).count() /
                                double(state.iterations());
    state.counters["pixman_ms"] = std::chrono::duration<double, std::milli>(peerTime).count() /
                                  double(state.iterations());
    Renderer::destroyInstance();
    Director::destroyInstance();
}
BENCHMARK_CAPTURE(BM_RenderFrameVsPixman, nearest, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_RenderFrameVsPixman, bilinear, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
