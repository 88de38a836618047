/*
 * Checks how map objects that draw as armatures or as plain sprites choose what to show, and how
 * other nodes are attached to them. A shared fixture writes a small picture and an armature
 * description into the scratch resources, registers them with the armature manager and hands out
 * nodes placed on the map object layer. The tests then set a facing, ask for an act, let frames
 * pass and read back the movement, scale, shader program or draw record. Requests build on the
 * state left by earlier ones in the same test, so the order of calls inside a test matters.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameRender/Map/AttachComponent.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapObjSprite.h"
#include "engine/ArmatureDataManager.h"
#include "engine/GLProgramState.h"
#include "tests/map_style/StyleFixture.h"

using namespace style_test;

namespace {

// Acts at angle 0 and 180 (idle, 30 frames, one-shot), at angle 0 only (walk), an index 2, and a
// second armature exported at scale 2 without animations.
const char* kArmature = R"({"format": "isogame-armature", "version": 1, "textures": ["npc.png"],
 "armatures": [
   {"name": "npc", "bones": [{"name": "body", "displays": [
      {"type": "sprite", "texture": 0, "rect": [0, 0, 8, 8]}, {"type": "particle", "name": "dust"}]}]},
   {"name": "big", "scale": 2.0, "bones": [{"name": "body", "displays": [
      {"type": "sprite", "texture": 0, "rect": [0, 0, 8, 8]}]}]}],
 "animations": [{"name": "npc", "movements": [
   {"name": "idle#0#1", "frames": 30, "loop": false},
   {"name": "idle#180#1", "frames": 30, "loop": false},
   {"name": "idle#0#2", "frames": 30, "loop": false},
   {"name": "walk#0#1", "frames": 20, "loop": true}]}]})";

// Adds the registered test armature to the style fixture's view. The sprite and attach tests use
// this same class through aliases, which gives them suite names of their own but the same set-up.
class MapArmatureTest : public StyleFixture {
protected:
    void SetUp() override {
        StyleFixture::SetUp();
        // The picture is written next to the description, which names it as plain "npc.png". Both
        // must exist before the description is registered.
        writePicture("arma/npc.png", 16, 16, 200, 100, 50);
        write("arma/npc.ExportJson", kArmature);
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against an armature that was not registered.
        ASSERT_TRUE(engine::ArmatureDataManager::getInstance()->addArmatureFileInfo("arma/npc.ExportJson"));
    }
    void TearDown() override {
        // Drops the registered armature data so that the next test starts from its own
        // registration, and does so before the base fixture is taken down.
        engine::ArmatureDataManager::destroyInstance();
        StyleFixture::TearDown();
    }
    // Creates a node by armature name and puts it on the map object layer. The check is a
    // non-fatal one because the fatal form cannot be used in a function that returns a value.
    MapObjArmature* make(const char* name = "npc") {
        MapObjArmature* a = MapObjArmature::create(name, view);
        EXPECT_NE(a, nullptr);
        view->getLayer(Map45SpaceView::kLayer_MapObj)->addChild(a);
        return a;
    }
    // Gives the full three-part movement name, so a test sees which angle and index the lookup
    // settled on, not just the act it asked for.
    static std::string current(MapObjArmature* a) { return a->getAnimation()->getLastMovementID(); }
};

}  // namespace

TEST_F(MapArmatureTest, CreationBindsTheArmature) {
    // An unknown armature name gives null, not an empty node.
    EXPECT_EQ(MapObjArmature::create("nobody", view), nullptr);
    MapObjArmature* a = make();
    EXPECT_EQ(a->getRender(), a);
    EXPECT_EQ(a->getMapView(), view);
    EXPECT_FALSE(a->getIsLockFace());
    EXPECT_EQ(a->getCustomTag(), 0);
    EXPECT_EQ(a->getCurrentActId(), -1);
    MapObjArmature* big = make("big");
    // The description says scale 2, so the node is drawn at 1 / 2 = 0.5 to come out at its
    // intended size.
    EXPECT_FLOAT_EQ(big->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(big->getRenderScale(), 0.5f);
    // This armature has no movements at all, yet the facing must still be applied: 90 turns the X
    // scale from 0.5 to -0.5.
    big->setFaceAngle(90);
    big->playActMov("idle", 1);
    EXPECT_FLOAT_EQ(big->getScaleX(), -0.5f);  // mirrored around the render scale's size
    EXPECT_FLOAT_EQ(big->getScaleY(), 0.5f);

    // Without animations: no frame, complete, no name.
    std::string name = "x";
    // The values start out different from the expected results, so a matching name, face, frame or
    // completion flag shows that the call wrote it.
    int face = 7, index = 3, frame = 5;
    bool complete = false;
    big->getCurrentPlayState(name, face, index, frame, complete);
    EXPECT_EQ(name, "");
    EXPECT_EQ(face, 90);
    EXPECT_EQ(frame, -1);
    EXPECT_TRUE(complete);
}

// The replay mark decides whether asking for the act already shown restarts it. Completion sets
// the mark, and starting the act again clears it.
TEST_F(MapArmatureTest, SameActPlaysOnceUntilItCompletes) {
    MapObjArmature* a = make();
    std::vector<engine::MovementEventType> events;
    a->setMovementEventCallback([&](MapObjArmature* who, engine::MovementEventType t, const std::string&) {
        EXPECT_EQ(who, a);
        events.push_back(t);
    });
    a->playActMov("idle", 1);
    EXPECT_EQ(current(a), "idle#0#1");
    frames(10);
    int at = a->getAnimation()->getCurrentFrameIndex();
    // Only a lower bound, since the test needs proof that the act is well under way and not an
    // exact frame.
    EXPECT_GT(at, 5);
    a->playActMov("idle", 1);  // the same: goes on
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), at);
    // With the 10 frames before, 40 have now passed, which is more than the 30 of this one-shot
    // movement.
    frames(30);
    EXPECT_TRUE(a->getAnimation()->isComplete());
    EXPECT_TRUE(a->getIsReplayDirty());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), engine::MovementEventType::COMPLETE);
    a->playActMov("idle", 1);  // completed: plays again
    EXPECT_FALSE(a->getIsReplayDirty());
    EXPECT_FALSE(a->getAnimation()->isComplete());
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), 0);

    // A turn to the other side replays; a dirty mark replays too.
    a->setFaceAngle(180);
    a->playActMov("idle", 1);
    EXPECT_EQ(current(a), "idle#180#1");
    frames(5);
    // Without the mark, the same act with the same facing would simply go on from where the 5
    // frames had brought it.
    a->setIsReplayDirty();
    a->playActMov("idle", 1);
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), 0);

    // Events switched off are not forwarded and leave the replay mark alone.
    size_t n = events.size();
    a->setIsEnableArmatureEvent(false);
    // Long enough for the 30-frame movement to end, so the unchanged event count is not just
    // because nothing had happened yet.
    frames(40);
    EXPECT_EQ(events.size(), n);
    EXPECT_FALSE(a->getIsReplayDirty());
}

// An act can be asked for by its short name with an index, or by a full name of the form
// act#angle#index. Only the act and index of a full name are used.
TEST_F(MapArmatureTest, NamesAndIndexes) {
    MapObjArmature* a = make();
    a->playActMov("idle#0#2", 1);  // a full name's index wins
    EXPECT_EQ(a->getCurrentActName(), "idle");
    EXPECT_EQ(a->getCurrentActId(), 2);
    EXPECT_EQ(current(a), "idle#0#2");
    a->setFaceAngle(180);
    a->playActMov("idle#0#1", 5);  // the angle part is the facing's
    EXPECT_EQ(current(a), "idle#180#1");
    a->setFaceAngle(0);
    // "idle#x" splits into two parts: the act is still taken from the first, while the index comes
    // from the argument, giving idle#0#2.
    a->playActMov("idle#x", 2);  // fewer than three parts keep the index
    EXPECT_EQ(a->getCurrentActId(), 2);
    EXPECT_EQ(current(a), "idle#0#2");

    // playActMov() replays the current act; stopActMov() forgets it.
    frames(40);
    a->playActMov();
    EXPECT_FALSE(a->getAnimation()->isComplete());
    // Stopping leaves the animation reporting complete. As the act name is now empty, the replay
    // request below has nothing to start and that state stays.
    a->stopActMov();
    EXPECT_EQ(a->getCurrentActName(), "");
    a->playActMov();
    EXPECT_TRUE(a->getAnimation()->isComplete());
}

TEST_F(MapArmatureTest, FacingsPickTheAngleAndTheMirror) {
    // Two drawn angles serve four facings. Facing 90 plays the angle 0 movement with X scale -1,
    // and facing -90 plays the angle 180 one mirrored in the same way.
    struct Case {
        int face;
        const char* movement;
        float scaleX;
        int drawn;
    } cases[] = {
        {0, "idle#0#1", 1, 0},
        {90, "idle#0#1", -1, 0},
        {180, "idle#180#1", 1, 180},
        {-90, "idle#180#1", -1, 180},
    };
    MapObjArmature* a = make();
    // One node goes through all the cases in turn, so the mirror must also be undone: the scale
    // goes 1, -1, 1, -1.
    for (const Case& c : cases) {
        a->setFaceAngle(c.face);
        a->playActMov("idle", 1);
        EXPECT_EQ(current(a), c.movement) << c.face;
        EXPECT_EQ(a->getScaleX(), c.scaleX) << c.face;
        EXPECT_EQ(a->getCurrentActFaceAngle().angle, c.drawn) << c.face;
    }
    // Only angle 0 exists: facing 180 plays it unmirrored, and asking again does not restart it.
    a->setFaceAngle(180);
    a->playActMov("walk", 1);
    // There is no walk#180#1, so the lookup falls back to the angle that exists and reports 0 as
    // the angle played, although the facing is still 180.
    EXPECT_EQ(current(a), "walk#0#1");
    EXPECT_EQ(a->getScaleX(), 1.f);
    EXPECT_EQ(a->getCurrentActFaceAngle().angle, 0);
    MapObjArmature* b = make();
    b->setFaceAngle(180);
    b->playActMov("idle", 1);
    // The answer tells which sides exist: 1 for walk, which has angle 0 only, 3 further down for
    // idle, which has both, and 0 for an act with no movement. Here it is asked about an act other
    // than the one playing.
    EXPECT_EQ(b->checkIsActMovExsit("walk", 1), 1);
    frames(5);
    int at = a->getAnimation()->getCurrentFrameIndex();
    // The facing (180) and the angle played (0) differ for good after a fallback. Taking that
    // difference for a turn would restart the walk on each request.
    a->playActMov("walk", 1);
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), at);

    // A locked face neither mirrors nor changes the facing played.
    a->setIsLockFace(true);
    // Unlocked, facing 90 would give X scale -1 and the angle 0 movement. Locked, the earlier 180
    // and the unmirrored scale stay.
    a->setFaceAngle(90);
    a->playActMov("idle", 1);
    EXPECT_EQ(a->getScaleX(), 1.f);
    EXPECT_EQ(a->getCurrentActFaceAngle().angleFix, 180);
    EXPECT_EQ(a->checkIsActMovExsit("idle", 1), 3);
    EXPECT_EQ(a->checkIsActMovExsit("run", 1), 0);
}

// A movement that cannot be found is reported once, under the full name built from act, drawn
// angle and index. The request is still remembered as the current act.
TEST_F(MapArmatureTest, MissingMovementShowsAnErrorAndGoesOn) {
    MapObjArmature* a = make();
    a->playActMov("dance", 3);
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    EXPECT_EQ(engine::messageBoxes()[0].message, "error: can't find armature movement: dance#0#3 (armature name: npc)");
    EXPECT_EQ(a->getCurrentActName(), "dance");
    EXPECT_EQ(a->getCurrentActId(), 3);
}

TEST_F(MapArmatureTest, RestoreAtTheSavedFrame) {
    MapObjArmature* a = make();
    std::vector<engine::MovementEventType> events;
    a->setMovementEventCallback(
        [&](MapObjArmature*, engine::MovementEventType t, const std::string&) { events.push_back(t); });

    // A completed one-shot comes back on its last frame.
    a->playActMov_deSerialize("idle#0#1", 180, 1, 3, true);
    // The angle inside the saved name is 0, but the separate facing of 180 decides, just as when
    // an act is played normally.
    EXPECT_EQ(current(a), "idle#180#1");
    EXPECT_EQ(a->getFaceAngleFix(), 180);
    // For a completed act the saved frame 3 is ignored: 30 frames are numbered 0 to 29, so it
    // rests on 29.
    EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), 29);
    EXPECT_TRUE(a->getIsEnableArmatureEvent());
    // Restoring must not look like a fresh completion to the listener, yet events have to be
    // enabled again once it is done.
    EXPECT_TRUE(events.empty());

    // An unfinished one where it was, clamped into the movement.
    struct Case {
        // Saved frames are clamped to 0..29: 99 becomes 29 and -4 becomes 0.
        int saved, expected;
    } cases[] = {{12, 12}, {0, 0}, {1, 1}, {99, 29}, {-4, 0}};
    for (const Case& c : cases) {
        a->playActMov_deSerialize("idle", 0, 1, c.saved, false);
        EXPECT_EQ(a->getAnimation()->getCurrentFrameIndex(), c.expected) << c.saved;
        // Holds even for the frame clamped to 29: standing on the last frame is not the same as
        // having completed.
        EXPECT_FALSE(a->getAnimation()->isComplete());
    }

    // Saved and restored through the play state.
    a->playActMov("idle", 2);
    frames(7);
    std::string name;
    int face = 0, index = 0, frame = 0;
    // Starts as true so that the false expected below must come from the call.
    bool complete = true;
    a->getCurrentPlayState(name, face, index, frame, complete);
    EXPECT_EQ(name, "idle");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(face, 0);
    EXPECT_FALSE(complete);
    EXPECT_GT(frame, 0);
    // A second node that has never played anything takes over the state, so nothing can be left
    // over from the first one.
    MapObjArmature* b = make();
    b->playActMov_deSerialize(name, face, index, frame, complete);
    EXPECT_EQ(current(b), "idle#0#2");
    EXPECT_EQ(b->getAnimation()->getCurrentFrameIndex(), frame);

    frames(40);
    a->getCurrentPlayState(name, face, index, frame, complete);
    EXPECT_EQ(name, "idle");
    EXPECT_TRUE(complete);
    EXPECT_EQ(frame, 29);
}

// Saturation, value and edge settings choose a shader program. The armature node takes the
// ordinary program and its skins the matching NO_MVP one, so both have to be switched together.
TEST_F(MapArmatureTest, ShaderProgramsOnTheNodeAndItsSkins) {
    MapObjArmature* a = make();
    engine::Sprite* skin = nullptr;
    // The cast keeps only bones whose current display is a sprite, since a bone may also show a
    // particle display.
    for (engine::Bone* bone : a->getBones())
        if (auto* s = dynamic_cast<engine::Sprite*>(bone->getDisplayRenderNode())) skin = s;
    ASSERT_NE(skin, nullptr);
    using P = engine::GLProgram;

    a->setValue(0.3f);  // saturation still unset
    EXPECT_EQ(a->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_SATURATION);
    ASSERT_NE(skin->getGLProgramState(), nullptr);
    EXPECT_EQ(skin->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_SATURATION_NO_MVP);
    // Starts at a value no uniform is expected to hold, so the reads below prove themselves.
    float v = -9.f;
    ASSERT_TRUE(skin->getGLProgramState()->getUniformFloat("u_value", &v));
    EXPECT_FLOAT_EQ(v, 0.3f);
    ASSERT_TRUE(skin->getGLProgramState()->getUniformFloat("u_saturation", &v));
    EXPECT_EQ(v, 0.f);  // unset leaves the colour alone

    // The edge values wait for the next saturation or value.
    a->changeEdgeParam(0.5f, 0.8f);
    EXPECT_EQ(skin->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_SATURATION_NO_MVP);
    // With saturation and value both set to 0 there is no colour change, which lets the edge
    // settings select the edge program.
    a->setStauration(0.f);
    a->setValue(0.f);
    EXPECT_EQ(a->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_EDGE);
    EXPECT_EQ(skin->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_EDGE_NO_MVP);
    ASSERT_TRUE(skin->getGLProgramState()->getUniformFloat("u_edgeFactor", &v));
    EXPECT_FLOAT_EQ(v, 0.5f);

    // 1024 stands for unset. The value is set again afterwards because changing the edge settings
    // alone does not choose a new program.
    a->changeEdgeParam(1024.f, 1024.f);
    a->setValue(0.f);
    EXPECT_EQ(skin->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);

    // Unset is no colour change: it does not select the saturation program.
    a->setStauration(1024.f);
    a->setValue(1024.f);
    EXPECT_EQ(a->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_POSITION_TEXTURE_COLOR);
    EXPECT_EQ(skin->getGLProgramState()->getGLProgram()->getName(), P::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    // Out-of-range values reach the skins clamped, as a sprite draws them.
    a->changeEdgeParam(2.f, -1.f);
    // Saturation is still unset here; value -3 is limited to -1, edge factor 2 to 1 and edge alpha
    // limit -1 to 0.
    a->setValue(-3.f);
    ASSERT_TRUE(skin->getGLProgramState()->getUniformFloat("u_value", &v));
    EXPECT_EQ(v, -1.f);
    ASSERT_TRUE(skin->getGLProgramState()->getUniformFloat("u_edgeFactor", &v));
    EXPECT_EQ(v, 1.f);
    ASSERT_TRUE(skin->getGLProgramState()->getUniformFloat("u_edgeAlphaLimit", &v));
    EXPECT_EQ(v, 0.f);
}

// A mark that is a child would be mirrored along with the armature. Its own X scale of -1 cancels
// the parent's -1, so it reads the right way round.
TEST_F(MapArmatureTest, UiMarkStaysUpright) {
    MapObjArmature* a = make();
    engine::Node* mark = engine::Node::create();
    a->addChild(mark, 1000, 123456);
    a->setUiMark(mark);
    a->setFaceAngle(90);
    a->playActMov("idle", 1);
    frames(1);
    EXPECT_EQ(mark->getScaleX(), -1.f);
    EXPECT_EQ(mark->getScaleY(), 1.f);
    a->setFaceAngle(0);
    a->playActMov("idle", 1);
    // Puts the mark right at once, without waiting for a frame as in the first half of the test.
    a->updateUiMark();
    EXPECT_EQ(mark->getScaleX(), 1.f);
}

TEST_F(MapArmatureTest, RemovalGoesThroughTheMapObject) {
    MapObjArmature* a = make();
    a->removeObj(MapObjBase::kRemove_ByRender);
    EXPECT_NE(a->getParent(), nullptr);  // level 2 leaves the node
    a->removeFromParent();
    EXPECT_TRUE(view->getLayer(Map45SpaceView::kLayer_MapObj)->getChildren().empty());
    MapObjArmature* b = make();
    // The normal kind of removal takes the node off the layer by itself, with no separate call on
    // the node.
    b->removeObj(MapObjBase::kRemove_Normal);
    EXPECT_TRUE(view->getLayer(Map45SpaceView::kLayer_MapObj)->getChildren().empty());
}

// ---- sprites ----

using MapSpriteTest = MapArmatureTest;

// Each way of creating a sprite gives null when its picture or frame is missing. The ones that
// succeed bind the view, and the sprite acts as its own render node.
TEST_F(MapSpriteTest, CreationForms) {
    writePicture("b.png", 20, 10, 10, 20, 30);
    EXPECT_EQ(MapObjSprite::create("none.png", view), nullptr);
    EXPECT_EQ(MapObjSprite::createWithSpriteFrame(nullptr, view), nullptr);
    EXPECT_EQ(MapObjSprite::createWithSpriteFrameName("nothing", view), nullptr);
    MapObjSprite* s = MapObjSprite::create("b.png", view);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getRender(), s);
    EXPECT_EQ(s->getMapView(), view);
    EXPECT_EQ(s->getRenderScale(), 1.f);
    EXPECT_EQ(s->getCustomTag(), 1);
    EXPECT_EQ(s->getManualOpt(), 0);
    MapObjSprite* r = MapObjSprite::create("b.png", engine::Rect(0, 0, 5, 5), view);
    ASSERT_NE(r, nullptr);
    // The size is that of the requested 5 by 5 part, not of the 20 by 10 picture.
    EXPECT_EQ(r->getContentSize().width, 5.f);
    MapObjSprite* e = MapObjSprite::create(view);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->getGLProgramState(), nullptr);  // the empty form sets its program at once
}

TEST_F(MapSpriteTest, DrawRecordClamps) {
    writePicture("b.png", 20, 10, 10, 20, 30);
    view->setIsEnableVisit(true);
    using P = engine::GLProgram;
    // The first four numbers are the settings, the next four what the draw record must hold. Unset
    // saturation and value are drawn as 0, unset edge settings as 1. In the second row value 2
    // becomes 1 and edge factor -0.5 becomes 0. In the last row the edge settings reach the record
    // although the plain program is used.
    struct Case {
        float s, v, f, a;
        float ds, dv, df, da;
        const char* program;
    } cases[] = {
        {1024, 0.3f, 1024, 1024, 0, 0.3f, 1, 1, P::SHADER_NAME_SATURATION_NO_MVP},
        {0, 2.f, -0.5f, 0.5f, 0, 1, 0, 0.5f, P::SHADER_NAME_SATURATION_NO_MVP},
        {-3.f, 0, 2.f, -1.f, -1, 0, 1, 0, P::SHADER_NAME_SATURATION_NO_MVP},
        {0, 0, 0, 0, 0, 0, 0, 0, P::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP},
        {1024, 1024, 1024, 1024, 0, 0, 1, 1, P::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP},  // unset: no change
        {1024, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, P::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP},
    };
    for (const Case& c : cases) {
        MapObjSprite* s = MapObjSprite::create("b.png", view);
        view->getLayer(Map45SpaceView::kLayer_MapObj)->addChild(s);
        // The edge settings go first because the program is chosen when saturation or value is
        // set.
        s->changeEdgeParam(c.f, c.a);
        s->setStauration(c.s);
        s->setValue(c.v);
        EXPECT_EQ(s->getGLProgramState()->getGLProgram()->getName(), c.program);
        frames(1);
        const engine::RenderCommand* cmd = nullptr;
        // The frame holds commands of other nodes too, so the one belonging to this sprite is
        // picked out by its node.
        for (const auto& rc : engine::Renderer::getInstance()->getFrameCommands())
            if (rc.node == s) cmd = &rc;
        ASSERT_NE(cmd, nullptr);
        EXPECT_FLOAT_EQ(cmd->hsv.saturation, c.ds);
        EXPECT_FLOAT_EQ(cmd->hsv.value, c.dv);
        EXPECT_FLOAT_EQ(cmd->hsv.edgeFactor, c.df);
        EXPECT_FLOAT_EQ(cmd->hsv.edgeAlphaLimit, c.da);
        s->removeFromParent();
    }
}

// ---- attach ----

using AttachTest = MapArmatureTest;

// Attached nodes come in two kinds. A child is placed by its offset and inherits the target's
// transform, while a node in the target's own parent has to be moved on each update.
TEST_F(AttachTest, SameTagReplacesAndNodesAreRebound) {
    TestObj* obj = TestObj::create(view);
    auto* layer = view->getLayer(Map45SpaceView::kLayer_MapObj);
    layer->addChild(obj, 5);
    obj->setPosition({100, 50});
    AttachComponent* ac = obj->createAttachComponent();
    // An object has one attach component, and asking for it again returns the same one.
    EXPECT_EQ(obj->createAttachComponent(), ac);
    EXPECT_EQ(ac->getTarget(), obj);

    engine::Node* first = engine::Node::create();
    AttachData d;
    d.tag = kAttach_StarMark;
    d.asChild = true;
    d.node = first;
    d.offset = {0, 40};
    d.mirror = true;
    d.zOffset = 3;
    EXPECT_TRUE(ac->addNode(d));
    EXPECT_EQ(first->getParent(), obj);
    EXPECT_EQ(first->getPosition(), engine::Vec2(0, 40));

    engine::Node* second = engine::Node::create();
    // The same data with the same tag is used again with only the node changed, so the old node
    // must leave its parent and the count stay at 1.
    d.node = second;
    EXPECT_TRUE(ac->addNode(d));
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), obj);
    EXPECT_EQ(ac->size(), 1u);

    // A child with mirror on cancels the target's mirroring.
    obj->setScaleX(-1.f);
    // Calls the base class update directly, which is where the attached nodes are brought into
    // line with the target.
    obj->MapObjBase::update(0.1f);
    EXPECT_EQ(second->getScaleX(), -1.f);
    // For a child the offset is the depth itself, because it is ordered among the target's
    // children and not on the layer.
    EXPECT_EQ(second->getLocalZOrder(), 3);

    // A node of another parent follows the target's position and depth.
    engine::Node* bubble = engine::Node::create();
    bubble->setScaleX(-2.f);
    AttachData b;
    b.tag = kAttach_SpeechBubble;
    b.asChild = false;
    b.node = bubble;
    b.offset = {10, 80};
    b.mirror = true;
    b.zOffset = 2;
    // Only a negative X scale marks the node as mirrored, not a scale of 0 (replaced at once).
    engine::Node* flat = engine::Node::create();
    flat->setScaleX(0.f);
    // The unmirrored node goes in first and the mirrored one then replaces it under the same tag,
    // so the bubble is the one left for the checks below.
    for (const auto& [node, sign] : {std::pair{flat, 1}, std::pair{bubble, -1}}) {
        b.node = node;
        EXPECT_TRUE(ac->addNode(b));
        EXPECT_EQ(ac->find(kAttach_SpeechBubble)->mirrorSign, sign) << node->getScaleX();
    }
    EXPECT_EQ(bubble->getParent(), layer);
    // Just after attaching, the node sits on the target's position without the offset, which is
    // added by the next update.
    EXPECT_EQ(bubble->getPosition(), engine::Vec2(100, 50));
    obj->setPosition({120, 60});
    obj->MapObjBase::update(0.1f);
    // Target position (120, 60) plus offset (10, 80).
    EXPECT_EQ(bubble->getPosition(), engine::Vec2(130, 140));
    // Target depth 5 plus offset 2, since both nodes share the layer.
    EXPECT_EQ(bubble->getLocalZOrder(), 7);
    EXPECT_EQ(bubble->getScaleX(), -2.f);

    // Removed elsewhere, the node stays valid for the component.
    bubble->removeFromParent();
    obj->MapObjBase::update(0.1f);
    EXPECT_EQ(bubble->getPosition(), engine::Vec2(130, 140));

    EXPECT_FALSE(ac->removeNode(kAttach_TestStar));
    // Succeeds even though the node has already left its parent: the component goes by its own
    // list, not by the node tree.
    EXPECT_TRUE(ac->removeNode(kAttach_SpeechBubble));
    AttachData none;
    // Data without a node is refused.
    EXPECT_FALSE(ac->addNode(none));
    EXPECT_TRUE(ac->removeNode_All());
    // The first call still had the star mark to remove. A second one finds nothing and says so.
    EXPECT_FALSE(ac->removeNode_All());
    EXPECT_EQ(second->getParent(), nullptr);

    auto* loose = new AttachData(d);
    loose->node = engine::Node::create();
    obj->addChild(loose->node);
    // This data was never added to the component, yet its node is still taken off its parent.
    ac->deleteNode(loose);
    EXPECT_TRUE(obj->getChildren().empty());
}

// A node attached beside its target is not in the target's subtree, so removing the target would
// leave it on the layer unless the component took it away.
TEST_F(AttachTest, MapObjectTakesItsNodesAlong) {
    auto* layer = view->getLayer(Map45SpaceView::kLayer_MapObj);
    engine::Node* star = engine::Node::create();
    {
        TestObj* obj = TestObj::create(view);
        layer->addChild(obj);
        AttachData d;
        d.asChild = false;
        d.node = star;
        obj->createAttachComponent()->addNode(d);
        EXPECT_EQ(star->getParent(), layer);
        // The test's own reference keeps the node valid for the check after the object has let go
        // of it, and is given back at the end.
        star->retain();
        obj->removeFromParent();  // the object goes: its attached nodes leave their parents
    }
    frames(1);
    EXPECT_EQ(star->getParent(), nullptr);
    star->release();
}
