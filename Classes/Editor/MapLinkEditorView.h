#pragma once
// The link editor view of editor mode 5. A link is an ordered list of references to 3-D map
// positions, drawn as a polyline over the play map. The view selects points of a link with a
// right-button rubber band, moves them with the mouse (X ground, Z height) or the keys, inserts
// (A) and removes (D) points, copies one point or a link's points as text, and exports every
// changed link as a spreadsheet macro ("copy_all"). Ctrl+1 runs the map point clean-up.
//
// Elements: links and, in mode 4 only, the numbered map points of MapPointMgr. The view's only
// source of links is addMapLink (the game has no link table): each call makes the link's points
// as the view's own, so they live as long as the view. Indexes of selected points are checked
// against the link's size wherever they are used.
//
// The view owns its elements, its selection records and the points it made; the anchors are its
// children, their id labels ride on the base's follow markers. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Editor/MapBaseEditorView.h"
#include "GameRender/Map/Map45Types.h"
#include "engine/Types.h"

class UiTextCheckBox;
namespace engine {
class DrawNode;
}

class MapLinkEditorView : public MapBaseEditorView {
public:
    static constexpr int kTagId = 10108;
    static constexpr int kTagIdLabel = 10122;
    static constexpr int kTagTip = 10123;
    static constexpr int kTagSelectionMode = 10124;
    static constexpr int kZTip = 999999;
    // A link text longer than this blocks the export.
    static constexpr size_t kLinkTextLimit = 255;
    // The macro's column to write and the column of the ids.
    static constexpr int kMacroColumn = 6;
    static constexpr int kMacroIdColumn = 1;
    // Colours: the band, the selected points, height markers, segments and dots (highlighted or not).
    static constexpr engine::Color4F kBandFill{1, 1, 1, 0.2f}, kBandBorder{1, 1, 1, 1}, kSelectedPoint{0, 1, 0, 1},
        kHeightAbove{1, 1, 1, 0.5f}, kHeightBelow{0, 1, 0, 0.5f}, kSegmentOn{1, 0, 0, 1}, kSegmentOff{0, 0, 1, 1},
        kDotOn{1, 0, 0, 0.5f}, kDotOff{0, 0, 1, 0.5f};
    // The spreadsheet macro; placeholders: ids, quoted point texts, the column to write, the id column.
    static const std::string VBA_MACRO;

    enum eEditMode { kEdit_Select = 1, kEdit_MoveXY = 2, kEdit_MoveZ = 3, kEdit_Add = 5, kEdit_Delete = 6 };

    struct DrawElement {
        virtual ~DrawElement() = default;
        virtual bool isLink() const { return false; }
        int32_t id = 0;
        bool dirty = false;
        engine::Node* anchor = nullptr;  // a child of the view
    };
    struct DrawElementMapLink : DrawElement {
        bool isLink() const override { return true; }
        LocRf3* basePoint = nullptr;
        std::vector<LocRf3*> points;
    };
    struct DrawElementMapPoint : DrawElement {
        const LocRf3* point = nullptr;
    };
    struct SelectPointData {
        LocRf3 start;
        LocRf3* point = nullptr;
    };
    struct SelectData {
        int32_t linkId = 0;
        std::unordered_map<int32_t, std::unique_ptr<SelectPointData>> points;
    };
    struct SelectionRect {
        bool active = false;
        engine::Vec2 corners[4];
        engine::Node* node = nullptr;  // the space of the corners: the map view
        engine::Vec2 start;
        void onTouchMove(const engine::Vec2& worldPoint);
    };
    using Elements = std::map<int32_t, std::unique_ptr<DrawElement>>;
    using Selection = std::unordered_map<int32_t, std::unique_ptr<SelectData>>;

    static MapLinkEditorView* create();
    ~MapLinkEditorView() override;
    bool init() override { return MapBaseEditorView::init(); }
    int getKind() const override { return kKind_Link; }
    void onEnter() override;
    void update(float dt) override;

    bool init_config() override;
    void init_data();
    void init_ui() override;
    void onMouseDown(engine::EventMouse* event) override;
    void onMouseUp(engine::EventMouse* event) override;
    void onMouseMove(engine::EventMouse* event) override;
    void onMouseScroll(engine::EventMouse*) override {}
    void onKeyPressed(engine::KeyCode key, engine::Event* event) override;
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;
    void onClickUiW(engine::ui::Widget* widget, TouchType type) override;
    void onCheckBoxEventCallback(UiTextCheckBox* box, int event);

    // A link of the id with its base point and points (copied into points the view owns); false
    // for an id already in the table.
    bool addMapLink(int32_t id, const LocRf3& basePoint, const std::vector<LocRf3>& points);

    void cleanSelectDatas();
    void saveSelectionPointsStart();
    void moveSelectionPoints(const LocRf3& offset);
    void findMultipleSelectionRect(const SelectionRect& rect, Selection& selection);
    void pointAdd();
    void pointDelete();
    void process_1_cleanUpMapPoint();
    // The points of the link as "[%.2f,%.2f,%.2f]" each, unseparated; "" for an id with no link.
    // Sets overflow when the text is longer than 255 bytes and leaves it alone otherwise.
    std::string convert_mapLink_to_string(int32_t id, bool& overflow);
    // False for no ids; otherwise the "error" box naming them, true.
    bool showTip_ErrorBytesOverflow(const std::vector<int32_t>& ids);
    // The macro filled in the large text buffer; null (nothing written) when it would not fit.
    const char* convert_mapLinks_to_vba(const std::vector<int32_t>& ids, const std::vector<std::string>& texts);
    // "copy_all": every changed link into the macro, on the clipboard; "copy ok!" and the marks
    // cleared, or an "error" box and the marks kept.
    void exportMacro();
    void reset_all_dirty_tag();
    void setDrawDataDirty(int32_t id);
    void setDrawDataDirty(DrawElement* element);

    void update_draw();
    void update_tip();
    void drawDrawElement(DrawElement* element, bool highlighted);
    void drawMapLink(DrawElementMapLink* link, bool highlighted);
    void drawMapPoint(DrawElementMapPoint* point, bool highlighted);
    void drawSelectionPoints();
    void drawSelectionRect();

    // Tests and tools read these.
    int getEditMode() const { return editMode; }
    int32_t getCurrentId() const { return currentId; }
    void setCurrentId(int32_t id) { currentId = id; }
    bool getMultipleLinks() const { return multipleLinks; }
    const Elements& getElements() const { return elements; }
    DrawElementMapLink* findLink(int32_t id) const;
    const Selection& getSelection() const { return selection; }
    const SelectionRect& getSelectionRect() const { return selectionRect; }
    engine::DrawNode* getDrawNode() const { return drawNode; }
    UiTipLabel* getTipLabel() const { return tipLabel; }
    // Points counted by the last clean-up (-1 before any).
    int32_t getLastCleanUpPointCount() const { return lastCleanUpPoints; }
    static int liveCount();

protected:
    MapLinkEditorView();
    // The link's point at the index, null when the index lies outside the link.
    static LocRf3* pointAt(DrawElementMapLink* link, int32_t index);
    // The one selected link and its record, or false.
    bool oneSelectedLink(DrawElementMapLink*& link, SelectData*& select) const;
    void attachElementUi(DrawElement* element);
    PosL posOf(const LocRf3& point) const;
    bool editorModeIsLink() const;

    Elements elements;
    Selection selection;
    SelectionRect selectionRect;
    int32_t editMode = kEdit_Select;
    int32_t pressMode = kEdit_Select;
    engine::Vec2 pressPos;
    LocRf3 pressGround;
    int32_t currentId = 0;
    bool multipleLinks = false;
    std::vector<std::unique_ptr<LocRf3>> createdPoints;
    UiTipLabel* tipLabel = nullptr;
    UiTextCheckBox* selectionModeBox = nullptr;
    engine::DrawNode* drawNode = nullptr;
    int32_t lastCleanUpPoints = -1;
};
