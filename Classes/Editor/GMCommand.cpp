/*
 * Turns console text into {code, value} records posted as events, and offers tips that complete
 * the text being typed. A text given to send_gm_to_client is parsed, logged and dispatched; the
 * batch command first sends the lines of a file down the same path. On the tips side,
 * LoadGmLocalCommand fills m_gmLocalCmds, a refresh ties the buttons to its entries through
 * m_tipIndices, and a tap on a button follows that tie back to its entry.
 */
#include "Editor/GMCommand.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Common/NewFileReadSLK.h"
#include "Common/UtilUI.h"
#include "UI/UIDebugText.h"
#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

namespace {

GMCommand::UiBuilder& uiBuilder() {
    static GMCommand::UiBuilder b;
    return b;
}

// Puts a node in a slot that owns one reference. The new node is retained before the old one is
// released, so handing in the node already held cannot drop its last reference on the way. A null
// node empties the slot.
template <class T>
void hold(T*& slot, T* node) {
    if (node) node->retain();
    if (slot) slot->release();
    slot = node;
}

// strtoll saturates; the clamp keeps the value in 32 bits.
int32_t readInteger(const char* text) {
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// A decimal x 1000 in single precision, truncated toward zero; NaN reads as 0.
int32_t readThousandths(const char* text) {
    const float v = float(std::strtod(text, nullptr)) * 1000.f;
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v)) return 0;
    // A float cannot hold 2147483647; the constant rounds up to 2147483648, so whatever gets past
    // this test fits.
    if (v >= 2147483647.f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.f) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

}  // namespace

// The position of a text is its code, and takesInteger, takesDecimal and kLoadCmdsFromFile rely on
// it, so entries must not move; the empty one holds place 8. A trailing space is part of the match
// and makes the argument start right behind the entry.
const std::vector<std::string>& GMCommand::localCommands() {
    static const std::vector<std::string> table = {"clean record",        "jump stage ",     "saturation preset ",
                                                   "shaderstep sat ",     "shaderstep lig ", "set stage speed ",
                                                   "close guide",         "erase achieve",   "",
                                                   "open se log",         "transfer save",   "instant state ",
                                                   "lua repeat",          "lua log",         "net print ",
                                                   "load cmds from file", "test empty",      "touch log"};
    return table;
}

bool GMCommand::takesInteger(int code) { return code == 1 || code == 2 || code == 5 || code == 11 || code == 14; }

bool GMCommand::takesDecimal(int code) { return code == 3 || code == 4; }

// Hands back the former builder so that a caller can restore it. init calls the builder, so a
// console already initialised is not rebuilt by the swap.
GMCommand::UiBuilder GMCommand::setUiBuilder(UiBuilder builder) {
    UiBuilder old = std::move(uiBuilder());
    uiBuilder() = std::move(builder);
    return old;
}

engine::Node* GMCommand::createForCover() {
    auto* console = new GMCommand();
    if (!console->init()) {
        delete console;
        return nullptr;
    }
    console->autorelease();
    return console;
}

GMCommand::GMCommand() = default;

GMCommand::~GMCommand() {
    // The listeners of the clones capture this console, so the buttons are detached before it
    // goes.
    releaseTipButtons(0);
    hold(m_cmdTextField, static_cast<engine::ui::TextField*>(nullptr));
    hold(m_cmdPanel, static_cast<engine::Node*>(nullptr));
    hold(m_cmdTypeText, static_cast<engine::ui::Text*>(nullptr));
    hold(m_cmdExtraNode, static_cast<engine::Node*>(nullptr));
    hold(m_tipsPanel, static_cast<engine::ui::Widget*>(nullptr));
}

bool GMCommand::init() {
    if (!engine::Layer::init()) return false;
    createGMUI();
    return true;
}

void GMCommand::createGMUI() {
    if (uiBuilder()) uiBuilder()(*this);
}

void GMCommand::setWidgets(const Widgets& w) {
    hold(m_cmdTextField, w.textField);
    hold(m_cmdPanel, w.panel);
    hold(m_cmdTypeText, w.typeText);
    hold(m_cmdExtraNode, w.extraNode);
    hold(m_tipsPanel, w.tipsPanel);
}

void GMCommand::LoadGmLocalCommand() {
    NewFileReadSLK t;
    if (!t.LoadFromFile(kTipsTable)) return;
    for (int r = t.GetSecondRow(); r != -1; r = t.GetNextRow()) {
        GmLocal_Str2Desc tip;
        const char* str = t.GetString("str");
        const char* words = t.GetString("words");
        tip.str = str ? str : "";
        tip.words = words ? words : "";
        tip.GmType = t.GetInt("GmType") != 0;
        m_gmLocalCmds.push_back(std::move(tip));
    }
}

// Drops buttons from the back, so those that stay keep their slots and tags. The reference taken
// at cloning keeps a button alive through removeFromParent and is given up last.
void GMCommand::releaseTipButtons(size_t from) {
    while (m_tipButtons.size() > from) {
        engine::ui::Widget* button = m_tipButtons.back();
        m_tipButtons.pop_back();
        button->removeFromParent();
        button->release();
    }
}

// Rebuilds the list for the typed text and the current command type; an empty text lets through
// each tip of that type. Buttons are reused slot by slot, missing ones cloned and surplus ones
// released at the end. Button i has tag 8000 + i and shows entry m_tipIndices[i], so both lists
// must grow in step.
void GMCommand::UpdateGmCommandTips() {
    if (!m_tipsPanel) return;
    using engine::ui::Helper;
    m_tipsPanel->setVisible(true);
    // A direct child first: the clones of the template carry its name too.
    auto child = [this](const char* name) -> engine::ui::Widget* {
        if (auto* w = dynamic_cast<engine::ui::Widget*>(m_tipsPanel->getChildByName(name))) return w;
        return Helper::seekWidgetByName(m_tipsPanel, name);
    };
    auto* scroll = dynamic_cast<engine::ui::ScrollView*>(child("ScrollView_Tips"));
    engine::ui::Widget* model = child("Button_Tips");
    if (!scroll || !model) {
        engine::log("GMCommand: the tips panel lacks \"ScrollView_Tips\" or \"Button_Tips\"");
        return;
    }
    scroll->setBounceEnabled(true);
    model->setVisible(true);
    m_tipIndices.clear();
    const std::string typed = m_cmdTextField ? m_cmdTextField->getString().substr(0, 127) : std::string();
    size_t n = 0;
    for (size_t j = 0; j < m_gmLocalCmds.size(); ++j) {
        const GmLocal_Str2Desc& tip = m_gmLocalCmds[j];
        if (tip.str.compare(0, typed.size(), typed) != 0 || tip.GmType != m_cmdType) continue;
        engine::ui::Widget* button = nullptr;
        if (n < m_tipButtons.size()) {
            button = m_tipButtons[n];
        } else {
            button = model->clone();
            button->setTag(kTipTagBase + int(n));
            button->addTouchEventListener(
                [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { SelectEvent(sender, type); });
            scroll->addChild(button);
            button->retain();
            m_tipButtons.push_back(button);
        }
        button->setVisible(true);
        if (auto* label = Helper::seekByName<engine::ui::Text>(button, "Label_Tips")) label->setString(tip.str);
        if (auto* desc = Helper::seekByName<engine::ui::Text>(button, "Label_Tips_Desc")) desc->setString(tip.words);
        m_tipIndices.push_back(int32_t(j));
        ++n;
    }
    model->setVisible(false);
    releaseTipButtons(n);
    if (m_tipButtons.empty()) m_tipsPanel->setVisible(false);
    // Rows are 82 high and the list at least 580. Eight tips give 656: the first button sits at
    // 615, the last at 41.
    const float h = std::max(82.f * float(n), 580.f);
    scroll->setInnerContainerSize(engine::Size(430.f, h));
    for (size_t i = 0; i < m_tipButtons.size(); ++i)
        m_tipButtons[i]->setPosition(engine::Vec2(-5.f, h - 41.f - 82.f * float(i)));
}

void GMCommand::SelectEvent(engine::Ref* widget, engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<engine::Node*>(widget);
    if (!node) return;
    const int slot = node->getTag() - kTipTagBase;
    if (slot < 0 || slot >= kTipTagRange || size_t(slot) >= m_tipIndices.size()) return;
    const int32_t entry = m_tipIndices[size_t(slot)];
    if (entry < 0 || size_t(entry) >= m_gmLocalCmds.size()) return;
    const std::string& str = m_gmLocalCmds[size_t(entry)].str;
    // Only the part before the first '(' is inserted; without one, find gives npos and substr
    // takes the whole text.
    const std::string text = str.substr(0, str.find('('));
    if (m_cmdTextField) m_cmdTextField->setString(text);
    // Has to follow setString, since the refresh filters by what the field holds now.
    UpdateGmCommandTips();
    if (m_cmdTextField) m_cmdTextField->attachWithIME();
}

void GMCommand::changeCmdType(engine::Ref* widget, engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::ENDED) return;
    m_cmdType = !m_cmdType;
    if (m_cmdTypeText) m_cmdTypeText->setString(m_cmdType ? "NetCmd" : "LocalCmd");
    UpdateGmCommandTips();
}

// The input event goes out first, so its listeners run while the widgets and m_isOpen still show
// the former state. The scale is applied at closing too.
void GMCommand::changeState(bool open, float scale) {
    if (open) onOpen();
    else onClose();
    if (m_cmdExtraNode) m_cmdExtraNode->setVisible(open);
    if (m_cmdTextField) {
        m_cmdTextField->setVisible(open);
        m_cmdTextField->setTouchEnabled(open);
    }
    if (m_cmdPanel) {
        m_cmdPanel->setVisible(open);
        m_cmdPanel->setScale(scale);
    }
    m_isOpen = open;
    if (open) UpdateGmCommandTips();
}

void GMCommand::onOpen() {
    if (engine::EventDispatcher* d = getEventDispatcher()) d->dispatchCustomEvent(kEventInputStart);
}

void GMCommand::onClose() {
    if (engine::EventDispatcher* d = getEventDispatcher()) d->dispatchCustomEvent(kEventInputEnd);
}

// Table order decides, not the place in the text: "touch log lua log" gives 13, not 17. The empty
// entry is skipped because find reports an empty string as found in any text.
int32_t GMCommand::find_local_gm_index(const std::string& text) {
    const std::vector<std::string>& table = localCommands();
    for (size_t k = 0; k < table.size(); ++k)
        if (!table[k].empty() && text.find(table[k]) != std::string::npos) return int32_t(k);
    return -1;
}

// The number is read at an offset equal to the entry's length, counted from the start of the text.
// "jump stage 12" matches an entry of 11 characters and gives {1, 12}; "shaderstep sat 0.5" gives
// {3, 500}. Codes that take no number keep value 0.
GMCommand::Record GMCommand::parseCommand(const std::string& text) {
    Record record;
    record.code = find_local_gm_index(text);
    if (record.code < 0) return record;
    const size_t at = localCommands()[size_t(record.code)].size();
    const char* rest = at <= text.size() ? text.c_str() + at : "";
    if (takesInteger(record.code)) record.value = readInteger(rest);
    if (takesDecimal(record.code)) record.value = readThousandths(rest);
    return record;
}

void GMCommand::send_gm_to_client(const std::string& text) {
    Record record = parseCommand(text);
    if (record.code < 0) return;
    const std::string& name = localCommands()[size_t(record.code)];
    if (UIDebugText* debug = UIDebugText::getInstance())
        debug->SetFormatDebugInfo(0xFFFFFF, char(255), "GM LOCAL: %s", name.c_str());
    engine::log("GM LOCAL: %s", name.c_str());
    // The batch runs before this command's own record is posted, so listeners see the records of
    // its lines first. Without m_inBatch a file naming this command would recurse without end.
    if (record.code == kLoadCmdsFromFile) {
        if (m_inBatch) engine::log("GMCommand: \"%s\" inside the batch does not run it again", name.c_str());
        else load_cmds_from_file();
    }
    // Listeners get a pointer to a local record and must copy what they want to keep after the
    // dispatch.
    if (engine::EventDispatcher* d = getEventDispatcher()) d->dispatchCustomEvent(kEventCommand, &record);
}

void GMCommand::load_cmds_from_file() {
    std::vector<std::string> lines;
    if (!UtilUI::readFileVector(kBatchFile, lines, true)) return;
    m_inBatch = true;
    for (const std::string& line : lines)
        if (find_local_gm_index(line) != -1) send_gm_to_client(line);
    m_inBatch = false;
}
