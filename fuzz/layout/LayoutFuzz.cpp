// Feeds arbitrary bytes to the layout reader; a tree it builds is cloned, searched and measured,
// then everything is released.
#include <cstdint>
#include <string>

#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"

namespace {
void walk(engine::Node* n, int depth) {
    // Each scroll view adds its container as a level of its own.
    if (depth > 2 * engine::ui::GUIReader::MAX_DEPTH + 2) __builtin_trap();
    const engine::Size& s = n->getContentSize();
    if (!(s.width >= 0.f) || !(s.height >= 0.f)) __builtin_trap();
    for (engine::Node* c : n->getChildren()) walk(c, depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    engine::ui::Widget* w = engine::ui::GUIReader::getInstance()->widgetFromJsonString(text, "fuzz/layout.ExportJson",
                                                                                       false);
    if (w) {
        walk(w, 0);
        engine::ui::Widget* copy = w->clone();
        walk(copy, 0);
        engine::ui::Helper::seekWidgetByPath(copy, "a/b/c");
        engine::ui::Helper::seekWidgetByName(copy, "btn_ok");
    }
    engine::clearMessageBoxes();
    engine::AutoreleasePool::getInstance()->clear();
    return 0;
}
