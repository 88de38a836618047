// The keyboard's camera input: key priorities, held times, disable bits and time, move breaks.
#include <gtest/gtest.h>

#include <vector>

#include "Stage/InputMoveCtrl.h"

namespace {

using engine::KeyCode;

// Feeds key presses, releases and frame updates to the camera input and records its events as
// numbers. Key calls merely reorder the direction priorities; `update` turns them into held times,
// a velocity and events, so most checks follow a `frame`. In the recorded lists, 1 opens a move, 2
// follows in each update that moves, 3 is the stop after the last release and 4 is a move break.
// Disable bits and the disable time hold updates back without losing pressed keys, whereas a break
// forgets them.
class InputMoveCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback captures the fixture, which owns `ctrl`, so neither outlives the other.
        ctrl.setInputMoveCtrlEventCallback([this](InputMoveCtrl* c, InputMoveCtrl::eEventType e) {
            EXPECT_EQ(c, &ctrl);
            events.push_back(e);
        });
    }
    void press(KeyCode k) { ctrl.onKeyPressed(k, nullptr); }
    void release(KeyCode k) { ctrl.onKeyReleased(k, nullptr); }
    void frame(float dt = 1.f / 60.f) { ctrl.update(dt); }

    InputMoveCtrl ctrl;
    std::vector<int> events;
};

TEST_F(InputMoveCtrlTest, EveryDirectionKeyGivesItsVelocity) {
    struct Case {
        KeyCode key;
        float x, y;
    };
    const Case cases[] = {
        {KeyCode::KEY_UP_ARROW, 0, 1},    {KeyCode::KEY_W, 0, 1},  {KeyCode::KEY_DPAD_UP, 0, 1},
        {KeyCode::KEY_RIGHT_ARROW, 1, 0}, {KeyCode::KEY_D, 1, 0},  {KeyCode::KEY_DPAD_RIGHT, 1, 0},
        {KeyCode::KEY_DOWN_ARROW, 0, -1}, {KeyCode::KEY_S, 0, -1}, {KeyCode::KEY_DPAD_DOWN, 0, -1},
        {KeyCode::KEY_LEFT_ARROW, -1, 0}, {KeyCode::KEY_A, -1, 0}, {KeyCode::KEY_DPAD_LEFT, -1, 0},
    };
    for (const Case& c : cases) {
        // A new controller per key, because the keys are never released and would otherwise pile
        // up in the priorities.
        InputMoveCtrl one;
        one.onKeyPressed(c.key, nullptr);
        one.update(0.1f);
        EXPECT_EQ(one.getVelocity(), engine::Vec2(c.x, c.y)) << int(c.key);
        EXPECT_TRUE(one.isMoving());
    }
}

TEST_F(InputMoveCtrlTest, OtherKeysChangeNothing) {
    for (KeyCode k : {KeyCode::KEY_SPACE, KeyCode::KEY_ESCAPE, KeyCode::KEY_Q, KeyCode::KEY_DPAD_CENTER}) {
        press(k);
        frame();
        release(k);
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ctrl.getVelocity(), engine::Vec2::ZERO);
    // -1 marks a direction that is not held.
    for (int d = 0; d < InputMoveCtrl::kDir_Count; ++d) EXPECT_EQ(ctrl.get_priority(d), -1);
}

TEST_F(InputMoveCtrlTest, TheLatestKeyWinsItsAxisAndAReleaseHandsBack) {
    press(KeyCode::KEY_RIGHT_ARROW);
    frame();
    press(KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(ctrl.get_priority(InputMoveCtrl::kDir_Left), 0);
    // Priority 0 is the strongest. The new left press pushes right from 0 to 1 without dropping
    // it, and that is what lets the release hand the axis back.
    EXPECT_EQ(ctrl.get_priority(InputMoveCtrl::kDir_Right), 1);
    frame();
    EXPECT_EQ(ctrl.getVelocity().x, -1.f);
    release(KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(ctrl.getVelocity().x, 0.f);  // until the next update
    EXPECT_EQ(ctrl.get_priority(InputMoveCtrl::kDir_Right), 0);
    EXPECT_EQ(ctrl.get_priority(InputMoveCtrl::kDir_Left), -1);
    frame();
    EXPECT_EQ(ctrl.getVelocity().x, 1.f);
    // The first update gives 1 and 2, the other two give 2. No stop appears between the
    // directions, since right was held throughout.
    EXPECT_EQ(events, (std::vector<int>{1, 2, 2, 2}));
}

TEST_F(InputMoveCtrlTest, TwoAxesCombineAndRepressingTheFirstChangesNothing) {
    press(KeyCode::KEY_UP_ARROW);
    press(KeyCode::KEY_D);
    press(KeyCode::KEY_D);  // already first
    EXPECT_EQ(ctrl.priorityAt(0), InputMoveCtrl::kDir_Right);
    EXPECT_EQ(ctrl.priorityAt(1), InputMoveCtrl::kDir_Up);
    // The repeated press must not add a second entry for right.
    EXPECT_EQ(ctrl.priorityAt(2), -1);
    frame();
    // The axes are not normalised: a diagonal has the full 1 on both.
    EXPECT_EQ(ctrl.getVelocity(), engine::Vec2(1, 1));
}

TEST_F(InputMoveCtrlTest, HeldTimeIsCappedAndAStopFollowsTheLastRelease) {
    press(KeyCode::KEY_S);
    for (int i = 0; i < 5; ++i) frame(0.3f);
    // Five updates of 0.3 s make 1.5 s, which is capped at 1.
    EXPECT_FLOAT_EQ(ctrl.heldTime(InputMoveCtrl::kDir_Down), 1.f);
    release(KeyCode::KEY_S);
    EXPECT_EQ(ctrl.heldTime(InputMoveCtrl::kDir_Down), 0.f);
    frame();
    frame();
    // Two idle updates follow the release but give a single 3: the stop is reported once.
    EXPECT_EQ(events, (std::vector<int>{1, 2, 2, 2, 2, 2, 3}));
    EXPECT_FALSE(ctrl.isMoving());
}

TEST_F(InputMoveCtrlTest, ADisableBitHoldsEverythingUntilItClears) {
    press(KeyCode::KEY_RIGHT_ARROW);
    frame();
    ctrl.setIsDisableBit(InputMoveCtrl::kBit_TouchOrTrace, true);
    // The press is registered while the bit is set, but its held time stays 0 and the old velocity
    // stays in place.
    press(KeyCode::KEY_UP_ARROW);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(events, (std::vector<int>{1, 2}));
    EXPECT_EQ(ctrl.getVelocity(), engine::Vec2(1, 0));
    EXPECT_EQ(ctrl.heldTime(InputMoveCtrl::kDir_Up), 0.f);
    EXPECT_TRUE(ctrl.getIsDisableBit(InputMoveCtrl::kBit_TouchOrTrace));
    EXPECT_FALSE(ctrl.getIsDisableBit(InputMoveCtrl::kBit_Editor));
    ctrl.setIsDisableBit(InputMoveCtrl::kBit_TouchOrTrace, false);
    frame();
    EXPECT_EQ(ctrl.getVelocity(), engine::Vec2(1, 1));
    // One more 2 and no new 1: the move was suspended, not ended and started again.
    EXPECT_EQ(events, (std::vector<int>{1, 2, 2}));
}

TEST_F(InputMoveCtrlTest, ABitSetBeforeAnyMoveDelaysTheStartUntilItClears) {
    ctrl.setIsDisableBit(InputMoveCtrl::kBit_Editor, true);
    press(KeyCode::KEY_W);
    frame();
    EXPECT_TRUE(events.empty());
    ctrl.setIsDisableBit(InputMoveCtrl::kBit_Editor, false);
    frame();
    EXPECT_EQ(events, (std::vector<int>{1, 2}));
}

TEST_F(InputMoveCtrlTest, AHeldKeyStaysStillForOneAndAHalfSecondsAfterATraceStop) {
    press(KeyCode::KEY_LEFT_ARROW);
    ctrl.setDisableTime(InputMoveCtrl::kTraceStopDisableSeconds);
    int frames = 0;
    // The limit of 200 keeps a controller that never starts from hanging the test.
    while (events.empty() && frames < 200) {
        frame(0.1f);
        ++frames;
    }
    // 15 updates of 0.1 s count the time down (the last leaves it at about 0), the next moves.
    EXPECT_GE(frames, 16);
    // The range allows for rounding: fifteen subtractions of 0.1 from 1.5 may leave a tiny rest,
    // which costs one more update.
    EXPECT_LE(frames, 17);
    EXPECT_EQ(events, (std::vector<int>{1, 2}));
    EXPECT_EQ(ctrl.getVelocity(), engine::Vec2(-1, 0));
}

TEST_F(InputMoveCtrlTest, AMoveBreakForgetsTheKeysOnlyWhileMoving) {
    press(KeyCode::KEY_UP_ARROW);
    ctrl.moveBreak();  // pressed but not yet moving: nothing
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(ctrl.isPressed(InputMoveCtrl::kDir_Up));
    frame();
    // Set so that the check below can show that the break clears a running disable time too.
    ctrl.setDisableTime(0.5f);
    ctrl.moveBreak();
    EXPECT_EQ(events, (std::vector<int>{1, 2, 4}));
    EXPECT_FALSE(ctrl.isMoving());
    EXPECT_EQ(ctrl.getDisableTime(), 0.f);
    EXPECT_EQ(ctrl.get_priority(InputMoveCtrl::kDir_Up), -1);
    frame();  // the key is still physically down, but forgotten
    EXPECT_EQ(events, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(ctrl.getVelocity(), engine::Vec2::ZERO);
    // Only a new press event brings the direction back, and it opens a new move with 1.
    press(KeyCode::KEY_UP_ARROW);
    frame();
    EXPECT_EQ(events, (std::vector<int>{1, 2, 4, 1, 2}));
}

TEST_F(InputMoveCtrlTest, WithoutACallbackNothingBreaks) {
    InputMoveCtrl bare;
    EXPECT_EQ(bare.init(), 1);
    EXPECT_EQ(bare.createDebugView(nullptr), nullptr);
    bare.onKeyPressed(KeyCode::KEY_A, nullptr);
    bare.update(0.1f);
    bare.log_priority();
    bare.moveBreak();
    EXPECT_FALSE(bare.isMoving());
}

}  // namespace
