// Feeds arbitrary bytes to the flattening reader (split at the first NUL into two texts read into
// one reader) and walks everything it built: keys, nodes and the sections of every text value.
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/CJsonMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string first = bytes.substr(0, bytes.find('\0'));
    std::string second = first.size() < bytes.size() ? bytes.substr(first.size() + 1) : std::string();
    CJsonMgr json;
    json.InitWithString(first.c_str());
    json.InitWithString(second.c_str());
    unsigned long sum = 0;
    for (int i = 0; i < json.GetKeyCount(); ++i) {
        const CJsonMgr::KeyRecord* r = json.GetKeyRecord(i);
        const char* text = nullptr;
        sum += unsigned(json.GetKey(r->name, &text)) + std::strlen(text);
        const char* out = nullptr;
        for (short k = 0; k < 3; ++k) sum += unsigned(json.GetSectionByArray(r->name, k, &out));
        sum += unsigned(json.GetSectionByMap(r->name, "h", &out));
    }
    for (int n = 0; n < json.GetNodeCount(); ++n) {
        const CJsonMgr::KeyNode* node = json.GetNode(n);
        const char* text = nullptr;
        sum += unsigned(json.GetKeyHandleValue(n, &text));
        sum += unsigned(json.GetKeyHandle(-1, node->name, node->arrayIndex));
        sum += unsigned(json.SetKeyHandle(n, "#", 3, -1));
    }
    return sum == 0xFFFFFFFFul ? 1 : 0;
}
