/*
 * Lets a user edit links of map points on screen. Mouse and key events change a selection and the
 * points it leads to, and each frame draws the element table anew. A right-button press records a
 * starting state, mouse moves work from it, and a release in selection mode turns the band into a
 * new selection. Selection records hold a link id and point indexes, which go through findLink and
 * pointAt before a point is changed. Edits mark their link dirty; the export gathers the marked
 * elements into one macro and clears the marks once it is on the clipboard.
 */
#include "Editor/MapLinkEditorView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Common/UtilNode.h"
#include "Common/UtilStr.h"
#include "Common/UtilUI.h"
#include "Editor/MapPointMgr.h"
#include "Editor/ProcessorPointIdCleanUp.h"
#include "Editor/UtilEditor.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "UI/UiTextCheckBox.h"
#include "UI/UiTipLabel.h"
#include "engine/DrawNode.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

using engine::Node;
using engine::Vec2;

// Each line ends in CR LF; all but the line that makes the dictionary carry two tabs and two
// blanks before it.
const std::string MapLinkEditorView::VBA_MACRO =
    "Sub test1()\t\t  \r\n"
    "    Dim arr_ids(), arr_pos() As Variant\t\t  \r\n"
    "    Dim dict As Object\t\t  \r\n"
    "    Dim i, r, c, id, rowCount\t\t  \r\n"
    "    arr_ids() = Array(%s)\t\t  \r\n"
    "    arr_pos() = Array(%s)\t\t  \r\n"
    "    Set dict = CreateObject(\"Scripting.Dictionary\")\r\n"
    "    For i = 0 To UBound(arr_ids)\t\t  \r\n"
    "        dict(CDbl(arr_ids(i))) = i\t\t  \r\n"
    "    Next i\t\t  \r\n"
    "    rowCount = Sheet1.UsedRange.Rows.Count\t\t  \r\n"
    "    c = %d\t\t  \r\n"
    "    For r = 1 To rowCount\t\t  \r\n"
    "        id = Val(Sheet1.Cells(r, %d).Value)\t\t  \r\n"
    "        If dict.Exists(id) Then\t\t  \r\n"
    "            Sheet1.Cells(r, c).Value = arr_pos(dict(id))\t\t  \r\n"
    "            Sheet1.Cells(r, c).Interior.ColorIndex = 6\t\t  \r\n"
    "        End If\t\t  \r\n"
    "    Next r\t\t  \r\n"
    "    Set dict = Nothing\t\t  \r\n"
    "    MsgBox \"links written: \" & (UBound(arr_ids) + 1)\t\t  \r\n"
    "End Sub\t\t  \r\n";

namespace {

// Raised in the constructor and lowered in the destructor, so liveCount() tells how many views
// exist. It is a plain int and relies on views being made and deleted on one thread.
int g_live = 0;

// Keys whose release puts the view back into selection mode. The list has to match the keys that
// set editMode in onKeyPressed: a key added there but not here would leave its mode switched on
// after the key is let go.
bool isModeKey(engine::KeyCode key) {
    using K = engine::KeyCode;
    switch (key) {
        case K::KEY_LEFT_ARROW:
        case K::KEY_RIGHT_ARROW:
        case K::KEY_UP_ARROW:
        case K::KEY_DOWN_ARROW:
        case K::KEY_KP_PLUS:
        case K::KEY_KP_MINUS:
        case K::KEY_A:
        case K::KEY_D:
        case K::KEY_X:
        case K::KEY_Z: return true;
        default: return false;
    }
}

}  // namespace

// ---- the band ----------------------------------------------------------------------------------

void MapLinkEditorView::SelectionRect::onTouchMove(const Vec2& worldPoint) {
    // The moving corner must be in the same space as start, which onMouseDown converts in the same
    // way; with no node both stay in world space.
    const Vec2 p = node ? node->convertToNodeSpace(worldPoint) : worldPoint;
    const Vec2 d = p - start;
    // The corners run around the band, as drawPolygon needs, and 0 and 2 are opposite each other,
    // which the hit test in findMultipleSelectionRect relies on. From start (10,20) to p (40,5), d
    // is (30,-15) and the corners are (10,20), (40,20), (40,5), (10,5).
    corners[0] = start;
    corners[1] = start + Vec2(d.x, 0);
    corners[2] = p;
    corners[3] = start + Vec2(0, d.y);
}

// ---- set-up ------------------------------------------------------------------------------------

MapLinkEditorView* MapLinkEditorView::create() {
    auto* v = new MapLinkEditorView();
    if (!v->init()) {
        // The view has not been given to autorelease yet, so a failed init has to delete it here.
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

MapLinkEditorView::MapLinkEditorView() { ++g_live; }

MapLinkEditorView::~MapLinkEditorView() {
    // Selection records and links hold raw pointers to points that createdPoints owns, so the
    // holders go first and the points last.
    cleanSelectDatas();
    elements.clear();
    createdPoints.clear();
    --g_live;
}

int MapLinkEditorView::liveCount() { return g_live; }

void MapLinkEditorView::onEnter() {
    MapBaseEditorView::onEnter();
    // Band corners are kept in the map view's space, the same space posOf returns, so the two can
    // be compared directly.
    selectionRect.node = mapView;
}

bool MapLinkEditorView::init_config() {
    MapBaseEditorView::init_config();
    init_data();
    scheduleUpdate();
    return true;
}

void MapLinkEditorView::init_data() {
    // In other modes the table starts empty and is filled by addMapLink alone.
    if (UtilEditor::editorConfig.mode != UtilEditor::kModePoint) return;
    MapPointMgr* points = MapPointMgr::getInstance();
    // Ids may have gaps: a null slot is skipped, and the loop ends at the highest id or the slot
    // count, whichever comes first. The last point found becomes the current one, so with points
    // at 1, 2 and 5 currentId ends as 5; with no points it is left alone.
    for (int32_t id = 0; id <= points->getMaxId() && id < points->getSlotCount(); ++id) {
        const LocRf3* point = points->getPoint(id);
        if (!point) continue;
        auto element = std::make_unique<DrawElementMapPoint>();
        element->id = id;
        element->point = point;
        elements[id] = std::move(element);
        currentId = id;
    }
}

void MapLinkEditorView::init_ui() {
    MapBaseEditorView::init_ui();
    // A non-null drawNode also tells addMapLink that the panel is built, so that later links get
    // their anchor and label at once. It is therefore set before the loop below serves the
    // elements added earlier.
    drawNode = engine::DrawNode::create(2);
    addChild(drawNode);
    tipLabel = UiTipLabel::create();
    tipLabel->setTag(kTagTip);
    addChild_ui(tipLabel, kZTip);
    engine::ui::Widget* idButton = createLabelButton("Id?");
    idButton->setTag(kTagId);
    idButton->setPosition(Vec2(1140, 680));
    addChild_ui(idButton, kZButton);
    selectionModeBox = UiTextCheckBox::create();
    selectionModeBox->setTag(kTagSelectionMode);
    selectionModeBox->setPosition(Vec2(980, 670));
    selectionModeBox->setText("selection mode");
    const std::string texts[2] = {"One Link", "Multiple Links"};
    selectionModeBox->setStateText(texts, true);
    // Starts unchecked to agree with multipleLinks, which starts false.
    selectionModeBox->setIsChecked(false, true);
    selectionModeBox->setCheckBoxEventCallback(
        [this](UiTextCheckBox* box, UiTextCheckBox::eCheckBoxEventType e) { onCheckBoxEventCallback(box, e); });
    addChild_ui(selectionModeBox, 0);
    for (auto& [id, element] : elements) attachElementUi(element.get());
}

void MapLinkEditorView::attachElementUi(DrawElement* element) {
    // The anchor doubles as the mark that an element has been served, so a second call for it does
    // nothing.
    if (!element || element->anchor) return;
    element->anchor = Node::create();
    addChild(element->anchor);
    // Without the UI layer the element still gets its anchor, which the drawing code moves, but no
    // id label.
    if (!layoutUi) return;
    UiTipLabel* label = UiTipLabel::create();
    label->setText(std::to_string(element->id));
    label->setTag(kTagIdLabel);
    createFollow({element->anchor});
    attachFollowChild({element->anchor}, {label}, kTagIdLabel);
}

void MapLinkEditorView::onCheckBoxEventCallback(UiTextCheckBox* box, int) {
    // The setting is read when a band is released, so a selection already made stays as it is
    // until the next one.
    if (box && box->getTag() == kTagSelectionMode) multipleLinks = box->getIsChecked();
}

bool MapLinkEditorView::addMapLink(int32_t id, const LocRf3& basePoint, const std::vector<LocRf3>& points) {
    if (elements.count(id)) {
        engine::log("link editor: a link %d is in the table already; the new one is not added", int(id));
        return false;
    }
    auto link = std::make_unique<DrawElementMapLink>();
    link->id = id;
    // Points are allocated one by one because links keep raw pointers to them: when the vector
    // grows, only the owning pointers move and the points keep their addresses. The base point
    // gets a copy of its own, so a link made with three points adds four entries.
    createdPoints.push_back(std::make_unique<LocRf3>(basePoint));
    link->basePoint = createdPoints.back().get();
    for (const LocRf3& p : points) {
        createdPoints.push_back(std::make_unique<LocRf3>(p));
        link->points.push_back(createdPoints.back().get());
    }
    // Taken before the move on the next line, which leaves link empty. The new link is not marked
    // dirty, so it is not exported until something changes it.
    DrawElementMapLink* made = link.get();
    elements[id] = std::move(link);
    // Elements added after the panel get their anchor and label now; before it, init_ui does.
    if (drawNode) attachElementUi(made);
    return true;
}

// ---- lookups -----------------------------------------------------------------------------------

MapLinkEditorView::DrawElementMapLink* MapLinkEditorView::findLink(int32_t id) const {
    auto it = elements.find(id);
    // Map points share the table with links, so the kind is checked before the cast. A point's id
    // gives null, just like an unknown id.
    if (it == elements.end() || !it->second->isLink()) return nullptr;
    return static_cast<DrawElementMapLink*>(it->second.get());
}

// Recorded indexes and computed ones both pass through here, and callers may hand in a null link
// or an index just outside the range; pointDelete does so with -1 after removing a link's only
// point.
LocRf3* MapLinkEditorView::pointAt(DrawElementMapLink* link, int32_t index) {
    if (!link || index < 0 || size_t(index) >= link->points.size()) return nullptr;
    return link->points[size_t(index)];
}

// Exactly one link must be selected, whatever the number of its points; callers test that
// themselves. On false, select may already be set while link is null, so neither may be used
// before the result is checked.
bool MapLinkEditorView::oneSelectedLink(DrawElementMapLink*& link, SelectData*& select) const {
    if (selection.size() != 1) return false;
    select = selection.begin()->second.get();
    link = findLink(select->linkId);
    return link != nullptr;
}

PosL MapLinkEditorView::posOf(const LocRf3& point) const {
    return mapView ? mapView->convert_LocRf3_to_PosL(point) : PosL();
}

bool MapLinkEditorView::editorModeIsLink() const { return UtilEditor::editorConfig.mode == UtilEditor::kModeLink; }

// ---- selection and moves -----------------------------------------------------------------------

void MapLinkEditorView::cleanSelectDatas() { selection.clear(); }

// Stores where each selected point is now. moveSelectionPoints counts from these positions, and
// new selection records do not fill them in, so this has to run before a move begins.
void MapLinkEditorView::saveSelectionPointsStart() {
    for (auto& [id, select] : selection) {
        DrawElementMapLink* link = findLink(id);
        for (auto& [index, data] : select->points)
            if (LocRf3* p = pointAt(link, index)) data->start = *p;
    }
}

void MapLinkEditorView::moveSelectionPoints(const LocRf3& offset) {
    for (auto& [id, select] : selection) {
        DrawElementMapLink* link = findLink(id);
        if (!link) continue;
        link->dirty = true;
        for (auto& [index, data] : select->points)
            if (LocRf3* p = pointAt(link, index)) *p = data->start + offset;
    }
}

// Adds hits to out without clearing it; onMouseUp empties the selection first. Unless multiple
// links are allowed, only the current link is tested, so a band over other links selects nothing.
void MapLinkEditorView::findMultipleSelectionRect(const SelectionRect& rect, Selection& out) {
    for (auto& [id, element] : elements) {
        if (!element->isLink() || (!multipleLinks && id != currentId)) continue;
        auto* link = static_cast<DrawElementMapLink*>(element.get());
        for (size_t i = 0; i < link->points.size(); ++i) {
            if (!UtilNode::checkIsPointInRect(posOf(*link->points[i]), rect.corners[0], rect.corners[2])) continue;
            // The record is made at the first hit, after the rectangle test. A link the band
            // misses gets no entry, which matters because oneSelectedLink counts the entries.
            std::unique_ptr<SelectData>& select = out[id];
            if (!select) {
                select = std::make_unique<SelectData>();
                select->linkId = id;
            }
            std::unique_ptr<SelectPointData>& data = select->points[int32_t(i)];
            if (data) continue;
            data = std::make_unique<SelectPointData>();
            data->point = link->points[i];
        }
    }
}

// Works on one selected link with at most one selected point. With a point selected, the new one
// goes in right behind it; with none, the base point is put at the end.
void MapLinkEditorView::pointAdd() {
    DrawElementMapLink* link = nullptr;
    SelectData* select = nullptr;
    if (!editorModeIsLink() || !oneSelectedLink(link, select) || select->points.size() > 1) return;
    auto data = std::make_unique<SelectPointData>();
    int32_t index = 0;
    // A record without points is what pointDelete leaves after taking the last point of a link, so
    // the A key can start that link again from its base point.
    if (select->points.empty()) {
        if (!link->basePoint) return;
        index = int32_t(link->points.size());
        // The link now refers to the base point itself, not to a copy, so moving this point moves
        // the base point too.
        link->points.push_back(link->basePoint);
        data->point = link->basePoint;
    } else {
        const int32_t k = select->points.begin()->first;
        const size_t n = link->points.size();
        LocRf3* at = pointAt(link, k);
        if (!at) return;
        // Between two points the new one is their midpoint: (0,0,0) and (4,2,0) give (2,1,0).
        // Behind the last point there is no neighbour, so it goes one unit along x: (4,2,0) gives
        // (5,2,0).
        const LocRf3 made = size_t(k) + 1 < n ? (*at + *link->points[size_t(k) + 1]) * 0.5f
                                              : *at + LocRf3(1.f, 0.f, 0.f);
        createdPoints.push_back(std::make_unique<LocRf3>(made));
        index = k + 1;
        link->points.insert(link->points.begin() + index, createdPoints.back().get());
        data->point = createdPoints.back().get();
    }
    link->dirty = true;
    // The selection passes to the new point, so pressing A again goes on from there. As no more
    // than one point was selected, no other recorded index is left to be shifted by the insertion.
    select->points.clear();
    select->points[index] = std::move(data);
}

void MapLinkEditorView::pointDelete() {
    DrawElementMapLink* link = nullptr;
    SelectData* select = nullptr;
    if (!editorModeIsLink() || !oneSelectedLink(link, select) || select->points.size() != 1) return;
    const int32_t k = select->points.begin()->first;
    if (!pointAt(link, k)) return;
    const int32_t n = int32_t(link->points.size());
    link->dirty = true;
    // Chooses the point to select afterwards, from the size before the erase. With four points,
    // deleting index 3 selects 2, while deleting index 1 keeps 1, which by then names the old
    // point 2. Deleting the only point gives -1, and nothing is selected.
    const int32_t next = k >= n - 1 ? k - 1 : k;
    // Only the reference leaves the link. The point itself stays in createdPoints until the view
    // is destroyed.
    link->points.erase(link->points.begin() + k);
    select->points.clear();
    if (LocRf3* p = pointAt(link, next)) {
        auto data = std::make_unique<SelectPointData>();
        data->point = p;
        select->points[next] = std::move(data);
    }
}

void MapLinkEditorView::process_1_cleanUpMapPoint() {
    auto* cleanUp = new ProcessorPointIdCleanUp();
    cleanUp->init();
    ProcessorBase::ParamBase param;
    // The processor is handed the address of a local, so param has to stay in scope until the run
    // is over.
    cleanUp->setParam(&param);
    cleanUp->start();
    lastCleanUpPoints = cleanUp->lastPointCount();
    delete cleanUp;
}

// ---- texts and the macro -----------------------------------------------------------------------

std::string MapLinkEditorView::convert_mapLink_to_string(int32_t id, bool& overflow) {
    DrawElementMapLink* link = findLink(id);
    if (!link) return "";
    const std::string text = UtilStr::vec3s_to_str_brackets(link->points);
    // A text of exactly 255 bytes still passes. The text is returned whole either way, and the
    // caller decides whether a long one is refused.
    if (text.size() > kLinkTextLimit) overflow = true;
    return text;
}

bool MapLinkEditorView::showTip_ErrorBytesOverflow(const std::vector<int32_t>& ids) {
    if (ids.empty()) return false;
    const std::string text = "error: points bytes limit overflow, linkId:" + UtilStr::ints_to_str(ids);
    engine::MessageBox(text.c_str(), "error");
    return true;
}

// Both lists must run in step: the macro finds an id's place in the first array and takes the text
// at the same place in the second. Two texts A and B become "A","B", with the comma put in front
// of each text but the first.
const char* MapLinkEditorView::convert_mapLinks_to_vba(const std::vector<int32_t>& ids,
                                                       const std::vector<std::string>& texts) {
    const std::string idText = UtilStr::ints_to_str(ids);
    std::string posText;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) posText += ',';
        posText += '"' + texts[i] + '"';
    }
    // The macro is measured first: one that does not fit the buffer is refused, never cut.
    const int needed = std::snprintf(nullptr, 0, VBA_MACRO.c_str(), idText.c_str(), posText.c_str(), kMacroColumn,
                                     kMacroIdColumn);
    // snprintf returns the length without the closing zero, so a result equal to the buffer size
    // is already one byte too long.
    if (needed < 0 || size_t(needed) >= kTextBigBufSize) return nullptr;
    // The arguments must match the measuring call and the order of the placeholders in VBA_MACRO:
    // two strings, then two integers. A percent sign added to the macro as plain text would have
    // to be doubled.
    std::snprintf(textBigBuf, kTextBigBufSize, VBA_MACRO.c_str(), idText.c_str(), posText.c_str(), kMacroColumn,
                  kMacroIdColumn);
    // Points into a reused buffer, so the text has to be taken out before the next macro is built.
    return textBigBuf;
}

// Gathers the dirty elements in ascending id order, since the table is a sorted map, and fills ids
// and texts side by side so that their indexes agree.
void MapLinkEditorView::exportMacro() {
    std::vector<int32_t> ids, overflowIds;
    std::vector<std::string> texts;
    for (auto& [id, element] : elements) {
        if (!element->dirty) continue;
        // Declared inside the loop because convert_mapLink_to_string only ever sets it; a flag
        // shared by the whole loop would report each link after the first long one.
        bool overflow = false;
        ids.push_back(id);
        texts.push_back(convert_mapLink_to_string(id, overflow));
        if (overflow) overflowIds.push_back(id);
    }
    // One link that is too long stops the whole export before the clipboard is touched, and the
    // box names every such link at once.
    if (showTip_ErrorBytesOverflow(overflowIds)) return;
    const char* macro = convert_mapLinks_to_vba(ids, texts);
    if (!macro) {
        engine::log("link editor: the macro of %d links does not fit %zu bytes; nothing exported", int(ids.size()),
                    kTextBigBufSize);
        const std::string text = "error: the macro of the changed links is larger than " +
                                 std::to_string(kTextBigBufSize) + " bytes, nothing copied";
        engine::MessageBox(text.c_str(), "error");
        return;
    }
    UtilUI::putStringToClipboard(macro);
    // Comes after the copy: the early returns above skip it, so the same links are gathered again
    // at the next attempt.
    reset_all_dirty_tag();
    engine::MessageBox("copy ok!", "info");
}

void MapLinkEditorView::reset_all_dirty_tag() {
    for (auto& [id, element] : elements) element->dirty = false;
}

void MapLinkEditorView::setDrawDataDirty(int32_t id) {
    auto it = elements.find(id);
    if (it != elements.end()) setDrawDataDirty(it->second.get());
}

// The mark means waiting for export, not waiting to be redrawn: update_draw paints everything each
// frame without looking at it.
void MapLinkEditorView::setDrawDataDirty(DrawElement* element) {
    if (element) element->dirty = true;
}

// ---- drawing -----------------------------------------------------------------------------------

void MapLinkEditorView::update(float dt) {
    MapBaseEditorView::update(dt);
    // Drawing comes first because it also places the anchors, and the follow markers carrying the
    // id labels are tied to those.
    update_draw();
    update_follow(dt);
    update_tip();
}

void MapLinkEditorView::update_draw() {
    if (!drawNode) return;
    drawNode->clear();
    drawNode->setLineWidth(1);
    for (auto& [id, element] : elements)
        if (id != currentId) drawDrawElement(element.get(), false);
    // The current element is left out of the loop and drawn after it, so its highlight is laid
    // over its neighbours. Selected points and the band follow for the same reason.
    auto current = elements.find(currentId);
    if (current != elements.end()) drawDrawElement(current->second.get(), true);
    drawSelectionPoints();
    drawSelectionRect();
}

void MapLinkEditorView::drawDrawElement(DrawElement* element, bool highlighted) {
    if (!element) return;
    if (element->isLink()) drawMapLink(static_cast<DrawElementMapLink*>(element), highlighted);
    else drawMapPoint(static_cast<DrawElementMapPoint*>(element), highlighted);
}

void MapLinkEditorView::drawMapLink(DrawElementMapLink* link, bool highlighted) {
    if (!drawNode || !mapView) return;
    const size_t n = link->points.size();
    // Written as i + 1 < n because n is unsigned: for an empty link n - 1 would wrap to a huge
    // number. Four points give three segments.
    for (size_t i = 0; i + 1 < n; ++i)
        drawNode->drawLine(posOf(*link->points[i]), posOf(*link->points[i + 1]),
                           highlighted ? kSegmentOn : kSegmentOff);
    const float s = mapView->getHeightScale();
    for (const LocRf3* p : link->points) {
        const PosL at = posOf(*p);
        // A vertical line joins the point to its foot at height zero. With z 2 and scale 0.5 the
        // foot lies 1 below the point; a negative z puts it above and changes the colour.
        if (p->z != 0.f) drawNode->drawLine(Vec2(at.x, at.y - p->z * s), at, p->z > 0.f ? kHeightAbove : kHeightBelow);
        drawNode->drawSolidCircle(at, 3.f, 0.f, 8, highlighted ? kDotOn : kDotOff);
    }
    // The id label belongs to the first point. An empty link leaves the anchor where it last was.
    if (n > 0 && link->anchor) link->anchor->setPosition(posOf(*link->points[0]));
}

void MapLinkEditorView::drawMapPoint(DrawElementMapPoint* point, bool highlighted) {
    if (!drawNode || !mapView || !point->point) return;
    const PosL at = posOf(*point->point);
    drawNode->drawSolidCircle(at, 3.f, 0.f, 8, highlighted ? kDotOn : kDotOff);
    if (point->anchor) point->anchor->setPosition(at);
}

void MapLinkEditorView::drawSelectionPoints() {
    if (!drawNode || !editorModeIsLink()) return;
    // Drawn with the radius of the ordinary dots but in an opaque colour, so it covers the
    // half-transparent dot already there.
    for (auto& [id, select] : selection) {
        DrawElementMapLink* link = findLink(id);
        for (auto& [index, data] : select->points)
            if (LocRf3* p = pointAt(link, index)) drawNode->drawSolidCircle(posOf(*p), 3.f, 0.f, 8, kSelectedPoint);
    }
}

void MapLinkEditorView::drawSelectionRect() {
    if (!drawNode || !selectionRect.active) return;
    drawNode->drawPolygon(selectionRect.corners, 4, kBandFill, 1.f, kBandBorder);
}

void MapLinkEditorView::update_tip() {
    if (!tipLabel) return;
    // The move modes last only while their key is held, so the tip goes away with the key.
    if (editMode != kEdit_MoveXY && editMode != kEdit_MoveZ) {
        tipLabel->setVisible(false);
        return;
    }
    DrawElementMapLink* link = nullptr;
    SelectData* select = nullptr;
    if (!editorModeIsLink() || !oneSelectedLink(link, select) || select->points.size() != 1) return;
    LocRf3* p = pointAt(link, select->points.begin()->first);
    if (!p || !mapView || !layoutUi) return;
    std::snprintf(textBuf, sizeof textBuf, "locRf3:(%.2f,%.2f,%.2f)", p->x, p->y, p->z);
    // The point is in map space and the tip is placed in the UI layer, so the position goes
    // through world space to get from one to the other.
    tipLabel->bindInfo(textBuf, layoutUi->convertToNodeSpace(mapView->convertToWorldSpace(posOf(*p))));
    tipLabel->setVisible(true);
}

// ---- mouse -------------------------------------------------------------------------------------

void MapLinkEditorView::onMouseDown(engine::EventMouse* event) {
    if (!event) return;
    // Remembers the mode of the press, since the reference values saved below fit that mode alone.
    // onMouseMove does nothing once the mode differs, for example when X is let go in the middle
    // of a drag.
    pressMode = editMode;
    if (!isRightButton(event)) return;
    const PosW point = UtilNode::convert_mouseEvent_to_posW(event);
    if (editMode == kEdit_MoveXY || editMode == kEdit_MoveZ) {
        pressPos = point;
        // Press and move are both projected at height 0, so their difference is a pure shift along
        // the ground.
        pressGround = mapView ? mapView->convert_posW_to_LocRf3(point, 0.f) : LocRf3();
        saveSelectionPointsStart();
    } else if (editMode == kEdit_Select) {
        if (!selectionRect.node) selectionRect.node = mapView;
        selectionRect.active = true;
        selectionRect.start = selectionRect.node ? selectionRect.node->convertToNodeSpace(point) : point;
        // Folds the band onto the press point, so that a frame drawn before the first move does
        // not show the corners of the previous drag.
        for (Vec2& c : selectionRect.corners) c = selectionRect.start;
    }
}

void MapLinkEditorView::onMouseMove(engine::EventMouse* event) {
    if (!isRightButton(event) || editMode != pressMode) return;
    const PosW point = UtilNode::convert_mouseEvent_to_posW(event);
    switch (editMode) {
        case kEdit_Select:
            if (selectionRect.active) selectionRect.onTouchMove(point);
            break;
        case kEdit_MoveXY:
            if (mapView) {
                const LocRf3 ground = mapView->convert_posW_to_LocRf3(point, 0.f);
                // Pressed over ground (10,4) and now over (12.5,3), the offset is (2.5,-1,0) from
                // the saved starts. The zero keeps each point's height.
                moveSelectionPoints(LocRf3(ground.x - pressGround.x, ground.y - pressGround.y, 0.f));
            }
            break;
        case kEdit_MoveZ:
            // Only the vertical distance since the press counts here; moving the mouse sideways
            // changes nothing.
            if (mapView) moveSelectionPoints(LocRf3(0.f, 0.f, mapView->convert_PosWy_to_LocRf3z(point.y - pressPos.y)));
            break;
        default: break;
    }
}

void MapLinkEditorView::onMouseUp(engine::EventMouse* event) {
    if (!isRightButton(event) || editMode != kEdit_Select || pressMode != kEdit_Select || !selectionRect.active) return;
    selectionRect.onTouchMove(UtilNode::convert_mouseEvent_to_posW(event));
    selectionRect.active = false;
    // The new band replaces the old selection, so one that hits nothing leaves nothing selected.
    cleanSelectDatas();
    findMultipleSelectionRect(selectionRect, selection);
}

// ---- keys --------------------------------------------------------------------------------------

void MapLinkEditorView::onKeyPressed(engine::KeyCode key, engine::Event*) {
    using K = engine::KeyCode;
    // Saves the present positions before moving, so each key press goes on from where the last one
    // ended: x 1.0 becomes 1.1 and then 1.2. Setting the mode also keeps the coordinate tip up
    // until the key is released.
    auto step = [this](int mode, const LocRf3& offset) {
        editMode = mode;
        saveSelectionPointsStart();
        moveSelectionPoints(offset);
    };
    switch (key) {
        case K::KEY_CTRL: isCtrlDown = true; break;
        case K::KEY_1:
            if (isCtrlDown) process_1_cleanUpMapPoint();
            break;
        case K::KEY_F9:
            if (mapCamera) mapCamera->setScale(1.f);
            break;
        case K::KEY_LEFT_ARROW: step(kEdit_MoveXY, LocRf3(-0.1f, 0, 0)); break;
        case K::KEY_RIGHT_ARROW: step(kEdit_MoveXY, LocRf3(0.1f, 0, 0)); break;
        case K::KEY_UP_ARROW: step(kEdit_MoveXY, LocRf3(0, 0.1f, 0)); break;
        case K::KEY_DOWN_ARROW: step(kEdit_MoveXY, LocRf3(0, -0.1f, 0)); break;
        case K::KEY_KP_PLUS: step(kEdit_MoveZ, LocRf3(0, 0, 1)); break;
        case K::KEY_KP_MINUS: step(kEdit_MoveZ, LocRf3(0, 0, -1)); break;
        case K::KEY_A:
            // While A or D is held the mode is neither select nor move, so mouse presses and drags
            // have no effect on the links.
            editMode = kEdit_Add;
            pointAdd();
            break;
        case K::KEY_D:
            editMode = kEdit_Delete;
            pointDelete();
            break;
        case K::KEY_X: editMode = kEdit_MoveXY; break;
        case K::KEY_Z: editMode = kEdit_MoveZ; break;
        default: break;
    }
}

void MapLinkEditorView::onKeyReleased(engine::KeyCode key, engine::Event*) {
    if (key == engine::KeyCode::KEY_CTRL) isCtrlDown = false;
    if (isModeKey(key)) editMode = kEdit_Select;
}

// ---- buttons -----------------------------------------------------------------------------------

void MapLinkEditorView::onClickUiW(engine::ui::Widget* widget, TouchType type) {
    MapBaseEditorView::onClickUiW(widget, type);
    // Reacts only to a finished tap; the base class has already been given the event, whatever its
    // type.
    if (!widget || type != TouchType::ENDED) return;
    switch (widget->getTag()) {
        case kTagCopy: {
            DrawElementMapLink* link = nullptr;
            SelectData* select = nullptr;
            // Stays -1 when there is no link text to copy. In a move mode one selected point is
            // copied by itself and two or more copy the whole link; in selection mode the current
            // link is copied, and 0, the starting value of currentId, does not count.
            int32_t id = -1;
            if ((editMode == kEdit_MoveXY || editMode == kEdit_MoveZ) && editorModeIsLink() &&
                oneSelectedLink(link, select)) {
                if (select->points.size() == 1) {
                    if (LocRf3* p = pointAt(link, select->points.begin()->first))
                        UtilUI::putStringToClipboard(UtilStr::vec3_to_str_brackets(*p));
                    break;
                }
                if (select->points.size() >= 2) id = link->id;
            } else if (editMode == kEdit_Select && currentId >= 1) {
                id = currentId;
            }
            if (id < 0) break;
            bool overflow = false;
            UtilUI::putStringToClipboard(convert_mapLink_to_string(id, overflow));
            // Unlike the macro export, a text that is too long is still copied here and the box
            // only reports it.
            if (overflow) showTip_ErrorBytesOverflow({id});
            break;
        }
        case kTagCopyAll:
            if (editorModeIsLink()) exportMacro();
            break;
        case kTagFind: {
            // The id becomes current even when no element has it; in that case the camera simply
            // stays where it is.
            currentId = UtilStr::str_to_int(UtilUI::getStringFromClipboard());
            auto it = elements.find(currentId);
            if (it == elements.end() || !it->second->anchor || !mapCamera) break;
            mapCamera->setScreenAp(Vec2(0.5f, 0.5f));
            UtilNode::playAction_Move(mapCamera, it->second->anchor->getPosition(), 0.f, 0.f);
            break;
        }
        case kTagId: {
            std::vector<int32_t> ids;
            for (auto& [id, select] : selection) ids.push_back(id);
            // The selection is an unordered map, so the ids are sorted to show the same selection
            // in the same order each time.
            std::sort(ids.begin(), ids.end());
            const std::string answer = UtilUI::showInputEditBox(UtilStr::ints_to_str(ids), "info", "placeholder");
            // A cancelled dialog keeps the current link.
            if (answer != UtilUI::UTILUI_EDITBOX_RET_CANCEL) currentId = UtilStr::str_to_int(answer);
            break;
        }
        default: break;
    }
}
