/*
 * Checks skeletal animation from the JSON file to the moving bones. The fixture writes a hero file
 * and its sheet and registers them with ArmatureDataManager, and Armature::create then builds
 * instances from that data by name. A Recorder turns the animation's callbacks into strings, so
 * whole event sequences can be compared. Some tests step an armature directly with update, while
 * others put it in a running scene to include the scheduler, pausing and frame skipping.
 */
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Image.h"
#include "engine/Scene.h"

using namespace engine;

namespace {

// An armature of two bones over one 8 x 8 sheet, with a one-shot, a loop and a blended movement.
const char* kHero = R"({
  "format": "isogame-armature", "version": 1, "contentScale": 2.0,
  "armatures": [
    { "name": "hero",
      "bones": [
        { "name": "body", "x": 0, "y": 0,
          "displays": [ { "type": "sprite", "name": "body", "rect": [0, 0, 4, 8], "anchor": [0.5, 0] },
                        { "type": "sprite", "name": "body2", "rect": [4, 0, 4, 8], "anchor": [0.5, 0] } ] },
        { "name": "head", "parent": "body", "y": 8,
          "displays": [ { "type": "sprite", "name": "head", "rect": [0, 0, 2, 2] } ] },
        { "name": "head", "displays": [] },
        { "name": "", "displays": [] } ] },
    { "name": "ghost", "scale": 0.5, "bones": [] } ],
  "animations": [
    { "name": "hero",
      "movements": [
        { "name": "die#0#1", "frames": 10, "loop": false,
          "events": [ { "frame": 5, "name": "b", "bone": "body" }, { "frame": 2, "name": "a", "bone": "head" },
                      { "frame": 12, "name": "outside" } ],
          "bones": { "body": [ { "frame": 0, "x": 0, "rotation": 0 }, { "frame": 9, "x": 9, "rotation": 90 },
                               { "frame": 5, "x": 5, "rotation": 45, "display": 1 } ] } },
        { "name": "idle#0#1", "frames": 30, "loop": true,
          "events": [ { "frame": 0, "name": "start" }, { "frame": 10, "name": "step" } ] },
        { "name": "blend#0#1", "frames": 6, "durationTo": 4 },
        { "name": "bad", "frames": 0 },
        { "name": "fast#0#1", "frames": 10, "speed": 2.0 } ] } ]
})";

// An entry reads like "start:die#0#1" or "frame:a@2/2:head", so kind, name, frames and bone are
// compared at once.
struct Recorder {
    std::vector<std::string> events;
    // Both callbacks capture this recorder, so it must stay in place for as long as the animation
    // is stepped.
    void hook(ArmatureAnimation* a) {
        a->setMovementEventCallFunc([this](Armature*, MovementEventType t, const std::string& name) {
            const char* k = t == MovementEventType::START      ? "start"
                            : t == MovementEventType::COMPLETE ? "complete"
                                                               : "loop";
            events.push_back(std::string(k) + ":" + name);
        });
        // origin is the frame the event has in the data, and current is the frame the animation
        // had reached when it was raised. They differ when a step has moved past the event's
        // frame. An event without a bone is written with a dash.
        a->setFrameEventCallFunc([this](Bone* bone, const std::string& name, int origin, int current) {
            events.push_back("frame:" + name + "@" + std::to_string(origin) + "/" + std::to_string(current) + ":" +
                             (bone ? bone->getName() : std::string("-")));
        });
    }
    size_t count(const std::string& e) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& x : events) n += x == e;
        return n;
    }
};

class ArmatureTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Image* sheet = new Image();
        sheet->initWithSize(8, 8);
        // One pixel is four bytes, so this fills the sheet with opaque red.
        for (size_t i = 0; i < sheet->data().size(); i += 4) {
            sheet->data()[i] = 255;
            sheet->data()[i + 3] = 255;
        }
        write("game_field/arma/obj/.keep", "");
        // The hero JSON names no texture. The loader finds this picture by the file's name, hero
        // with a 0 added, as the texture list in the first test shows.
        ASSERT_TRUE(sheet->saveToFile(dir + "/game_field/arma/obj/hero0.png"));
        sheet->release();
        write("game_field/arma/obj/hero.ExportJson", kHero);
        // The sheet and the JSON must both be on disk by now. A failed load here stops the set-up,
        // as every test below needs the hero.
        ASSERT_TRUE(ArmatureDataManager::getInstance()->addArmatureFileInfo("game_field/arma/obj/hero.ExportJson"));
    }
    // Steps the animation directly by n frames of 1/60 s.
    static void step(Armature* a, int n) {
        // Calling update directly leaves out the scheduler, so neither a scene nor a running
        // Director is needed.
        for (int i = 0; i < n; ++i) a->update(1.f / 60.f);
    }
};

}  // namespace

TEST_F(ArmatureTest, DataIsReadAndBadEntriesAreSkipped) {
    ArmatureDataManager* m = ArmatureDataManager::getInstance();
    const ArmatureData* hero = m->getArmatureData("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->bones.size(), 2u);  // the repeated and the nameless bone are skipped
    EXPECT_FLOAT_EQ(hero->scale, 2.f);  // from the file's content scale
    // A scale given by the armature itself wins over the file's content scale of 2.
    EXPECT_FLOAT_EQ(m->getArmatureData("ghost")->scale, 0.5f);
    const AnimationData* anim = m->getAnimationData("hero");
    ASSERT_NE(anim, nullptr);
    // The movement with 0 frames is left out, so the indices for playWithIndex run from 0 to 3
    // over the ones that were kept.
    EXPECT_EQ(anim->movementNames, (std::vector<std::string>{"die#0#1", "idle#0#1", "blend#0#1", "fast#0#1"}));
    const MovementData* die = anim->getMovement("die#0#1");
    // The file lists the events at frames 5, 2 and 12. The movement has frames 0 to 9, so 12 is
    // dropped and the rest are put in order.
    ASSERT_EQ(die->events.size(), 2u);  // sorted by frame; the one outside the movement is gone
    EXPECT_EQ(die->events[0].name, "a");
    EXPECT_EQ(die->events[1].name, "b");
    // Key frames are sorted too: the file gives 0, 9, 5, and frame 5 ends up in the middle.
    EXPECT_EQ(die->boneFrames.at("body")[1].frame, 5);

    const RelativeData* rel = m->getRelativeData("game_field/arma/obj/hero.ExportJson");
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->armatures, (std::vector<std::string>{"hero", "ghost"}));
    EXPECT_EQ(rel->textures, (std::vector<std::string>{"game_field/arma/obj/hero0.png"}));
    EXPECT_EQ(m->getRelativeData("hero"), rel);  // by the file's name too
    EXPECT_EQ(m->getRelativeData("nothing"), nullptr);
}

TEST_F(ArmatureTest, RefusedFilesAndUnknownNames) {
    ArmatureDataManager* m = ArmatureDataManager::getInstance();
    write("foreign.ExportJson", R"({"armature_data": [{"name": "x"}]})");
    // The first 200 characters still hold the right format and version but end inside the JSON, so
    // this file fails on parsing and not on its tag.
    write("broken.ExportJson", std::string(kHero).substr(0, 200));
    write("future.ExportJson", R"({"format": "isogame-armature", "version": 7})");
    for (const char* f : {"foreign.ExportJson", "broken.ExportJson", "future.ExportJson", "missing.ExportJson"}) {
        // Starting each round with none lets the check demand exactly one message per refused
        // file.
        clearMessageBoxes();
        EXPECT_FALSE(m->addArmatureFileInfo(f)) << f;
        ASSERT_EQ(messageBoxes().size(), 1u) << f;
        EXPECT_EQ(messageBoxes()[0].title, "error");
    }
    // Only the fixture's hero file counts, so a refused file leaves no registration behind.
    EXPECT_EQ(m->fileCount(), 1u);
    EXPECT_EQ(Armature::create("nobody"), nullptr);

    Armature* a = Armature::create("hero");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->getAnimation()->play("walk#0#1"));
    // With four movements the last valid index is 3, so 4 and -1 test both sides of the range.
    EXPECT_FALSE(a->getAnimation()->playWithIndex(4));
    EXPECT_FALSE(a->getAnimation()->playWithIndex(-1));
    EXPECT_EQ(a->getAnimation()->getCurrentMovementID(), "");
    // An animation that has not played yet counts as complete, and the refused calls above must
    // not change that.
    EXPECT_TRUE(a->getAnimation()->isComplete());
    EXPECT_FALSE(a->getAnimation()->isPlaying());
}

TEST_F(ArmatureTest, OneShotCompletesOnceAfterItsFrames) {
    Armature* a = Armature::create("hero");
    ArmatureAnimation* anim = a->getAnimation();
    Recorder rec;
    rec.hook(anim);
    ASSERT_TRUE(anim->play("die#0#1"));
    // The start event waits for the first update, so a caller can still set its callbacks after
    // play.
    EXPECT_TRUE(rec.events.empty());  // nothing is raised from play itself
    EXPECT_EQ(anim->getCurrentMovementID(), "die#0#1");
    // Nine steps reach the last frame, 9, but that frame still has to last its own 1/60 s. The
    // tenth step completes the movement.
    step(a, 9);
    EXPECT_EQ(anim->getCurrentFrameIndex(), 9);
    EXPECT_FALSE(anim->isComplete());
    step(a, 1);
    EXPECT_TRUE(anim->isComplete());
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->getCurrentFrameIndex(), 9);
    // Completion empties the current name and keeps it as the last one, while the frame index
    // stays at 9.
    EXPECT_EQ(anim->getCurrentMovementID(), "");
    EXPECT_EQ(anim->getLastMovementID(), "die#0#1");
    // These extra steps must add no event, in particular no second completion.
    step(a, 30);
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"start:die#0#1", "frame:a@2/2:head", "frame:b@5/5:body", "complete:die#0#1"}));
}

TEST_F(ArmatureTest, TimingTable) {
    // The number of updates is the frame count divided by both speeds, the caller's and the
    // movement's own. For example 10 / 0.5 = 20 for the slowed one, and 10 / 2 = 5 for the fast
    // one. Blend frames are added in front, 4 + 6 = 10.
    struct Case {
        const char* movement;
        int loop;
        float speed;
        int updatesToFirstEnd;  // complete (one-shot) or loop complete
    } cases[] = {
        {"die#0#1", -1, 1.f, 10},                              // 10 frames at 60 per second
        {"die#0#1", -1, 2.f, 5},                               // twice the speed
        {"die#0#1", -1, 0.5f, 20},  {"fast#0#1", -1, 1.f, 5},  // the movement's own speed
        {"blend#0#1", -1, 1.f, 10},                            // 4 blend frames, then 6
        {"idle#0#1", -1, 1.f, 30},                             // a loop: its first pass
        {"die#0#1", 1, 1.f, 10},                               // forced to loop
    };
    for (const Case& c : cases) {
        Armature* a = Armature::create("hero");
        a->retain();
        ArmatureAnimation* anim = a->getAnimation();
        Recorder rec;
        rec.hook(anim);
        anim->setSpeedScale(c.speed);
        ASSERT_TRUE(anim->play(c.movement, -1, c.loop));
        // A loop argument of -1 leaves the choice to the movement's data, and 1 forces a loop even
        // for a one-shot.
        bool loops = anim->getCurrentMovementData()->loop || c.loop > 0;
        std::string end = std::string(loops ? "loop:" : "complete:") + c.movement;
        // Stopping one update short shows that the end does not come early. The single step after
        // it shows that it does not come late.
        step(a, c.updatesToFirstEnd - 1);
        EXPECT_EQ(rec.count(end), 0u) << c.movement << " x" << c.speed;
        step(a, 1);
        EXPECT_EQ(rec.count(end), 1u) << c.movement << " x" << c.speed;
        // Three more periods give a loop three more ends, 4 in all. A one-shot stays at 1, and a
        // loop never raises complete.
        step(a, c.updatesToFirstEnd * 3);
        EXPECT_EQ(rec.count(end), loops ? 4u : 1u) << c.movement << " x" << c.speed;
        EXPECT_EQ(rec.count(std::string("complete:") + c.movement), loops ? 0u : 1u);
        EXPECT_EQ(rec.count(std::string("start:") + c.movement), 1u);
        // From here only the pool holds this armature. Nothing steps it again, so its callbacks do
        // not reach the recorder that ends with this round.
        a->release();
    }
}

TEST_F(ArmatureTest, LoopRaisesFrameEventsEveryPassInOrder) {
    Armature* a = Armature::create("hero");
    Recorder rec;
    rec.hook(a->getAnimation());
    a->getAnimation()->play("idle#0#1");
    // The first update already moves to frame 1, so the event at frame 0 arrives as 0/1. Updates
    // 30 and 60 wrap to frame 0 and raise it again as 0/0, after the loop event. Update 61 adds
    // nothing.
    step(a, 61);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start:idle#0#1", "frame:start@0/1:-", "frame:step@10/10:-",
                                                    "loop:idle#0#1", "frame:start@0/0:-", "frame:step@10/10:-",
                                                    "loop:idle#0#1", "frame:start@0/0:-"}));
    EXPECT_EQ(a->getAnimation()->getCurrentMovementID(), "idle#0#1");
    EXPECT_FALSE(a->getAnimation()->isComplete());
}

TEST_F(ArmatureTest, MovementsRunOnTheSchedulersTime) {
    Scene* scene = Scene::create();
    Armature* a = Armature::create("hero");
    scene->addChild(a);
    Director::getInstance()->runWithScene(scene);
    Recorder rec;
    rec.hook(a->getAnimation());
    a->getAnimation()->play("die#0#1");
    frames(9);  // the scene comes in before the first frame's step, so each frame steps the armature
    EXPECT_FALSE(a->getAnimation()->isComplete());
    frames(1);
    EXPECT_TRUE(a->getAnimation()->isComplete());

    // A paused scheduler target (the node paused) holds the movement.
    a->getAnimation()->play("die#0#1");
    // This pauses the node and not the animation, so play does not undo it and the movement waits
    // at frame 0.
    a->pause();
    frames(20);
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), 0);
    a->resume();
    // At double time each frame covers two movement frames, so five frames are enough for all ten.
    Director::getInstance()->getScheduler()->setTimeScale(2.f);
    frames(5);
    EXPECT_TRUE(a->getAnimation()->isComplete());
    EXPECT_EQ(rec.count("complete:die#0#1"), 2u);
}

TEST_F(ArmatureTest, GotoPauseResumeAndStop) {
    Armature* a = Armature::create("hero");
    ArmatureAnimation* anim = a->getAnimation();
    Recorder rec;
    rec.hook(anim);
    anim->play("die#0#1");
    anim->gotoAndPause(7);
    EXPECT_EQ(anim->getCurrentFrameIndex(), 7);
    EXPECT_TRUE(anim->isPause());
    // While paused, ten steps change nothing. After the resume two steps lead from 7 to 9 and a
    // third completes.
    step(a, 10);
    EXPECT_EQ(anim->getCurrentFrameIndex(), 7);
    anim->resume();
    step(a, 2);
    EXPECT_EQ(anim->getCurrentFrameIndex(), 9);
    step(a, 1);
    EXPECT_TRUE(anim->isComplete());
    // The movement had completed and its current name was empty, yet the jump brings it back. One
    // more step then raises a second completion.
    anim->gotoAndPlay(99);  // clamped to the last frame, playing again
    EXPECT_EQ(anim->getCurrentFrameIndex(), 9);
    EXPECT_FALSE(anim->isComplete());
    step(a, 1);
    EXPECT_TRUE(anim->isComplete());
    EXPECT_EQ(rec.count("complete:die#0#1"), 2u);

    anim->play("idle#0#1");
    step(a, 3);
    // Stopping a loop clears its name and counts as complete.
    anim->stop();
    EXPECT_EQ(anim->getCurrentMovementID(), "");
    EXPECT_TRUE(anim->isComplete());
    size_t before = rec.events.size();
    // Sixty steps would be two full passes of idle, so a loop still running would show up in the
    // event count.
    step(a, 60);
    EXPECT_EQ(rec.events.size(), before);
}

TEST_F(ArmatureTest, CallbacksMayPlayOnOrDropTheArmature) {
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Armature* a = Armature::create("hero");
    scene->addChild(a);
    std::vector<std::string> seen;
    a->getAnimation()->setMovementEventCallFunc([&](Armature* arm, MovementEventType t, const std::string& name) {
        // Logged before the type is checked, so each movement appears twice, once for its start
        // and once for its completion.
        seen.push_back(name);
        if (t != MovementEventType::COMPLETE) return;
        // This starts a new movement from inside the completion of the old one. The code that
        // finishes the old one must not reset what play has just set up.
        if (name == "die#0#1") arm->getAnimation()->play("fast#0#1");
        else arm->removeFromParent();  // the scene held the last reference
    });
    a->getAnimation()->play("die#0#1");
    // The two movements need 10 + 5 = 15 frames. The others show that nothing more is raised once
    // the armature is gone.
    frames(30);
    EXPECT_EQ(seen, (std::vector<std::string>{"die#0#1", "die#0#1", "fast#0#1", "fast#0#1"}));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ArmatureTest, BonesFollowKeyFramesAndSwitchDisplays) {
    Armature* a = Armature::create("hero");
    Bone* body = a->getBone("body");
    Bone* head = a->getBone("head");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(head, nullptr);
    // The parent named in the JSON becomes the parent node as well, so the head moves along with
    // the body.
    EXPECT_EQ(head->getParent(), body);
    EXPECT_EQ(head->getParentBone(), body);
    EXPECT_EQ(a->getBone("tail"), nullptr);
    ASSERT_EQ(body->getDisplayManager()->getDecorativeDisplayList().size(), 2u);
    auto* skin = dynamic_cast<Skin*>(body->getDisplayRenderNode());
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getTexture()->getPath(), "game_field/arma/obj/hero0.png");
    EXPECT_EQ(skin->getTextureRect().size.width, 4.f);

    a->getAnimation()->play("die#0#1");
    step(a, 3);  // between key frames 0 and 5
    // Three fifths of the way from key frame 0 to 5: x is 5 * 3 / 5 = 3 and the rotation is 45 * 3
    // / 5 = 27.
    EXPECT_FLOAT_EQ(body->getPositionX(), 3.f);
    EXPECT_FLOAT_EQ(body->getRotation(), 27.f);
    EXPECT_EQ(body->getDisplayManager()->getCurrentDisplayIndex(), 0);
    // Frame 6 is past the key frame at 5, which selects display 1. The display switches at a key
    // frame and is not blended like the position.
    step(a, 3);
    EXPECT_EQ(body->getDisplayManager()->getCurrentDisplayIndex(), 1);
    EXPECT_EQ(body->getDisplayRenderNode()->getParent(), body);
    // The first display has left the bone's node tree, and the second one has taken its place
    // there.
    EXPECT_EQ(skin->getParent(), nullptr);

    // The bind pose: body 4 x 8 anchored at its bottom centre, head 2 x 2 centred 8 up.
    Armature* fresh = Armature::create("hero");
    // The body covers x from -2 to 2 and y from 0 to 8, the head x from -1 to 1 and y from 7 to 9.
    // Together they start at (-2, 0) and are 9 high. A new armature is used because the first one
    // has already been moved by its animation.
    Rect box = fresh->getBoundingBoxInNodeSpace();
    EXPECT_FLOAT_EQ(box.origin.x, -2.f);
    EXPECT_FLOAT_EQ(box.origin.y, 0.f);
    EXPECT_FLOAT_EQ(box.size.height, 9.f);
    EXPECT_EQ(fresh->getAnchorPointInPoints(), Vec2());  // the origin stays at the position
    // The anchor is a fraction of that box, measured from the box's corner: -2 + 0.5 * 4 = 0, and
    // an anchor of 0 gives -2.
    fresh->setAnchorPoint(Vec2(0.5f, 0.f));
    EXPECT_EQ(fresh->getAnchorPointInPoints(), Vec2(0.f, 0.f));
    fresh->setAnchorPoint(Vec2(0.f, 0.f));
    EXPECT_EQ(fresh->getAnchorPointInPoints(), Vec2(-2.f, 0.f));
}

TEST_F(ArmatureTest, RemovingFilesKeepsLiveArmaturesWorking) {
    ArmatureDataManager* m = ArmatureDataManager::getInstance();
    write("other.ExportJson", R"({"format": "isogame-armature", "version": 1, "textures": [],
        "armatures": [{"name": "crate", "bones": []}], "animations": []})");
    ASSERT_TRUE(m->addArmatureFileInfo("other.ExportJson"));
    EXPECT_TRUE(m->addArmatureFileInfo("other.ExportJson"));  // once is enough
    m->setGlobalIncrementVersion(3);
    EXPECT_EQ(DataReaderHelper::getGlobalIncrementVersion(), 3);
    // The file's number stays at 0 although the global one is now 3, so the two are kept apart.
    EXPECT_EQ(m->getFileVersion("other.ExportJson"), 0);

    Armature* a = Armature::create("hero");
    a->retain();
    // A file counts as used while an armature built from it is alive, so the hero file stays.
    EXPECT_EQ(m->removeUnusedArmatureFileInfo(), 1u);  // "other" has no live armature
    EXPECT_EQ(m->getArmatureData("crate"), nullptr);
    ASSERT_NE(m->getArmatureData("hero"), nullptr);

    m->removeArmatureFileInfo("game_field/arma/obj/hero.ExportJson");
    EXPECT_EQ(Armature::create("hero"), nullptr);
    // Removing the file stops new armatures from being made by that name, but data shared with a
    // living one must last as long as that armature.
    EXPECT_TRUE(a->getAnimation()->play("die#0#1"));  // the live one keeps its data
    step(a, 10);
    EXPECT_TRUE(a->getAnimation()->isComplete());
    a->release();
}

TEST_F(ArmatureTest, FrameSkipStepsLessOftenButKeepsTheTime) {
    Scene* scene = Scene::create();
    Armature* a = Armature::create("hero");
    scene->addChild(a);
    Director::getInstance()->runWithScene(scene);
    Director::FrameSkip& skip = Director::getInstance()->frameSkip;
    skip.installed = true;
    skip.level = 1;
    // With level 1 the armature steps on every third frame and takes the time of all three at
    // once, so one step moves it three movement frames.
    skip.framesPerStep = 3;
    a->getAnimation()->play("die#0#1");
    frames(1);
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), 0);  // waits for its third frame
    frames(2);
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), 3);
    frames(6);
    // After nine frames the steps at 3, 6 and 9 have brought it to frame 9, one short of the end.
    EXPECT_FALSE(a->getAnimation()->isComplete());
    frames(3);  // 12 frames: the step at frame 12 covers 10 and more
    EXPECT_TRUE(a->getAnimation()->isComplete());
    skip.level = 2;  // every frame again
    a->getAnimation()->play("die#0#1");
    frames(10);
    EXPECT_TRUE(a->getAnimation()->isComplete());
}
