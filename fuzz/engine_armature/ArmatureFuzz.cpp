// Feeds arbitrary bytes to the armature export reader and walks everything it keeps.
#include <cstdint>
#include <string>

#include "engine/ArmatureData.h"
#include "engine/Log.h"

// Parses the input as one export text and stops early if the reader refuses it. For an accepted
// file it checks the bone limit, then that each listed movement name resolves and that event and
// bone frames fall inside their movement.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser silences the log once per process, before the first parse.
    static bool quiet = [] {
        engine::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    engine::ArmatureFile file;
    std::string error;
    if (!engine::armature_reader::parse(text, "game_field/arma/fuzz.ExportJson", &file, &error)) return 0;
    size_t n = 0;
    for (const auto& a : file.armatures) {
        if (a.bones.size() > engine::armature_reader::MAX_BONES) __builtin_trap();
        // The sum makes the loop touch each bone's displays and name; its value is unused.
        for (const auto& b : a.bones) n += b.displays.size() + b.name.size();
    }
    for (const auto& an : file.animations) {
        if (an.movementNames.size() != an.movements.size()) __builtin_trap();
        for (const auto& name : an.movementNames) {
            const engine::MovementData* m = an.getMovement(name);
            // A duration of 1 permits only frame 0, so anything lower would leave no valid frame.
            if (!m || m->duration < 1) __builtin_trap();
            for (const auto& e : m->events)
                if (e.frame < 0 || e.frame >= m->duration) __builtin_trap();
            for (const auto& kv : m->boneFrames)
                for (const auto& f : kv.second)
                    if (f.frame < 0 || f.frame >= m->duration) __builtin_trap();
        }
    }
    (void)n;
    return 0;
}
