#pragma once
// Shader programs. Nothing is compiled on this platform: a program keeps its two source texts,
// the uniforms they declare and, for the engine's own programs, which colour effect the software
// renderer applies in their place. A source that could never compile (empty, or without a main
// function, or with unbalanced braces) gives no program.
//
// The engine's own programs, by name in the program cache (each in a model-view variant and a
// "_noMVP" variant whose vertices are already in world space):
//   SHADER_NAME_POSITION_TEXTURE_COLOR(_NO_MVP)   textured, tinted by the vertex colour
//   SHADER_NAME_POSITION_COLOR(_NO_MVP)           untextured (colour layers, draw nodes)
//   SHADER_NAME_SATURATION(_NO_MVP)               the saturation/value effect: uniforms
//                                                 u_saturation, u_value (offsets in -1..1)
//   SHADER_NAME_EDGE(_NO_MVP)                     the edge effect: u_edgeFactor, u_edgeAlphaLimit
//                                                 (plus u_saturation, u_value)
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class GLProgram : public Ref {
public:
    // What the software renderer does for the program.
    enum class Effect { Plain, Color, Saturation, Edge, Custom };

    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;
    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    static const char* const SHADER_NAME_POSITION_COLOR;
    static const char* const SHADER_NAME_POSITION_COLOR_NO_MVP;
    static const char* const SHADER_NAME_SATURATION;
    static const char* const SHADER_NAME_SATURATION_NO_MVP;
    static const char* const SHADER_NAME_EDGE;
    static const char* const SHADER_NAME_EDGE_NO_MVP;

    struct UniformInfo {
        std::string type;  // "float", "vec2", "vec4", "sampler2D", ...
        std::string name;
    };

    // Autoreleased; null (and a log line) when either text cannot compile.
    static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);
    // Reads both files through FileUtils; null when a file is missing or cannot compile.
    static GLProgram* createWithFilenames(const std::string& vertexFile, const std::string& fragmentFile);
    bool initWithByteArrays(const char* vertexSource, const char* fragmentSource);

    const std::string& getVertexSource() const { return _vertex; }
    const std::string& getFragmentSource() const { return _fragment; }
    // Why the last init failed ("" after a success).
    const std::string& getErrorLog() const { return _error; }
    // Uniforms declared in either text, in order of appearance, each once.
    const std::vector<UniformInfo>& getUniforms() const { return _uniforms; }
    bool hasUniform(const std::string& name) const;

    Effect getEffect() const { return _effect; }
    void setEffect(Effect e) { _effect = e; }
    // False for the _noMVP variants (vertices already in world space).
    bool usesModelView() const { return _modelView; }
    void setUsesModelView(bool v) { _modelView = v; }
    // The name it was registered under in the cache ("" for a program of the game's own).
    const std::string& getName() const { return _name; }

    // The check a compiler would fail on; returns "" when the text is acceptable.
    static std::string checkSource(const char* source);

private:
    friend class GLProgramCache;
    GLProgram() = default;
    void collectUniforms(const std::string& text);

    std::string _vertex, _fragment, _error, _name;
    std::vector<UniformInfo> _uniforms;
    Effect _effect = Effect::Custom;
    bool _modelView = true;
};

// Programs by name. The engine's own programs are made on first request.
class GLProgramCache {
public:
    static GLProgramCache* getInstance();
    static void destroyInstance();

    // Null for a name that is neither built in nor added.
    GLProgram* getGLProgram(const std::string& key);
    // Retains the program under the key (replacing an earlier one).
    void addGLProgram(GLProgram* program, const std::string& key);
    void reloadDefaultGLPrograms() {}
    ~GLProgramCache();

private:
    GLProgramCache() = default;
    std::map<std::string, GLProgram*> _programs;
};

}  // namespace engine
