// Feeds arbitrary text to the host's input-script reader and replays what it accepted through the
// input driver with no listener.
#include <cstdint>
#include <string>

#include "engine/Director.h"
#include "engine/InputDriver.h"
#include "engine/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const uint8_t*>("")), size);
    engine::InputScript s = engine::InputScript::parse(text);
    {
        engine::InputDriver d;
        size_t n = 0;
        for (const auto& c : s.commands) {
            if (++n > 200) break;
            d.apply(c);
            d.beginFrame();
        }
        for (int i = 0; i < 50 && d.busy(); ++i) d.beginFrame();
    }
    engine::Director::destroyInstance();
    return 0;
}
