#pragma once
// Data of skeletal armatures, read from export files in a JSON format of our own (under
// "game_field/arma/", named *.ExportJson like the editor's exports):
//
//   {
//     "format": "isogame-armature", "version": 1,
//     "contentScale": 1.0,                 (optional, default 1: the scale the export was made at)
//     "textures": ["npc_man20.png"],       (optional: picture sheets beside the file; default the
//                                           file's name without extension + "0.png")
//     "armatures": [
//       { "name": "npc_man2",
//         "scale": 1.0,                    (optional: this armature's export scale, default
//                                           contentScale; nodes are drawn at 1 / scale)
//         "bones": [
//           { "name": "body", "parent": "",     (a parent names an earlier bone)
//             "x": 0, "y": 0, "rotation": 0, "scaleX": 1, "scaleY": 1, "z": 0,  (all optional)
//             "displays": [
//               { "type": "sprite",        ("sprite" is the only kind with a picture; "armature"
//                                           and "particle" are kept as data only)
//                 "name": "body.png",      (a frame of the sprite-frame cache, or else)
//                 "texture": 0, "rect": [x, y, w, h],  (a rectangle of sheet 0 of "textures")
//                 "anchor": [0.5, 0.5], "x": 0, "y": 0 } ] } ] } ],
//     "animations": [
//       { "name": "npc_man2",              (the armature the movements belong to)
//         "movements": [
//           { "name": "idle#0#1", "frames": 30,  (frames at 60 per second; at least 1)
//             "loop": true, "durationTo": 0,     (blend-in frames before the first frame)
//             "speed": 1.0,                      (optional: the movement's own speed scale)
//             "events": [ { "frame": 10, "name": "step", "bone": "body" } ],
//             "bones": { "body": [ { "frame": 0, "x": 0, "y": 0, "rotation": 0,
//                                    "scaleX": 1, "scaleY": 1, "opacity": 255,
//                                    "display": 0 } ] } } ] } ]   (display -1 hides the bone)
//   }
//
// A file without the format tag, of another version, or that is not valid JSON is refused as a
// whole. Inside a good file, a bone with an empty or repeated name, a movement with an empty
// name or fewer than 1 frame, and a key frame or event outside the movement are skipped with a
// log line; the rest of the file is kept. Counts are capped (MAX_* below).
#include <map>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine {

struct DisplayData {
    enum class Type { Sprite, Armature, Particle };
    Type type = Type::Sprite;
    std::string name;
    int texture = 0;  // index into the file's texture list
    Rect rect;        // in the sheet; empty: the frame by name, or the whole sheet
    Vec2 anchor{0.5f, 0.5f};
    Vec2 offset;  // position inside the bone
};

struct BoneData {
    std::string name;
    std::string parent;
    Vec2 position;
    float rotation = 0.f;
    float scaleX = 1.f, scaleY = 1.f;
    int z = 0;
    std::vector<DisplayData> displays;
};

struct ArmatureData {
    std::string name;
    float scale = 1.f;            // the armature's export scale ("the content scale recorded in its data")
    std::vector<BoneData> bones;  // parents before children
    const BoneData* getBoneData(const std::string& boneName) const;
};

struct FrameData {
    int frame = 0;
    Vec2 position;
    float rotation = 0.f;
    float scaleX = 1.f, scaleY = 1.f;
    int opacity = 255;
    int display = 0;  // index into the bone's displays; -1 hides it
};

struct FrameEventData {
    int frame = 0;
    std::string name;
    std::string bone;
};

struct MovementData {
    std::string name;
    int duration = 1;  // frames
    bool loop = false;
    int durationTo = 0;                                        // blend-in frames
    float scale = 1.f;                                         // the movement's own speed
    std::vector<FrameEventData> events;                        // sorted by frame, file order within one
    std::map<std::string, std::vector<FrameData>> boneFrames;  // sorted by frame
};

struct AnimationData {
    std::string name;
    std::vector<std::string> movementNames;  // in file order
    std::map<std::string, MovementData> movements;
    const MovementData* getMovement(const std::string& movementName) const;
    size_t getMovementCount() const { return movementNames.size(); }
};

// What one export file brought in (names of what it added, the texture files it uses).
struct RelativeData {
    std::vector<std::string> armatures;
    std::vector<std::string> animations;
    std::vector<std::string> textures;  // full package paths of the sheets
};

struct ArmatureFile {
    float contentScale = 1.f;
    std::vector<std::string> textures;  // package paths
    std::vector<ArmatureData> armatures;
    std::vector<AnimationData> animations;
};

namespace armature_reader {
constexpr size_t MAX_BONES = 256;
constexpr size_t MAX_DISPLAYS = 64;
constexpr size_t MAX_MOVEMENTS = 1024;
constexpr int MAX_FRAMES = 100000;
constexpr size_t MAX_EVENTS = 4096;
extern const char* const FORMAT_TAG;  // "isogame-armature"

// Parses one export. path gives the folder the texture names are relative to. False (with the
// reason) when the file is refused.
bool parse(const std::string& text, const std::string& path, ArmatureFile* out, std::string* error);
}  // namespace armature_reader

}  // namespace engine
