// Frame costs of the engine core with many nodes: updates, actions, touch dispatch, transforms.
#include <benchmark/benchmark.h>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/InputDriver.h"
#include "engine/Scene.h"

using namespace engine;

namespace {
// Its update is a single addition, so the frame time measured with it is mostly the scheduler's
// own cost.
class Ticker : public Node {
public:
    static Ticker* create() {
        auto* t = new Ticker();
        t->autorelease();
        return t;
    }
    void update(float dt) override { sum += dt; }
    float sum = 0.f;
};

// Destroying the director first keeps nodes left by an earlier benchmark out of this one. The
// zero-length frame lets the scene start before anything is timed. Fetch director pointers only
// after this call, since it replaces the instance.
Scene* freshScene() {
    Director::destroyInstance();
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    Director::getInstance()->mainLoop(0.f);
    return s;
}
}  // namespace

// One frame with N nodes scheduled at mixed priorities.
static void BM_SchedulerFrame(benchmark::State& state) {
    Scene* s = freshScene();
    for (int i = 0; i < state.range(0); ++i) {
        Ticker* t = Ticker::create();
        s->addChild(t);
        // Priorities cycle through -3 to 3 (i = 0 gives -3, 3 gives 0, 6 gives 3, 7 gives -3
        // again), so negative, zero and positive ones are all present.
        t->scheduleUpdateWithPriority(i % 7 - 3);
    }
    for (auto _ : state) Director::getInstance()->mainLoop(1.f / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Director::destroyInstance();
}
BENCHMARK(BM_SchedulerFrame)->Arg(100)->Arg(1000);

// One frame with N nodes each running an eased move forever.
static void BM_ActionFrame(benchmark::State& state) {
    Scene* s = freshScene();
    for (int i = 0; i < state.range(0); ++i) {
        Node* n = Node::create();
        s->addChild(n);
        // The two moves cancel out, so a node is back where it began after one second, about 60
        // frames, and does not drift however many iterations run.
        n->runAction(
            RepeatForever::create(Sequence::create(MoveBy::create(0.5f, {10, 0}), MoveBy::create(0.5f, {-10, 0}))));
    }
    for (auto _ : state) Director::getInstance()->mainLoop(1.f / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Director::destroyInstance();
}
BENCHMARK(BM_ActionFrame)->Arg(100)->Arg(1000);

// A tap through N scene-graph touch listeners, none of which claims it.
static void BM_TapDispatch(benchmark::State& state) {
    Scene* s = freshScene();
    EventDispatcher* d = Director::getInstance()->getEventDispatcher();
    for (int i = 0; i < state.range(0); ++i) {
        Node* n = Node::create();
        s->addChild(n, i % 5);
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [](Touch*, Event*) { return false; };
        d->addEventListenerWithSceneGraphPriority(l, n);
    }
    {
        // The inner block destroys the input driver before the director is torn down.
        InputDriver in;
        for (auto _ : state) in.tap({100, 100});
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Director::destroyInstance();
}
BENCHMARK(BM_TapDispatch)->Arg(100)->Arg(1000);

// World position of a node 12 levels deep.
static void BM_ConvertToWorld(benchmark::State& state) {
    Scene* s = freshScene();
    Node* n = s;
    // Each new node becomes the parent of the next, so n ends as the deepest. The turns add up to
    // 60 degrees and the scales multiply to about 3.14. Nothing moves during the loop, so the
    // figure is for an unchanged chain.
    for (int i = 0; i < 12; ++i) {
        Node* c = Node::create();
        c->setPosition(3, 4);
        c->setScale(1.1f);
        c->setRotation(5.f);
        n->addChild(c);
        n = c;
    }
    for (auto _ : state) benchmark::DoNotOptimize(n->convertToWorldSpace(Vec2(1, 1)));
    Director::destroyInstance();
}
BENCHMARK(BM_ConvertToWorld);
