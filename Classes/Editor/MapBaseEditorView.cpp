/*
 * Keeps the shared state of an editor view: panel widgets found by tag, the selected map nodes,
 * and markers on the UI layout that track map nodes. Touches on panel buttons arrive in
 * onClickUiW, which opens the dialogs; their answers are parsed here and passed to the scene or to
 * the derived view's onCmdRun. Selection, test and follow containers each own one reference per
 * node, taken with hold and returned with letGo, while uiNodes holds plain pointers. The layout
 * must be set before anything is added to the panel, because addChild_ui does nothing without it.
 */
#include "Editor/MapBaseEditorView.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Common/UtilStr.h"
#include "Common/UtilUI.h"
#include "Editor/UtilEditor.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapObjBase.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/ScenePlayStage.h"
#include "UI/UiTipLabel.h"
#include "engine/FileUtils.h"
#include "engine/ui/Widgets.h"

using engine::Node;
using engine::Vec2;

namespace {

struct PanelButton {
    int tag;
    const char* text;
    Vec2 position;
};

// The base class acts only on the two find_Loc buttons and "run cmd"; the touches of the others
// are left to derived views.
const PanelButton kButtons[] = {
    {MapBaseEditorView::kTagFind, "find", {1240.f, 680.f}},
    {MapBaseEditorView::kTagCopy, "copy", {1240.f, 620.f}},
    {MapBaseEditorView::kTagCopyAll, "copy_all", {1240.f, 560.f}},
    {MapBaseEditorView::kTagPaste, "paste", {1240.f, 500.f}},
    {MapBaseEditorView::kTagFindLocRf3, "find_LocRf3", {1240.f, 440.f}},
    {MapBaseEditorView::kTagFindLoc, "find_Loc", {1240.f, 410.f}},
    {MapBaseEditorView::kTagRunCmd, "run cmd", {1240.f, 380.f}},
};

bool isCancel(const std::string& answer) { return answer == UtilUI::UTILUI_EDITBOX_RET_CANCEL; }

}  // namespace

// Only the first byte is set, which makes the buffer an empty string; clearing the whole of it
// would write 10 MiB for each view created.
MapBaseEditorView::MapBaseEditorView() { textBigBuf[0] = '\0'; }

MapBaseEditorView::~MapBaseEditorView() {
    // Gives back the references only: opacities are not restored, and the markers are not taken
    // off the layout.
    for (Node* n : selectNodes) n->release();
    for (Node* n : selectTestNodes) n->release();
    for (auto& [node, marker] : followNodes) {
        node->release();
        marker->release();
    }
}

void MapBaseEditorView::hold(Node* node) { node->retain(); }
void MapBaseEditorView::letGo(Node* node) { node->release(); }

// ---- set-up -------------------------------------------------------------------------------------

void MapBaseEditorView::setLayoutUi(engine::ui::Widget* layout) {
    layoutUi = layout;
    // Runs after layoutUi is stored, since the widgets made by init_ui are added through it.
    init_ui();
}

void MapBaseEditorView::setMapView(Map45SpaceView* view) {
    mapView = view;
    // The toucher is bound before the hook, so a derived view can already use it in onInitMapObj.
    posRectToucher.init(view);
    onInitMapObj();
}

// ---- panel --------------------------------------------------------------------------------------

void MapBaseEditorView::init_ui() {
    for (const PanelButton& b : kButtons) {
        engine::ui::Widget* button = createLabelButton(b.text);
        // The tag must be set before addChild_ui, which files the node under the tag it has then
        // and would give an untagged one a free number.
        button->setTag(b.tag);
        addChild_ui(button, kZButton);
        button->setPosition(b.position);
    }
    titleLabel = UiTipLabel::create();
    titleLabel->setTag(kTagTitle);
    addChild_ui(titleLabel, kZTitle);
    titleLabel->setPosition(Vec2(10.f, 700.f));
    titleSubLabel = UiTipLabel::create();
    titleSubLabel->setTag(kTagTitleSub);
    addChild_ui(titleSubLabel, kZTitle);
    titleSubLabel->setPosition(Vec2(10.f, 680.f));
    titleSubLabel->setText("");
    // Comes last because setEditorTitle finds its label through uiNodes.
    setEditorTitle(UtilEditor::getModeName());
}

engine::ui::Widget* MapBaseEditorView::createButton() {
    engine::ui::Layout* frame = engine::ui::Layout::create();
    frame->setAnchorPoint(Vec2(0.5f, 0.5f));
    frame->setContentSize(engine::Size(80.f, 20.f));
    frame->setPosition(Vec2(0.f, 0.f));
    frame->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
    frame->setBackGroundColor(engine::Color3B(255, 255, 255));
    frame->setBackGroundColorOpacity(128);
    frame->setTouchEnabled(true);
    frame->setSwallowTouches(true);
    frame->addTouchEventListener(
        [this](engine::Ref* sender, TouchType type) { onClickUiW(dynamic_cast<engine::ui::Widget*>(sender), type); });
    return frame;
}

engine::ui::Widget* MapBaseEditorView::createLabelButton(const std::string& text) {
    engine::ui::Widget* frame = createButton();
    engine::ui::Text* label = engine::ui::Text::create(text, "", 12.f);
    const engine::Size& size = frame->getContentSize();
    label->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
    label->setTextColor(engine::Color4B(0, 0, 0, 255));
    frame->addChild(label);
    return frame;
}

// Files the node in uiNodes for lookup by tag. Nodes without a tag are numbered from 1000000
// upwards. A later node with a tag already filed is still added to the layout, but getUiNode and
// release_ui do not reach it; follow markers, which share one tag, are such a case.
void MapBaseEditorView::addChild_ui(Node* node, int zOrder) {
    if (!node || !layoutUi) return;
    if (node->getTag() == Node::INVALID_TAG) node->setTag(nextUiTag++);
    layoutUi->addChild(node, zOrder);
    uiNodes.emplace(node->getTag(), node);  // the first node of a tag keeps it
}

void MapBaseEditorView::removeFromParent_ui(Node* node) {
    if (!node) return;
    // Done first, because the removal may destroy the node and its tag could then no longer be
    // read.
    uiNodes.erase(node->getTag());
    node->removeFromParent();
}

void MapBaseEditorView::release_ui() {
    for (auto& [tag, node] : uiNodes) node->removeFromParent();
    uiNodes.clear();
    titleLabel = titleSubLabel = nullptr;
}

Node* MapBaseEditorView::getUiNode(int tag) const {
    auto it = uiNodes.find(tag);
    return it == uiNodes.end() ? nullptr : it->second;
}

// Does nothing once release_ui has emptied uiNodes. Without a stage manager the strip shows stage
// -1 and map 0. snprintf cuts the text to the 254 characters that fit in textBuf.
void MapBaseEditorView::setEditorTitle(const std::string& name) {
    auto* label = dynamic_cast<UiTipLabel*>(getUiNode(kTagTitle));
    if (!label) return;
    const CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    const int stageId = stage ? stage->GetCurStageId() : -1;
    const int mapId = stage ? stage->m_iMapId : 0;
    std::snprintf(textBuf, sizeof textBuf, "%s %s stageId:%d mpaId:%d", kVersion, name.c_str(), stageId, mapId);
    label->bindInfo(textBuf, label->getPosition());
}

void MapBaseEditorView::setEditorTitleSub(const std::string& text) {
    auto* label = dynamic_cast<UiTipLabel*>(getUiNode(kTagTitleSub));
    if (label) label->bindInfo(text, label->getPosition());
}

void MapBaseEditorView::onClickUiW(engine::ui::Widget* widget, TouchType type) {
    if (!widget) return;
    if (type == TouchType::BEGAN) {
        widget->setScale(1.1f);
        return;
    }
    // A cancelled touch only gets its scale back; a command runs at ENDED alone.
    if (type != TouchType::ENDED && type != TouchType::CANCELED) return;
    widget->setScale(1.0f);
    if (type != TouchType::ENDED) return;
    switch (widget->getTag()) {
        case kTagRunCmd: {
            std::string name;
            std::vector<std::string> arguments;
            if (run_cmd(name, arguments)) onCmdRun(name, arguments);
            break;
        }
        case kTagFindLoc: find_loc(); break;
        case kTagFindLocRf3: find_locRf3(); break;
        default: break;
    }
}

// ---- selection ----------------------------------------------------------------------------------

void MapBaseEditorView::deselectAll() {
    for (Node* n : selectNodes) {
        // The opacity is restored before letGo, which may free a node that has left the map.
        n->setOpacity(uint8_t(normalOpacity));
        letGo(n);
    }
    selectNodes.clear();
    selectOrder.clear();
    selectList.clear();
}

// The set rejects duplicates, so a node is held once and stands once in selectList however often
// it is passed. The three containers must change together: the set answers membership, the two
// vectors keep the order.
void MapBaseEditorView::select_add(const Nodes& nodes) {
    for (Node* n : nodes) {
        if (!n || !selectNodes.insert(n).second) continue;
        hold(n);
        selectOrder.push_back(n);
        selectList.push_back(n);
        n->setOpacity(uint8_t(selectOpacity));
    }
}

// The argument must not be the list returned by getSelection or getSelectOrder: deselectAll
// empties both before the nodes are read. Pass a copy instead.
void MapBaseEditorView::select(const Nodes& nodes) {
    deselectAll();
    select_add(nodes);
}

void MapBaseEditorView::select(Node* node) {
    if (node == getSelectOne()) return;  // also a null node with nothing selected
    deselectAll();
    if (node) select_add({node});
}

void MapBaseEditorView::select_cancel_all() { deselectAll(); }

void MapBaseEditorView::select_reduce(const Nodes& nodes) {
    for (Node* n : nodes) {
        auto it = selectNodes.find(n);
        if (it == selectNodes.end()) continue;
        selectNodes.erase(it);
        // The whole order is dropped, not just this node. After adding A, B, C and reducing B,
        // selectList holds A, C, while getSelectTwoOrder fails until two more nodes are added.
        selectOrder.clear();
        selectList.erase(std::find(selectList.begin(), selectList.end(), n));
        n->setOpacity(uint8_t(normalOpacity));
        letGo(n);
    }
}

// With several nodes selected, the result follows the set's iteration order, not the order of
// selection.
Node* MapBaseEditorView::getSelectOne() const { return selectNodes.empty() ? nullptr : *selectNodes.begin(); }

bool MapBaseEditorView::getSelectTwoOrder(Node*& first, Node*& second) const {
    if (selectOrder.size() < 2) return false;
    first = selectOrder[selectOrder.size() - 2];
    second = selectOrder.back();
    return true;
}

void MapBaseEditorView::bindSelectNode(Node* node, bool selected) {
    if (node) node->setOpacity(uint8_t(selected ? selectOpacity : normalOpacity));
}

MapObjBase* MapBaseEditorView::getSelectMapObj() const { return dynamic_cast<MapObjBase*>(getSelectOne()); }

// Keeps at most one node, replacing the former one. Unlike the selection it leaves the opacity
// alone.
void MapBaseEditorView::select_test(Node* node) {
    for (Node* n : selectTestNodes) letGo(n);
    selectTestNodes.clear();
    if (!node) return;
    selectTestNodes.insert(node);
    hold(node);
}

MapObjArmature* MapBaseEditorView::getSelectOne_test() const {
    return selectTestNodes.empty() ? nullptr : dynamic_cast<MapObjArmature*>(*selectTestNodes.begin());
}

// ---- follow markers -----------------------------------------------------------------------------

void MapBaseEditorView::createFollow(const Nodes& nodes) {
    // Gives each node one marker and skips nodes that have one. Both are held, so the pair stays
    // valid even if the node leaves the map or the marker leaves the layout. A new marker is not
    // placed until update_follow runs.
    if (!layoutUi) return;
    for (Node* n : nodes) {
        if (!n || followNodes.count(n)) continue;
        Node* marker = Node::create();
        marker->setTag(kTagFollow);
        addChild_ui(marker, kZFollow);
        hold(n);
        hold(marker);
        followNodes.emplace(n, marker);
    }
}

void MapBaseEditorView::update_follow(float dt) {
    if (!layoutUi) return;
    // The node's position is read as a point in this view's own space, taken to world space and
    // from there into the layout's space.
    for (auto& [node, marker] : followNodes)
        marker->setPosition(layoutUi->convertToNodeSpace(convertToWorldSpace(node->getPosition())));
}

Node* MapBaseEditorView::getFollow(Node* node) const {
    auto it = followNodes.find(node);
    return it == followNodes.end() ? nullptr : it->second;
}

// Pairs nodes and children by index and ignores the surplus of the longer list. The tag is not
// written to the child: it must carry it already, or showFollowChild and dettachFollowChild will
// not find it. A former child with that tag is removed first, so a marker does not collect
// several.
void MapBaseEditorView::attachFollowChild(const Nodes& nodes, const Nodes& children, int tag) {
    for (size_t i = 0; i < nodes.size() && i < children.size(); ++i) {
        Node* marker = getFollow(nodes[i]);
        if (!marker || !children[i]) continue;
        if (Node* old = marker->getChildByTag(tag)) old->removeFromParent();
        marker->addChild(children[i]);
    }
}

void MapBaseEditorView::dettachFollowChild(const Nodes& nodes, int tag) {
    for (Node* n : nodes)
        if (Node* marker = getFollow(n))
            if (Node* child = marker->getChildByTag(tag)) child->removeFromParent();
}

void MapBaseEditorView::showFollowChild(const Nodes& nodes, bool visible, int tag) {
    for (Node* n : nodes)
        if (Node* marker = getFollow(n))
            if (Node* child = marker->getChildByTag(tag)) child->setVisible(visible);
}

void MapBaseEditorView::removeFollowAll() {
    for (auto& [node, marker] : followNodes) {
        // Markers share one tag, so the entry under it may belong to another node; it is erased
        // only if it points to this marker.
        auto it = uiNodes.find(marker->getTag());
        if (it != uiNodes.end() && it->second == marker) uiNodes.erase(it);
        marker->removeFromParent();
        letGo(marker);
        letGo(node);
    }
    followNodes.clear();
}

// ---- dialogs ------------------------------------------------------------------------------------

void MapBaseEditorView::find_loc() {
    if (!mapView) return;
    // Integer halves give the proposed cell: a grid 61 wide proposes 30.
    const int w = int(mapView->getGridW()) / 2;
    const int h = int(mapView->getGridH()) / 2;
    const std::string answer = UtilUI::showInputEditBox(UtilStr::ints_to_str_brackets({w, h}), "info", "placeholder");
    if (isCancel(answer)) return;
    focus_to_loc(readFindLoc(answer));
}

Loc MapBaseEditorView::readFindLoc(const std::string& answer) {
    // "[%d,%d]" without its overflow: strtoll saturates, the clamp keeps the cell's range.
    int16_t xy[2] = {0, 0};
    // "[12,7]" gives (12,7) and "[40000,5]" gives (32767,5). "[3]" stops at the bracket and gives
    // (3,0); an answer without the leading '[' gives (0,0).
    const char* p = answer.c_str();
    if (*p++ == '[') {
        for (int i = 0; i < 2; ++i) {
            char* end = nullptr;
            const long long v = std::strtoll(p, &end, 10);
            if (end == p) break;
            xy[i] = int16_t(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
            if (*end != ',') break;
            p = end + 1;
        }
    }
    return Loc(xy[0], xy[1]);
}

void MapBaseEditorView::find_locRf3() {
    LocRf3 p(0.5f, 0.5f, 0.f);
    const std::string answer = UtilUI::showInputEditBox(UtilStr::vec3_to_str_brackets(p), "info", "placeholder");
    if (isCancel(answer)) return;
    UtilStr::str_brackets_to_vec3(answer, p);
    focus_to_locRf3(p);
}

// Splits a line such as "name(id:5,7)" at the first '(' and the last ')'. Without a '(' both
// outputs stay as passed in and the result is still true, so onCmdRun has to accept an empty name.
// Without a ')' the name is set but no arguments are. The line is kept in cmdText as the next
// proposal unless the dialog is cancelled.
bool MapBaseEditorView::run_cmd(std::string& name, std::vector<std::string>& arguments) {
    const std::string answer = UtilUI::showInputEditBox(cmdText, "info", "");
    if (isCancel(answer)) return false;
    cmdText = answer;
    const size_t open = answer.find('(');
    if (open != std::string::npos) {
        name = answer.substr(0, open);
        const size_t close = answer.rfind(')');
        if (close != std::string::npos) {
            // A last ')' standing before the '(' does not close it; everything behind the '(' is
            // then taken.
            const size_t end = close > open ? close : answer.size();
            strSplit(answer.substr(open + 1, end - open - 1), ",", arguments);
        }
    }
    for (std::string& a : arguments) {
        const size_t colon = a.find(':');
        // Drops a label up to the first colon: "id:5" becomes "5", and "a:b:c" becomes "b:c".
        if (colon != std::string::npos) a = a.substr(colon + 1);
    }
    return true;
}

// ---- files --------------------------------------------------------------------------------------

std::string MapBaseEditorView::writablePathOf(const std::string& name) {
    // A NUL inside the name is refused, since a C file call would end the path there and open a
    // different name from the one checked.
    if (name.empty() || name.find('\0') != std::string::npos) return std::string();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files->isAbsolutePath(name) || name[0] == '/' || name[0] == '\\') return std::string();
    size_t from = 0;
    for (;;) {
        const size_t sep = name.find_first_of("/\\", from);
        const std::string piece = name.substr(from, sep == std::string::npos ? std::string::npos : sep - from);
        // Only a whole piece equal to ".." is refused, with both slashes counting as separators:
        // "maps/../x" gives "", while "a..b" passes.
        if (piece == "..") return std::string();
        if (sep == std::string::npos) break;
        from = sep + 1;
    }
    return files->getWritablePath() + name;
}

void MapBaseEditorView::focus_to_loc(const Loc& cell) {
    if (scene) scene->focusToLoc(cell);
}

void MapBaseEditorView::focus_to_locRf3(const LocRf3& position) {
    if (scene) scene->focusToLocRf3(position);
}
