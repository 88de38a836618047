#pragma once
// The developer command console: a layer that lives under the fade cover (tag 10561) for the
// whole run. A typed command is looked up in the local command table, its number read, and the
// record {code, value} posted as "MSG_EVENT_GM_LOCAL_COMMAND" to whichever screen listens. A tips
// list from "game_field/config/GMAndLocal.slk" offers the commands that start with the typed text;
// "gms.txt" holds a batch of commands.
//
// The console's widgets come from an interface builder installed with setUiBuilder; the shipped
// game installs none, so the console has no widget, no handler of it is reached and it stays
// dormant. Tests install a builder that makes the widgets from a small layout, and call
// send_gm_to_client directly (the text field's handler does nothing).
//
// Arguments are read with a bounded conversion clamped to 32 bits; a number that is not one
// (NaN included) reads as 0. A "load cmds from file" line inside "gms.txt" is posted but does not
// run the batch again (one level only).
//
// Main thread only; events are dispatched synchronously.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/ui/Widget.h"

namespace engine {
class EventKeyboard;
namespace ui {
class Text;
class TextField;
}  // namespace ui
}  // namespace engine

// One tip: the command text shown and inserted, its description, and its list.
struct GmLocal_Str2Desc {
    std::string str;
    std::string words;
    bool GmType = false;  // false a local command, true a net command
};

class GMCommand : public engine::Layer {
public:
    static constexpr const char* kEventCommand = "MSG_EVENT_GM_LOCAL_COMMAND";
    static constexpr const char* kEventInputStart = "MSG_EVENT_INPUT_TEXT_START";
    static constexpr const char* kEventInputEnd = "MSG_EVENT_INPUT_TEXT_END";
    static constexpr const char* kTipsTable = "game_field/config/GMAndLocal.slk";
    static constexpr const char* kBatchFile = "gms.txt";
    static constexpr int kTipTagBase = 8000;
    static constexpr int kTipTagRange = 500;
    static constexpr int kLoadCmdsFromFile = 15;

    // The record of kEventCommand.
    struct Record {
        int32_t code = 0;
        int32_t value = 0;
    };

    // The local command table: index = code, texts of at most 25 characters ("" = no entry).
    static const std::vector<std::string>& localCommands();
    // Whether the command of a code reads a number, and whether that number is a decimal x 1000.
    static bool takesInteger(int code);
    static bool takesDecimal(int code);

    // The widgets an interface builder hands over (any may be null). The console holds a
    // reference to each.
    struct Widgets {
        engine::ui::TextField* textField = nullptr;
        engine::Node* panel = nullptr;
        engine::ui::Text* typeText = nullptr;
        engine::Node* extraNode = nullptr;
        engine::ui::Widget* tipsPanel = nullptr;  // holds "ScrollView_Tips" and "Button_Tips"
    };
    // Builds the console's widgets (adding them where it likes) and hands them over with setWidgets.
    using UiBuilder = std::function<void(GMCommand&)>;
    // Installs the builder (empty: the shipped one, which builds nothing); returns the previous one.
    static UiBuilder setUiBuilder(UiBuilder builder);

    // The fade cover's factory: a console made and initialised (autoreleased), null when that fails.
    static engine::Node* createForCover();

    GMCommand();
    ~GMCommand() override;

    bool init() override;
    void onEnter() override { engine::Layer::onEnter(); }
    void update(float dt) override {}

    // Calls the interface builder.
    void createGMUI();
    void multiTouchCall() {}
    void setEnterKeytype(engine::ui::Widget* widget, int textFieldEvent) {}
    void onKeyPressed(int keyCode, engine::EventKeyboard* event) {}
    void onKeyReleased(int keyCode, engine::EventKeyboard* event) {}
    void setWidgets(const Widgets& widgets);

    // Appends the rows of the tips table; a missing table or one without data rows appends nothing.
    void LoadGmLocalCommand();
    void UpdateGmCommandTips();
    void SelectEvent(engine::Ref* widget, engine::ui::Widget::TouchEventType type);
    void changeCmdType(engine::Ref* widget, engine::ui::Widget::TouchEventType type);
    void changeState(bool open, float scale);
    void onOpen();
    void onClose();

    // The first entry of the table, in index order, found anywhere in the text; -1 for none.
    static int32_t find_local_gm_index(const std::string& text);
    // The record a text gives (code -1: no command).
    static Record parseCommand(const std::string& text);
    void send_gm_to_client(const std::string& text);
    void load_cmds_from_file();

    bool isOpen() const { return m_isOpen; }
    bool getCmdType() const { return m_cmdType; }
    std::vector<GmLocal_Str2Desc>& getTips() { return m_gmLocalCmds; }
    const std::vector<int32_t>& getTipIndices() const { return m_tipIndices; }
    const std::vector<engine::ui::Widget*>& getTipButtons() const { return m_tipButtons; }

private:
    void releaseTipButtons(size_t from);

    engine::ui::TextField* m_cmdTextField = nullptr;
    engine::Node* m_cmdPanel = nullptr;
    engine::ui::Text* m_cmdTypeText = nullptr;
    bool m_isOpen = false;
    bool m_cmdType = false;
    engine::Node* m_cmdExtraNode = nullptr;
    std::vector<GmLocal_Str2Desc> m_gmLocalCmds;
    std::vector<int32_t> m_tipIndices;
    std::vector<engine::ui::Widget*> m_tipButtons;  // each held with a reference
    engine::ui::Widget* m_tipsPanel = nullptr;
    bool m_inBatch = false;
};
