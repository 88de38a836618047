// Feeds arbitrary bytes, as the file they read, to the small table readers: the effect table, the
// video captions, the language table, the sound list, the site links and the shader table. The
// first byte picks the reader; the rest is the file, served through the table read hook.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Common/TableFileRead.h"
#include "GameRender/Effect/EffectDataMgr.h"
#include "GameRender/Map/MapObjShader.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Sound/SoundEnvelope.h"
#include "Stream/LanguageWord.h"
#include "UI/VideoCaptionConfig.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {
std::vector<uint8_t> g_file;

unsigned char* serveFile(const char*, unsigned* size) {
    auto* out = static_cast<unsigned char*>(std::malloc(g_file.size() + 1));
    if (!g_file.empty()) std::memcpy(out, g_file.data(), g_file.size());
    out[g_file.size()] = 0;
    *size = unsigned(g_file.size() + 1);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        engine::setLogSink([](const std::string&) {});
        SetTableFileRead(serveFile);
        return true;
    }();
    (void)ready;
    if (!data || size == 0) return 0;
    g_file.assign(data + 1, data + size);
    size_t n = 0;
    switch (data[0] % 6) {
        case 0: {
            EffectDataMgr effects;
            for (const auto& [id, row] : effects.getAll()) n += size_t(id) + row.armaName.size();
            break;
        }
        case 1: {
            VideoCaptionConfig captions("game_field/config/videoCaption.slk");
            n += captions.videoCount();
            if (const auto* c = captions.findCaptionAt("op", 1.f)) n += size_t(c->langIdx);
            break;
        }
        case 2: {
            CLanguageWord words;
            words.Initialize(CLanguageWord::kDefaultPath);
            for (int id : {0, 1, 2, 99999, CLanguageWord::kFirstHighId, CLanguageWord::kFirstHighId + 1})
                n += words.GetRelativeWord(id).size();
            break;
        }
        case 3: {
            // One front end for every input: its mixer thread is started once.
            static SoundEnvelope* sound = SoundEnvelope::getInstance();
            sound->ReloadAudioList("game_field/config/audiolist.slk");
            break;
        }
        case 4: {
            NewFileReadSLK table;
            table.GetInfoFromMemory(g_file.empty() ? static_cast<void*>(&table) : g_file.data(),
                                    unsigned(g_file.size()));
            MapSiteLinkMgr links;
            links.loadFromTable(table);
            break;
        }
        case 5: {
            MapObjShader shader;
            shader.loadSlkData(MapObjShader::kTablePath);
            break;
        }
    }
    engine::clearMessageBoxes();
    return n == 0xdeadbeef ? 1 : 0;
}
