/*
 * Draws one frame of a clipping gradient panel that holds a text and a picture, then reads back
 * the commands the renderer queued. It checks the corner colours and position of the gradient, the
 * clip rectangle its children get, and that no clip is left over once the frame is done.
 */
#include "UiFixture.h"
#include "engine/Renderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/Widgets.h"

using namespace engine;
using namespace engine::ui;

namespace {
class DrawTest : public UiTest {
protected:
    void TearDown() override {
        // Google Test runs TearDown after a failed ASSERT too, so the renderer singleton does not
        // outlive the test that attached it.
        Renderer::destroyInstance();
        UiTest::TearDown();
    }
};
}  // namespace

TEST_F(DrawTest, PanelsLabelsAndPicturesQueueTheirPictures) {
    Renderer* r = Renderer::getInstance();
    r->attach(Director::getInstance());
    Layout* panel = Layout::create();
    panel->setContentSize(Size(200, 100));
    panel->setPosition(50, 50);
    panel->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    panel->setBackGroundColor(Color3B(255, 0, 0), Color3B(0, 0, 255));
    panel->setBackGroundColorOpacity(128);
    panel->setClippingEnabled(true);
    Text* t = Text::create("Hi 42", "", 20);
    t->setPosition(100, 50);
    panel->addChild(t);
    ImageView* img = ImageView::create("game_field/ui/sample/check_bg.png");
    img->setPosition(190, 50);  // sticks out on the right
    panel->addChild(img);
    scene->addChild(panel);
    frame();

    const RenderCommand *bg = nullptr, *text = nullptr, *pic = nullptr;
    // The panel's background is queued under the panel itself, but a text and an image draw
    // through inner renderer nodes, so those are the nodes to look for.
    for (const RenderCommand& c : r->getFrameCommands()) {
        if (c.node == panel) bg = &c;
        if (c.node == t->getLabelRenderer()) text = &c;
        if (c.node == img->getRenderer()) pic = &c;
    }
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(pic, nullptr);
    // The gradient runs from the top (start) down to the bottom (end), at the panel's opacity.
    ASSERT_EQ(bg->vertices.size(), 4u);
    EXPECT_EQ(bg->vertices[0].colors, Color4B(0, 0, 255, 128));  // bottom left
    EXPECT_EQ(bg->vertices[2].colors, Color4B(255, 0, 0, 128));  // top left
    // Vertex 3 is the top right corner: 50 + 200 across and 50 + 100 up.
    EXPECT_EQ(bg->vertices[3].vertices, Vec2(250, 150));
    // Everything inside the clipping panel is clipped to it.
    EXPECT_TRUE(pic->clipped);
    EXPECT_EQ(pic->clipRect, Rect(50, 50, 200, 100));
    EXPECT_TRUE(text->clipped);
    EXPECT_FALSE(r->isClipping()) << "the clip is popped after the panel";
}
