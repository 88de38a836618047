// Feeds arbitrary bytes to the readers of text that comes with the content: the talk markup and
// a text widget name's style tail. The first byte picks the reader.
#include <cstdint>
#include <string>

#include "Common/UtilUI.h"
#include "UI/UiColorText.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/ui/Widgets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (!data || size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t n = 0;
    if (data[0] & 1) {
        engine::ui::Text* label = engine::ui::Text::create("text", "", 20.f);
        label->setCustomTag(0);
        label->setName("label+" + text);
        UtilUI::HandleCustomLabel(label);
        n += label->getName().size();
    } else {
        for (const UiColorText::Run& r : UiColorText::parseMarkup(text)) n += r.text.size() + size_t(r.kind);
    }
    engine::clearMessageBoxes();
    engine::AutoreleasePool::getInstance()->clear();
    return n == 0xdeadbeef ? 1 : 0;
}
