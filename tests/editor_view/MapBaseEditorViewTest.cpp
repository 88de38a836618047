// The editor view base on its own: the panel and the titles, the selection, the follow markers,
// the find dialogs and the command line, with the input box answered by the test.
#include "Editor/MapBaseEditorView.h"

#include <gtest/gtest.h>

#include <map>

#include "Common/UtilUI.h"
#include "Editor/UtilEditor.h"
#include "Stage/CStageInfoMgr.h"
#include "UI/UiTipLabel.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ui/Widgets.h"
#include "tests/editor_view/EditorTestSupport.h"

namespace editor_test {
namespace {

// The fixture gives a test a fresh RecordingView and a bare layout and holds its own reference to
// both. The layout becomes the panel only once a test calls setLayoutUi, so anything the panel
// should show at that moment has to be set up first. UtilEditor::editorConfig is shared by the
// whole program, which is why it is reset before a test as well as after it.
class ViewBase : public ::testing::Test {
protected:
    void SetUp() override {
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        layout = engine::ui::Layout::create();
        layout->retain();
        view = RecordingView::create();
        view->retain();
    }
    // The fixture gives back its own references first and clears the autorelease pool last, so
    // objects that only the pool still holds go away before the next test starts. The map is made
    // by just some of the tests, hence the null check.
    void TearDown() override {
        view->release();
        layout->release();
        for (engine::Node* n : nodes) n->release();
        if (map) map->release();
        engine::AutoreleasePool::getInstance()->clear();
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
    }
    // A plain node the test keeps.
    engine::Node* node() {
        // create() leaves the node to the autorelease pool. The extra retain is the fixture's own
        // reference, given back in TearDown through the nodes list.
        engine::Node* n = engine::Node::create();
        n->retain();
        nodes.push_back(n);
        return n;
    }
    // Calls the view's click handler directly with the widget found by tag, so no touch has to be
    // dispatched. A failed ASSERT here leaves only this helper; the calling test carries on.
    void click(int tag, MapBaseEditorView::TouchType type = MapBaseEditorView::TouchType::ENDED) {
        auto* w = dynamic_cast<engine::ui::Widget*>(view->getUiNode(tag));
        ASSERT_NE(w, nullptr) << tag;
        view->onClickUiW(w, type);
    }

    engine::ui::Layout* layout = nullptr;
    RecordingView* view = nullptr;
    Map45SpaceView* map = nullptr;
    std::vector<engine::Node*> nodes;
};

// The stage ids and the mode are set before setLayoutUi because the title is expected to show them
// as soon as the panel is built.
TEST_F(ViewBase, PanelButtonsAndTitles) {
    CStageInfoMgr stage;
    stage.m_iStageId = 3;
    stage.m_iMapId = 3;
    UtilEditor::setEditorMode(UtilEditor::kModeBuilding);
    view->setLayoutUi(layout);
    EXPECT_EQ(view->calls, std::vector<std::string>{"init_ui"});

    // The rows run from the top of the panel downwards: the first four steps are 60 apart, the
    // last two only 30.
    struct Button {
        int tag;
        const char* text;
        float y;
    } buttons[] = {{10105, "find", 680},   {10101, "copy", 620},        {10102, "copy_all", 560},
                   {10104, "paste", 500},  {10106, "find_LocRf3", 440}, {10107, "find_Loc", 410},
                   {10109, "run cmd", 380}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.text);
        auto* w = dynamic_cast<engine::ui::Widget*>(view->getUiNode(b.tag));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getParent(), layout);
        EXPECT_EQ(w->getLocalZOrder(), 10000);
        EXPECT_EQ(w->getPosition(), engine::Vec2(1240, b.y));
        EXPECT_EQ(w->getContentSize(), engine::Size(80, 20));
        EXPECT_EQ(w->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
        // The caption is the button's only child, so front() below is safe to take once this count
        // holds. Its position (40, 10) is the middle of the 80 x 20 button.
        ASSERT_EQ(w->getChildrenCount(), 1u);
        auto* text = dynamic_cast<engine::ui::Text*>(w->getChildren().front());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getString(), b.text);
        EXPECT_EQ(text->getPosition(), engine::Vec2(40, 10));
        EXPECT_EQ(text->getFontSize(), 12.f);
    }
    auto* title = dynamic_cast<UiTipLabel*>(view->getUiNode(10120));
    auto* sub = dynamic_cast<UiTipLabel*>(view->getUiNode(10121));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(title->getPosition(), engine::Vec2(10, 700));
    EXPECT_EQ(sub->getPosition(), engine::Vec2(10, 680));
    EXPECT_EQ(title->getLocalZOrder(), 10010);
    // The title is compared as a whole, so a change to the version, the mode's name or the
    // spelling of a word in the view has to be repeated here.
    EXPECT_EQ(title->getLabel()->getString(), "v0.4.9.6 building stageId:3 mpaId:3");
    EXPECT_EQ(sub->getLabel()->getString(), "");
    // Seven buttons and two titles.
    EXPECT_EQ(view->getUiNodes().size(), 9u);

    view->setEditorTitleSub("grid 2");
    EXPECT_EQ(sub->getLabel()->getString(), "grid 2");
    EXPECT_EQ(sub->getPosition(), engine::Vec2(10, 680));
    view->removeFromParent_ui(sub);
    view->setEditorTitleSub("gone");  // no strip: nothing happens
    EXPECT_EQ(view->getUiNode(10121), nullptr);
}

// A child without a tag of its own gets the next number from a counter that starts at 1000000,
// while a tag set beforehand is kept. The lookup by tag holds one node per tag, but the layout
// takes children whose tags collide.
TEST_F(ViewBase, PanelChildrenGetTagsAndTheFirstKeepsOne) {
    view->setLayoutUi(layout);
    engine::Node* a = engine::Node::create();
    engine::Node* b = engine::Node::create();
    view->addChild_ui(a, 5);
    view->addChild_ui(b, 5);
    EXPECT_EQ(a->getTag(), 1000000);
    EXPECT_EQ(b->getTag(), 1000001);
    EXPECT_EQ(view->nextTag(), 1000002);
    engine::Node* twin = engine::Node::create();
    // The tag is copied on purpose to make a collision: the twin still joins the layout, but the
    // lookup goes on returning a.
    twin->setTag(a->getTag());
    view->addChild_ui(twin, 5);
    EXPECT_EQ(view->getUiNode(a->getTag()), a) << "the first node keeps its tag";
    EXPECT_EQ(twin->getParent(), layout);
    view->removeFromParent_ui(twin);  // drops the tag's entry whichever node holds it
    EXPECT_EQ(view->getUiNode(a->getTag()), nullptr);
    // Removing the twin cleared the lookup entry for the shared tag, yet a itself was not
    // detached. From here on it can be reached through the layout but not by its tag.
    EXPECT_EQ(a->getParent(), layout);
    view->release_ui();
    EXPECT_TRUE(view->getUiNodes().empty());
    // b can still be read after release_ui because the autorelease pool holds it until TearDown.
    EXPECT_EQ(b->getParent(), nullptr);
}

// BEGAN enlarges the button to 1.1, MOVED leaves it alone, and both ENDED and CANCELED bring it
// back to 1.0.
TEST_F(ViewBase, ButtonScalesWhilePressed) {
    view->setLayoutUi(layout);
    engine::Node* b = view->getUiNode(10105);
    click(10105, MapBaseEditorView::TouchType::BEGAN);
    EXPECT_FLOAT_EQ(b->getScale(), 1.1f);
    click(10105, MapBaseEditorView::TouchType::MOVED);
    EXPECT_FLOAT_EQ(b->getScale(), 1.1f);
    click(10105, MapBaseEditorView::TouchType::ENDED);
    EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
    // A second press is needed: ENDED has already restored the scale, so CANCELED alone would be
    // checked on a button that is at 1.0 anyway.
    click(10105, MapBaseEditorView::TouchType::BEGAN);
    click(10105, MapBaseEditorView::TouchType::CANCELED);
    EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
    EXPECT_EQ(view->cmdRuns, 0);
}

// The view keeps two records: the set of selected nodes and the order in which they were added.
// Opacity shows the state, 224 for selected and 255 for not. The steps build on each other, so
// inserting or moving one changes what the later ones see.
TEST_F(ViewBase, SelectionByOpacityAndOrder) {
    engine::Node *a = node(), *b = node(), *c = node(), *d = node(), *e = node();
    // 100 differs from both 224 and 255, so the check after deselecting can tell a reset to the
    // normal value from a return to the earlier one.
    a->setOpacity(100);
    view->select(a);
    EXPECT_EQ(a->getOpacity(), 224);
    view->select(a);  // the second time changes nothing
    EXPECT_EQ(view->getSelectOrder().size(), 1u);
    EXPECT_EQ(view->getSelectOne(), a);
    view->select(nullptr);
    EXPECT_EQ(view->getSelectOne(), nullptr);
    EXPECT_EQ(a->getOpacity(), 255) << "back to the normal opacity, not the one it had";
    view->select(nullptr);  // nothing selected: nothing happens

    view->select_add({a, b, c});
    EXPECT_EQ(c->getOpacity(), 224);
    engine::Node *first = nullptr, *second = nullptr;
    // With a, b and c added in turn, the pair is the last two, the older one first.
    ASSERT_TRUE(view->getSelectTwoOrder(first, second));
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, c);
    // d was never selected; naming it in a removal has to be harmless.
    view->select_reduce({c, d});
    EXPECT_EQ(c->getOpacity(), 255);
    EXPECT_FALSE(view->isSelect(c));
    // Both are cleared so that the check on first shows that a failed call does not write to it.
    first = second = nullptr;
    EXPECT_FALSE(view->getSelectTwoOrder(first, second)) << "the order is emptied by a removal";
    EXPECT_EQ(first, nullptr);
    // Only c was taken out, so a and b are still in the selected set. Adding them again is no new
    // selection and puts nothing into the emptied order.
    view->select_add({a, b});
    EXPECT_FALSE(view->getSelectTwoOrder(first, second)) << "both still selected: not added again";
    view->select_add({d, e});
    ASSERT_TRUE(view->getSelectTwoOrder(first, second));
    EXPECT_EQ(first, d);
    EXPECT_EQ(second, e);
    // a and b stayed selected throughout, and d and e joined them.
    EXPECT_EQ(view->getSelectNodes().size(), 4u);

    // The list form replaces the whole selection. Nodes is spelled out because a bare {c} could
    // also initialise a single node pointer.
    view->select(MapBaseEditorView::Nodes{c});
    EXPECT_EQ(view->getSelectNodes().size(), 1u);
    for (engine::Node* n : {a, b, d, e}) EXPECT_EQ(n->getOpacity(), 255);
    // bindSelectNode only paints the node as selected and does not put it into the selected set.
    view->bindSelectNode(a, true);
    EXPECT_EQ(a->getOpacity(), 224);
    EXPECT_FALSE(view->isSelect(a));
    view->select_cancel_all();
    EXPECT_EQ(c->getOpacity(), 255);
    EXPECT_EQ(view->getSelectMapObj(), nullptr);
}

// The view has to hold its own references to the nodes it works on, because the map may drop a
// node while it is still selected or followed. The count makes these holds visible.
TEST_F(ViewBase, SelectedNodeOutlivesItsRemovalFromTheMap) {
    engine::Node* parent = node();
    engine::Node* n = engine::Node::create();
    parent->addChild(n);
    view->select(n);
    view->select_test(n);
    view->setLayoutUi(layout);
    view->createFollow({n});
    n->removeFromParent();  // the map lets go of it; the view still holds it
    view->update_follow(0.f);
    // The parent's reference went with removeFromParent. The calls below give back one reference
    // each: 4 to 3 by select(nullptr), to 2 by select_test(nullptr), to 1 by removeFollowAll().
    EXPECT_EQ(n->getReferenceCount(), 4u) << "the pool's, the selection's, the test selection's and the marker's";
    view->select(nullptr);
    EXPECT_EQ(n->getOpacity(), 255);
    view->select_test(nullptr);
    view->removeFollowAll();
    EXPECT_EQ(n->getReferenceCount(), 1u) << "only the autorelease pool's reference is left";
}

// Markers live in the layout while the nodes they follow are placed in the view's space. Holder
// and layout get different offsets so that a missing conversion shows up as a wrong position.
TEST_F(ViewBase, FollowMarkers) {
    view->setLayoutUi(layout);
    engine::Node* holder = node();
    holder->setPosition(engine::Vec2(50, 60));
    holder->addChild(view);
    layout->setPosition(engine::Vec2(10, 10));
    engine::Node *a = node(), *b = node();
    a->setPosition(engine::Vec2(5, 7));
    view->createFollow({a});
    view->createFollow({a, b});
    engine::Node* ma = view->getFollow(a);
    engine::Node* mb = view->getFollow(b);
    ASSERT_NE(ma, nullptr);
    ASSERT_NE(mb, nullptr);
    EXPECT_NE(ma, mb);
    EXPECT_EQ(ma->getTag(), 54545454);
    EXPECT_EQ(ma->getLocalZOrder(), 1000);
    // The markers share one tag, and the lookup by tag keeps the first. getFollow() is the way to
    // reach the marker of a particular node.
    EXPECT_EQ(view->getUiNode(54545454), ma) << "only the first marker is found by its tag";
    size_t markers = 0;
    // The comparison gives 0 or 1, so the sum counts the markers among the layout's children.
    for (engine::Node* c : layout->getChildren()) markers += c->getTag() == 54545454;
    EXPECT_EQ(markers, 2u) << "a second createFollow makes no second marker";

    view->update_follow(0.f);
    // The view sits at (50, 60), which puts a at (55, 67) in the world. Taking off the layout's
    // (10, 10) leaves (45, 57).
    EXPECT_EQ(ma->getPosition(), engine::Vec2(45, 57)) << "(5, 7) in the view's space, seen from the layout";

    engine::Node* x = engine::Node::create();
    engine::Node* y = engine::Node::create();
    // x and y carry the same tag, so attaching y replaces x instead of joining it, and the marker
    // keeps one child.
    x->setTag(7);
    y->setTag(7);
    view->attachFollowChild({a}, {x}, 7);
    view->attachFollowChild({a}, {y}, 7);
    EXPECT_EQ(ma->getChildrenCount(), 1u);
    EXPECT_EQ(ma->getChildByTag(7), y);
    // b's marker has no child with tag 7, so the call must pass over it and still hide the one
    // under a.
    view->showFollowChild({a, b}, false, 7);
    EXPECT_FALSE(y->isVisible());
    view->dettachFollowChild({a}, 7);
    EXPECT_EQ(ma->getChildrenCount(), 0u);

    view->removeFollowAll();
    EXPECT_EQ(view->getFollow(a), nullptr);
    EXPECT_EQ(view->getUiNode(54545454), nullptr);
    EXPECT_EQ(ma->getParent(), nullptr);
    // The view was made a child of holder above. It is taken out so that holder has no reference
    // to it left when TearDown releases both.
    view->removeFromParent();
}

TEST_F(ViewBase, CommandLines) {
    view->setLayoutUi(layout);
    InputAnswers input;
    // The name is the text before the '('. Arguments are split at commas, and what stands before
    // the first ':' is dropped, so "k:a:b" gives "a:b"; spaces are otherwise kept. A line without
    // a ')' gives no arguments, while in ")g(a,b" the one in front is enough and the arguments run
    // to the end of the line.
    struct Case {
        const char* typed;
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"move(1,2)", "move", {"1", "2"}},
        {"set(x:5, y:6)", "set", {"5", "6"}},
        {"f()", "f", {}},
        {"f(a,,b)", "f", {"a", "", "b"}},
        {"f(a", "f", {}},
        {"plain text", "", {}},
        {")g(a,b", ")g", {"a", "b"}},
        {"h( x ,k:a:b)", "h", {" x ", "a:b"}},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Taken before the click, which replaces the stored line with the new one.
        const std::string before = view->getCmdText();
        // The answer has to be queued before the click, because the box is answered and onCmdRun
        // has run by the time click returns.
        input.answers.push_back(c.typed);
        click(10109);
        ASSERT_EQ(view->cmdRuns, ++runs) << "onCmdRun runs for every line that was not cancelled";
        EXPECT_EQ(view->cmdName, c.name);
        EXPECT_EQ(view->cmdArguments, c.arguments);
        EXPECT_EQ(view->getCmdText(), c.typed);
        EXPECT_EQ(input.requests.back().text, before) << "the last line is proposed";
        EXPECT_EQ(input.requests.back().title, "info");
        EXPECT_EQ(input.requests.back().placeholder, "");
    }
    // This answer stands for a cancelled box: nothing runs, and the last accepted line stays as
    // the next proposal.
    input.answers.push_back("$RET_CANCEL");
    click(10109);
    EXPECT_EQ(view->cmdRuns, runs);
    EXPECT_EQ(view->getCmdText(), "h( x ,k:a:b)");
}

TEST_F(ViewBase, FindDialogsProposeTheCentre) {
    map = makeMap(480, 480);
    view->setLayoutUi(layout);
    view->setMapView(map);
    InputAnswers input;
    click(10107);
    ASSERT_EQ(input.requests.size(), 1u);
    // Half of the 480 cells on each axis.
    EXPECT_EQ(input.requests[0].text, "[240,240]");
    EXPECT_EQ(input.requests[0].title, "info");
    EXPECT_EQ(input.requests[0].placeholder, "placeholder");
    click(10106);
    ASSERT_EQ(input.requests.size(), 2u);
    EXPECT_EQ(input.requests[1].text, "[0.50,0.50,0.00]");
    // Without a scene there is nothing to centre; the answers are still read without harm.
    input.answers = {"[x,3]", "$RET_CANCEL", "[1.5]"};
    // The three answers cover a number that cannot be read, a cancelled box and a list that ends
    // after one of three numbers. Only the number of requests is checked, 2 + 3.
    view->find_loc();
    view->find_loc();
    view->find_locRf3();
    EXPECT_EQ(input.requests.size(), 5u);
    // The cell is read as far as it goes, each number held to the cell's range.
    const std::pair<const char*, Loc> cells[] = {
        {"[3,-4]", Loc(3, -4)},
        {"[x,3]", Loc(0, 0)},
        {"[5,a]", Loc(5, 0)},
        {"[5 ,6]", Loc(5, 0)},
        {"3,4", Loc(0, 0)},
        {"", Loc(0, 0)},
        {"[99999999999,-2]", Loc(32767, -2)},
        {"[1,-4294967296]", Loc(1, -32768)},
        {"[70000,1]", Loc(32767, 1)},
    };
    // Reading stops at the first character that does not fit, and what was not reached stays 0: in
    // "[5 ,6]" the space ends it after the 5. Numbers that are too large are held at the limit and
    // not wrapped; cut to 16 bits, 70000 would have become 4464.
    for (const auto& [text, cell] : cells) EXPECT_EQ(MapBaseEditorView::readFindLoc(text), cell) << text;
}

// RecordingView notes the hooks as they are called. onInitMapObj is expected only after
// setMapView, when there is a map to fill.
TEST_F(ViewBase, SetUpCallsTheHooksInOrder) {
    map = makeMap(8, 8);
    view->init_config();
    view->setLayoutUi(layout);
    view->setMapView(map);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"init_config", "init_ui", "onInitMapObj"}));
    EXPECT_EQ(view->getLayoutUi(), layout);
    EXPECT_EQ(view->getMapView(), map);
    // The pixel toucher is bound to the map's draw layer.
    view->getPosRectToucher().touch_began(PosW(3, 4));
    // touch_began makes the draw view visible, so its visibility proves that setMapView handed the
    // map to the toucher.
    EXPECT_TRUE(map->getLayer(Map45SpaceView::kLayer_DebugDraw)->getChildren().front()->isVisible());
}

// An accepted name is appended to the writable path, and a refused one gives an empty string.
// Absolute names and a ".." standing as a whole path part are refused with either kind of slash,
// while the dots inside "a..b" are just part of a name.
TEST(EditorFiles, WritableNamesStayBelowTheWritablePath) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // FileUtils is one instance for the whole program, so the old path is kept and put back at the
    // end.
    const std::string old = files->getWritablePath();
    files->setWritablePath("/tmp/editor_out");
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"grids.bin", "/tmp/editor_out/grids.bin"},
        {"game_field/config/mapPoint.slk", "/tmp/editor_out/game_field/config/mapPoint.slk"},
        {"a..b/c.txt", "/tmp/editor_out/a..b/c.txt"},
        {"", ""},
        {"/etc/passwd", ""},
        {"\\share\\x", ""},
        {"../x", ""},
        {"a/../../x", ""},
        {"a\\..\\x", ""},
        {"..", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MapBaseEditorView::writablePathOf(c.name), c.want) << c.name;
    // The length is given explicitly; without it the string would end at the zero byte and be the
    // acceptable name "a".
    EXPECT_EQ(MapBaseEditorView::writablePathOf(std::string("a\0b", 3)), "");
    files->setWritablePath(old);
}

}  // namespace
}  // namespace editor_test

namespace editor_test {
namespace {

// With no hooks set, a read reports failure and leaves the map as it was, and text put on the
// clipboard is lost. With hooks set, the calls go through to them, and taking the hooks out
// restores the defaults.
TEST(EditorHooks, DefaultsAreTheShippedBehaviour) {
    std::map<std::string, std::string> keys{{"kept", "1"}};
    EXPECT_FALSE(UtilUI::readDebugFileMap("editor/editor.txt", keys));
    EXPECT_EQ(keys.size(), 1u);
    UtilUI::putStringToClipboard("lost");
    EXPECT_EQ(UtilUI::getStringFromClipboard(), "");

    std::string board;
    // The getter adds "!" so that "[1,2]!" proves that both halves were used and that the text was
    // not simply kept by UtilUI.
    UtilUI::setClipboard({[&](const std::string& t) { board = t; }, [&] { return board + "!"; }});
    UtilUI::setDebugFileReader([](const std::string& path, std::map<std::string, std::string>& v) {
        v["path"] = path;
        return true;
    });
    UtilUI::putStringToClipboard("[1,2]");
    EXPECT_EQ(UtilUI::getStringFromClipboard(), "[1,2]!");
    EXPECT_TRUE(UtilUI::readDebugFileMap("editor/editor.txt", keys));
    EXPECT_EQ(keys["path"], "editor/editor.txt");

    // The installed functions refer to the local variable board, so they have to be replaced
    // before the test returns.
    UtilUI::Clipboard old = UtilUI::setClipboard({});
    EXPECT_TRUE(old.put && old.get) << "the previous clipboard is handed back";
    UtilUI::setDebugFileReader(nullptr);
    EXPECT_EQ(UtilUI::getStringFromClipboard(), "");
    EXPECT_FALSE(UtilUI::readDebugFileMap("editor/editor.txt", keys));
}

}  // namespace
}  // namespace editor_test
