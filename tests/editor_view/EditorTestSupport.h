#pragma once
// What the editor tests share: a bare map view, an editor view that records its hooks, and the
// input box answered from a queue (each request recorded).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "Editor/MapBaseEditorView.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "engine/Image.h"
#include "engine/ui/EditBox.h"

namespace editor_test {

// A map view of W x H cells of 64 x 32 pixels at the world origin: its node space is world space.
inline Map45SpaceView* makeMap(int w, int h) {
    Map45SpaceView* view = Map45SpaceView::create();
    view->retain();
    Map45SpaceView::Config c;
    c.gridW = w;
    c.gridH = h;
    c.cellW = 64.f;
    c.cellH = 32.f;
    EXPECT_TRUE(view->init_with_config(c));
    return view;
}

// The world point of a float cell (counted from the grid corner).
inline PosW worldOfCell(const Map45SpaceView* view, float x, float y) {
    return view->convertToWorldSpace(view->convert_Locf_to_PosL(Locf(x, y)));
}

// A w x h picture of one grey written as PNG (folders made).
inline void writePicture(const std::filesystem::path& path, int w, int h) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4, 200);
    engine::Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), w, h));
    ASSERT_TRUE(image.saveToFile(path.string()));
}

// Records what the hooks of the base receive.
class RecordingView : public MapBaseEditorView {
public:
    static RecordingView* create() {
        auto* v = new RecordingView();
        v->init();
        v->autorelease();
        return v;
    }
    bool init_config() override {
        calls.push_back("init_config");
        return true;
    }
    void init_ui() override {
        calls.push_back("init_ui");
        MapBaseEditorView::init_ui();
    }
    void onInitMapObj() override { calls.push_back("onInitMapObj"); }
    void onMouseDown(engine::EventMouse*) override { calls.push_back("onMouseDown"); }
    void onMouseUp(engine::EventMouse*) override { calls.push_back("onMouseUp"); }
    void onMouseMove(engine::EventMouse*) override { calls.push_back("onMouseMove"); }
    void onMouseScroll(engine::EventMouse*) override { calls.push_back("onMouseScroll"); }
    void onCmdRun(const std::string& name, const std::vector<std::string>& arguments) override {
        cmdName = name;
        cmdArguments = arguments;
        ++cmdRuns;
    }
    int getKind() const override { return kind; }
    // The base's protected state, for the checks.
    const char* title() const { return textBuf; }
    int32_t nextTag() const { return nextUiTag; }

    std::vector<std::string> calls;
    std::string cmdName;
    std::vector<std::string> cmdArguments;
    int cmdRuns = 0;
    int kind = kKind_Debug;
};

// Answers every input box from a queue ("$RET_CANCEL" cancels as a platform would); an empty
// queue leaves the box's text.
class InputAnswers {
public:
    InputAnswers() {
        engine::ui::EditBox::setInputHandler([this](const engine::ui::EditBox::InputRequest& r, std::string* answer) {
            requests.push_back(r);
            if (answers.empty()) return false;
            *answer = answers.front();
            answers.pop_front();
            return true;
        });
    }
    ~InputAnswers() { engine::ui::EditBox::setInputHandler(nullptr); }
    std::deque<std::string> answers;
    std::vector<engine::ui::EditBox::InputRequest> requests;
};

}  // namespace editor_test
