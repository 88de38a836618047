/*
 * Turns the JSON text of one armature export into plain structs that are looked up by name
 * afterwards. parse() checks the text, format tag and version, then fills the result section by
 * section: sheet paths, armatures with their bones and displays, animations with their movements
 * and key frames. The small lookup helpers replace a missing or mistyped member by a default, so
 * damage inside an accepted file costs the value or entry concerned, not the file. Order matters
 * twice: a parent has to be listed before its bone, and events and key frames are sorted by frame
 * before they are stored.
 */
#include "engine/ArmatureData.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/Log.h"

namespace engine {

const char* const armature_reader::FORMAT_TAG = "isogame-armature";

const BoneData* ArmatureData::getBoneData(const std::string& boneName) const {
    for (const BoneData& b : bones)
        if (b.name == boneName) return &b;
    return nullptr;
}

const MovementData* AnimationData::getMovement(const std::string& movementName) const {
    auto it = movements.find(movementName);
    return it == movements.end() ? nullptr : &it->second;
}

namespace {

using Value = rapidjson::Value;
// Coordinates, angles and scales beyond this are refused as the default: nothing the editor
// exports comes near it, and it keeps every product finite.
constexpr double kMaxMagnitude = 1e7;

float num(const Value& o, const char* key, float def) {
    if (!o.IsObject()) return def;
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsNumber()) return def;
    double d = it->value.GetDouble();
    return std::isfinite(d) && std::fabs(d) <= kMaxMagnitude ? static_cast<float>(d) : def;
}

int integer(const Value& o, const char* key, int def) {
    if (!o.IsObject()) return def;
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsNumber()) return def;
    double d = it->value.GetDouble();
    // The range has to be tested on the double, because casting one that does not fit an int is
    // undefined. The cast drops the fraction, so 2.9 becomes 2.
    if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) return def;
    return static_cast<int>(d);
}

bool flag(const Value& o, const char* key, bool def) {
    if (!o.IsObject()) return def;
    auto it = o.FindMember(key);
    if (it == o.MemberEnd()) return def;
    if (it->value.IsBool()) return it->value.GetBool();
    if (it->value.IsNumber()) return it->value.GetDouble() != 0.0;
    return def;
}

std::string text(const Value& o, const char* key) {
    if (!o.IsObject()) return "";
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsString()) return "";
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

const Value* array(const Value& o, const char* key) {
    if (!o.IsObject()) return nullptr;
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsArray()) return nullptr;
    return &it->value;
}

// Up to n numbers of an array member into out (missing entries keep their value).
void numbers(const Value& o, const char* key, float* out, size_t n) {
    const Value* a = array(o, key);
    if (!a) return;
    for (rapidjson::SizeType i = 0; i < a->Size() && i < n; ++i) {
        // An unusable entry leaves its slot alone and still uses up its position: ["a", 1] over
        // the anchor default 0.5, 0.5 gives 0.5, 1.
        const Value& v = (*a)[i];
        if (v.IsNumber() && std::isfinite(v.GetDouble()) && std::fabs(v.GetDouble()) <= kMaxMagnitude)
            out[i] = static_cast<float>(v.GetDouble());
    }
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string stemPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/hero" stays whole, while
    // "a.b/hero.json" becomes "a.b/hero".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

DisplayData readDisplay(const Value& d) {
    DisplayData out;
    std::string type = text(d, "type");
    if (type == "armature") out.type = DisplayData::Type::Armature;
    else if (type == "particle") out.type = DisplayData::Type::Particle;
    out.name = text(d, "name");
    out.texture = std::max(0, integer(d, "texture", 0));
    float r[4] = {0, 0, 0, 0};
    numbers(d, "rect", r, 4);
    // Without a positive width and height the rect stays at its default, which stands for the
    // frame by name or the whole sheet.
    if (r[2] > 0.f && r[3] > 0.f) out.rect = Rect(r[0], r[1], r[2], r[3]);
    float a[2] = {0.5f, 0.5f};
    numbers(d, "anchor", a, 2);
    out.anchor = Vec2(a[0], a[1]);
    out.offset = Vec2(num(d, "x", 0.f), num(d, "y", 0.f));
    return out;
}

void readArmature(const Value& a, float defaultScale, const std::string& file, ArmatureData* out) {
    out->name = text(a, "name");
    out->scale = num(a, "scale", defaultScale);
    // Nodes are drawn at 1 / scale, so zero or a negative value cannot be used and 1 takes its
    // place.
    if (!(out->scale > 0.f)) out->scale = 1.f;
    const Value* bones = array(a, "bones");
    if (!bones) return;
    // Names of the bones accepted so far. It serves both checks below: a name found in it is a
    // repeat, a parent not found in it is unknown.
    std::set<std::string> seen;
    for (const Value& b : bones->GetArray()) {
        if (out->bones.size() >= armature_reader::MAX_BONES) {
            log("armature '%s' in %s: more than %zu bones, the rest skipped", out->name.c_str(), file.c_str(),
                armature_reader::MAX_BONES);
            break;
        }
        BoneData bd;
        bd.name = text(b, "name");
        if (bd.name.empty() || seen.count(bd.name)) {
            log("armature '%s' in %s: bone without a name or repeated ('%s') skipped", out->name.c_str(), file.c_str(),
                bd.name.c_str());
            continue;
        }
        bd.parent = text(b, "parent");
        // The parent has to be accepted already, which keeps parents before children in the vector
        // and rules out cycles: a bone naming itself or a later bone is moved to the root.
        if (!bd.parent.empty() && !seen.count(bd.parent)) {
            log("armature '%s' in %s: bone '%s' names an unknown parent '%s'; it hangs at the root", out->name.c_str(),
                file.c_str(), bd.name.c_str(), bd.parent.c_str());
            bd.parent.clear();
        }
        bd.position = Vec2(num(b, "x", 0.f), num(b, "y", 0.f));
        bd.rotation = num(b, "rotation", 0.f);
        bd.scaleX = num(b, "scaleX", 1.f);
        bd.scaleY = num(b, "scaleY", 1.f);
        bd.z = integer(b, "z", 0);
        if (const Value* ds = array(b, "displays")) {
            for (const Value& d : ds->GetArray()) {
                if (bd.displays.size() >= armature_reader::MAX_DISPLAYS) break;
                if (d.IsObject()) bd.displays.push_back(readDisplay(d));
            }
        }
        // Recorded before the move below, which takes the name out of bd, and after the parent
        // check, so a bone cannot be its own parent.
        seen.insert(bd.name);
        out->bones.push_back(std::move(bd));
    }
}

void readMovement(const Value& m, const std::string& file, AnimationData* anim) {
    MovementData md;
    md.name = text(m, "name");
    md.duration = integer(m, "frames", 0);
    // The name is the key in anim->movements, so a repeat is refused and the first one stays. The
    // limits on duration also bound the frame numbers and key counts accepted further down.
    if (md.name.empty() || md.duration < 1 || md.duration > armature_reader::MAX_FRAMES ||
        anim->movements.count(md.name)) {
        log("animation '%s' in %s: movement '%s' skipped (no name, repeated, or a frame count outside 1..%d)",
            anim->name.c_str(), file.c_str(), md.name.c_str(), armature_reader::MAX_FRAMES);
        return;
    }
    md.loop = flag(m, "loop", false);
    md.durationTo = std::clamp(integer(m, "durationTo", 0), 0, armature_reader::MAX_FRAMES);
    md.scale = num(m, "speed", 1.f);
    if (!(md.scale >= 0.f)) md.scale = 1.f;
    if (const Value* evs = array(m, "events")) {
        for (const Value& e : evs->GetArray()) {
            if (md.events.size() >= armature_reader::MAX_EVENTS) break;
            FrameEventData ev;
            // The default of -1 makes an event without a frame fail the range check. Frames count
            // from 0: with 30 frames, 29 is the last one accepted.
            ev.frame = integer(e, "frame", -1);
            ev.name = text(e, "name");
            ev.bone = text(e, "bone");
            if (ev.frame < 0 || ev.frame >= md.duration || ev.name.empty()) {
                log("movement '%s' in %s: frame event '%s' at frame %d skipped", md.name.c_str(), file.c_str(),
                    ev.name.c_str(), ev.frame);
                continue;
            }
            md.events.push_back(std::move(ev));
        }
        std::stable_sort(md.events.begin(), md.events.end(),
                         [](const FrameEventData& a, const FrameEventData& b) { return a.frame < b.frame; });
    }
    auto bones = m.IsObject() ? m.FindMember("bones") : m.MemberEnd();
    if (m.IsObject() && bones != m.MemberEnd() && bones->value.IsObject()) {
        for (auto& kv : bones->value.GetObject()) {
            if (!kv.value.IsArray()) continue;
            std::vector<FrameData> frames;
            for (const Value& f : kv.value.GetArray()) {
                // At most as many keys as the movement has frames are kept. They count in file
                // order, before sorting, so it is the keys at the end of the list that go.
                if (frames.size() >= static_cast<size_t>(md.duration)) break;
                FrameData fd;
                fd.frame = integer(f, "frame", -1);
                if (fd.frame < 0 || fd.frame >= md.duration) continue;
                fd.position = Vec2(num(f, "x", 0.f), num(f, "y", 0.f));
                fd.rotation = num(f, "rotation", 0.f);
                fd.scaleX = num(f, "scaleX", 1.f);
                fd.scaleY = num(f, "scaleY", 1.f);
                fd.opacity = std::clamp(integer(f, "opacity", 255), 0, 255);
                // -1 hides the bone, and anything lower is raised to it; a missing index means the
                // first display.
                fd.display = std::max(-1, integer(f, "display", 0));
                frames.push_back(fd);
            }
            std::stable_sort(frames.begin(), frames.end(),
                             [](const FrameData& a, const FrameData& b) { return a.frame < b.frame; });
            // A bone left without keys gets no entry, so a list found in boneFrames has at least
            // one frame. If the export repeats a bone, its last non-empty list replaces the
            // earlier one.
            if (!frames.empty())
                md.boneFrames[std::string(kv.name.GetString(), kv.name.GetStringLength())] = std::move(frames);
        }
    }
    // The name list keeps the file order that the map loses. It is filled first, while md still
    // has its name, and repeats were refused above, so both have the same number of entries.
    anim->movementNames.push_back(md.name);
    anim->movements.emplace(md.name, std::move(md));
}

}  // namespace

// The result is emptied first, so a refused file leaves nothing from an earlier call. error is
// written only on failure.
bool armature_reader::parse(const std::string& json, const std::string& path, ArmatureFile* out, std::string* error) {
    *out = ArmatureFile();
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError()) {
        *error = std::string("not valid JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                 std::to_string(doc.GetErrorOffset()) + ")";
        return false;
    }
    if (!doc.IsObject() || text(doc, "format") != FORMAT_TAG) {
        *error = std::string("not an armature export (format tag \"") + FORMAT_TAG + "\" missing)";
        return false;
    }
    if (integer(doc, "version", 0) != 1) {
        *error = "armature export of an unknown version";
        return false;
    }
    out->contentScale = num(doc, "contentScale", 1.f);
    if (!(out->contentScale > 0.f)) out->contentScale = 1.f;
    std::string folder = folderOf(path);
    // An empty list counts as given and yields no sheets; only a missing or mistyped member leads
    // to the name built from path.
    if (const Value* ts = array(doc, "textures")) {
        for (const Value& t : ts->GetArray())
            if (t.IsString() && t.GetStringLength() > 0) out->textures.push_back(folder + t.GetString());
    } else {
        // "arma/npc_man2.ExportJson" gives "arma/npc_man20.png".
        out->textures.push_back(stemPath(path) + "0.png");
    }
    if (const Value* as = array(doc, "armatures")) {
        for (const Value& a : as->GetArray()) {
            ArmatureData ad;
            readArmature(a, out->contentScale, path, &ad);
            if (ad.name.empty()) {
                log("%s: armature without a name skipped", path.c_str());
                continue;
            }
            out->armatures.push_back(std::move(ad));
        }
    }
    if (const Value* an = array(doc, "animations")) {
        for (const Value& a : an->GetArray()) {
            AnimationData ad;
            ad.name = text(a, "name");
            if (ad.name.empty()) {
                log("%s: animation without a name skipped", path.c_str());
                continue;
            }
            if (const Value* ms = array(a, "movements")) {
                for (const Value& m : ms->GetArray()) {
                    // Only accepted movements count towards the limit, because readMovement adds a
                    // name only when it keeps the movement.
                    if (ad.movementNames.size() >= MAX_MOVEMENTS) break;
                    readMovement(m, path, &ad);
                }
            }
            out->animations.push_back(std::move(ad));
        }
    }
    return true;
}

}  // namespace engine
