/*
 * Builds shader program records from source text and hands them out by name. Creation checks both
 * texts, stores them and scans them for uniform declarations; no GL call is made. The cache makes
 * a built-in program from a table on first request, tagging it with its effect and its vertex
 * space, while programs created from outside sources keep the Custom effect until someone sets
 * another. The cache holds one reference per entry, and its lookups return borrowed pointers.
 */
#include "engine/GLProgram.h"

#include <cctype>
#include <cstring>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
const char* const GLProgram::SHADER_NAME_SATURATION = "ShaderSaturation";
const char* const GLProgram::SHADER_NAME_SATURATION_NO_MVP = "ShaderSaturation_noMVP";
const char* const GLProgram::SHADER_NAME_EDGE = "ShaderEdge";
const char* const GLProgram::SHADER_NAME_EDGE_NO_MVP = "ShaderEdge_noMVP";

namespace {

const char* kVertMVP = R"(attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 CC_MVPMatrix;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = CC_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// Applies only the projection matrix, so the vertices must already carry the node's transform.
const char* kVertNoMVP = R"(attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 CC_PMatrix;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = CC_PMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// Colours are treated as premultiplied by alpha in the effect shaders below, where vec3(c.a)
// stands for white and c.a is the upper limit of each channel.
const char* kFragTexture = R"(varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    gl_FragColor = v_color * texture2D(CC_Texture0, v_texCoord);
}
)";

const char* kFragColor = R"(varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

// Saturation s and value v are offsets in -1..1: s < 0 greys, s > 0 makes vivid; v < 0 darkens
// toward black, v > 0 lightens toward white.
const char* kFragSaturation = R"(varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform float u_saturation;
uniform float u_value;
void main() {
    vec4 c = v_color * texture2D(CC_Texture0, v_texCoord);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    vec3 rgb = mix(vec3(grey), c.rgb, 1.0 + u_saturation);
    rgb = u_value < 0.0 ? rgb * (1.0 + u_value) : mix(rgb, vec3(c.a), u_value);
    gl_FragColor = vec4(clamp(rgb, 0.0, c.a), c.a);
}
)";

// The edge effect brightens the picture where its alpha falls below the limit (the outline of a
// selected object).
const char* kFragEdge = R"(varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform float u_saturation;
uniform float u_value;
uniform float u_edgeFactor;
uniform float u_edgeAlphaLimit;
void main() {
    vec4 c = v_color * texture2D(CC_Texture0, v_texCoord);
    float edge = c.a < u_edgeAlphaLimit ? u_edgeFactor : 0.0;
    gl_FragColor = vec4(mix(c.rgb, vec3(c.a), edge), c.a);
}
)";

// One row per built-in program: its cache name, its two sources, the effect the renderer applies
// and whether it uses the model-view transform.
struct Builtin {
    const char* name;
    const char* vert;
    const char* frag;
    GLProgram::Effect effect;
    bool mvp;
};

// Each effect appears twice with the same fragment source; only the vertex source and the mvp flag
// differ, and those two must agree.
const Builtin kBuiltins[] = {
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, kVertMVP, kFragTexture, GLProgram::Effect::Plain, true},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, kVertNoMVP, kFragTexture, GLProgram::Effect::Plain, false},
    {GLProgram::SHADER_NAME_POSITION_COLOR, kVertMVP, kFragColor, GLProgram::Effect::Color, true},
    {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kVertNoMVP, kFragColor, GLProgram::Effect::Color, false},
    {GLProgram::SHADER_NAME_SATURATION, kVertMVP, kFragSaturation, GLProgram::Effect::Saturation, true},
    {GLProgram::SHADER_NAME_SATURATION_NO_MVP, kVertNoMVP, kFragSaturation, GLProgram::Effect::Saturation, false},
    {GLProgram::SHADER_NAME_EDGE, kVertMVP, kFragEdge, GLProgram::Effect::Edge, true},
    {GLProgram::SHADER_NAME_EDGE_NO_MVP, kVertNoMVP, kFragEdge, GLProgram::Effect::Edge, false},
};

GLProgramCache* s_cache = nullptr;

bool isIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// A plain text scan, not a parse: it tests for empty text, then a main function, then brace
// balance, and returns the first problem found.
std::string GLProgram::checkSource(const char* source) {
    if (!source || !*source) return "empty source";
    std::string s(source);
    // A main function: "main" as a whole word followed by "(".
    bool hasMain = false;
    for (size_t p = s.find("main"); p != std::string::npos; p = s.find("main", p + 1)) {
        // Skips names that merely end in "main", such as "domain(". A longer name such as
        // "mainColor(" fails the test for the bracket below.
        if (p > 0 && isIdent(s[p - 1])) continue;
        size_t q = p + 4;
        while (q < s.size() && std::isspace(static_cast<unsigned char>(s[q]))) ++q;
        if (q < s.size() && s[q] == '(') {
            hasMain = true;
            break;
        }
    }
    if (!hasMain) return "no main function";
    long depth = 0;
    for (char c : s) {
        if (c == '{') ++depth;
        // Fails as soon as a closing brace comes before its opening one, so "}{" is refused
        // although its counts match.
        if (c == '}' && --depth < 0) return "unbalanced braces";
    }
    if (depth != 0) return "unbalanced braces";
    return "";
}

GLProgram* GLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource) {
    auto* p = new GLProgram();
    if (!p->initWithByteArrays(vertexSource, fragmentSource)) {
        // The error text belongs to the program, so it is logged before the delete. A failed
        // program was never autoreleased and is deleted directly.
        log("GLProgram: cannot build a program: %s", p->_error.c_str());
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

GLProgram* GLProgram::createWithFilenames(const std::string& vertexFile, const std::string& fragmentFile) {
    FileUtils* fu = FileUtils::getInstance();
    std::string v = fu->getStringFromFile(vertexFile);
    std::string f = fu->getStringFromFile(fragmentFile);
    // An empty file is handled like an unreadable one. When both texts are empty the log names the
    // vertex file.
    if (v.empty() || f.empty()) {
        log("GLProgram: cannot read shader file '%s'", (v.empty() ? vertexFile : fragmentFile).c_str());
        return nullptr;
    }
    return createWithByteArrays(v.c_str(), f.c_str());
}

bool GLProgram::initWithByteArrays(const char* vertexSource, const char* fragmentSource) {
    _uniforms.clear();
    std::string ev = checkSource(vertexSource);
    std::string ef = checkSource(fragmentSource);
    // Both texts are checked before either is stored, which also keeps a null pointer away from
    // the string assignments below. After a failure the uniform list is empty but the earlier
    // sources remain; if both texts fail, the vertex error is the one reported.
    if (!ev.empty() || !ef.empty()) {
        _error = !ev.empty() ? "vertex shader: " + ev : "fragment shader: " + ef;
        return false;
    }
    _error.clear();
    _vertex = vertexSource;
    _fragment = fragmentSource;
    collectUniforms(_vertex);
    collectUniforms(_fragment);
    return true;
}

// Splits each declaration into identifiers, drops the precision word, then takes the first as the
// type and the rest as names. "uniform lowp vec4 a, b[4];" gives the tokens lowp, vec4, a, b and
// so records a and b, both as vec4.
void GLProgram::collectUniforms(const std::string& text) {
    // "uniform TYPE NAME[, NAME...];" with an optional precision word.
    size_t p = 0;
    while ((p = text.find("uniform", p)) != std::string::npos) {
        // "uniform" must stand alone: "uniforms" and "myuniform" are stepped over.
        bool word = (p == 0 || !isIdent(text[p - 1])) && (p + 7 < text.size() && !isIdent(text[p + 7]));
        size_t end = text.find(';', p);
        if (!word || end == std::string::npos) {
            p += 7;
            continue;
        }
        std::vector<std::string> tokens;
        std::string cur;
        for (size_t i = p + 7; i < end; ++i) {
            char c = text[i];
            if (isIdent(c)) {
                cur += c;
            } else {
                if (!cur.empty()) tokens.push_back(cur);
                cur.clear();
                // Without this jump the 4 of "b[4]" would be recorded as a uniform name.
                if (c == '[') {  // array size: skip to the bracket's end
                    size_t close = text.find(']', i);
                    if (close == std::string::npos || close > end) break;
                    i = close;
                }
            }
        }
        if (!cur.empty()) tokens.push_back(cur);
        size_t t = 0;
        if (t < tokens.size() && (tokens[t] == "lowp" || tokens[t] == "mediump" || tokens[t] == "highp")) ++t;
        if (t + 1 < tokens.size()) {
            std::string type = tokens[t];
            // A name declared in both shaders is listed once, with the type from the vertex text,
            // which is scanned first.
            for (size_t k = t + 1; k < tokens.size(); ++k)
                if (!hasUniform(tokens[k])) _uniforms.push_back({type, tokens[k]});
        }
        p = end;
    }
}

bool GLProgram::hasUniform(const std::string& name) const {
    for (const auto& u : _uniforms)
        if (u.name == name) return true;
    return false;
}

GLProgramCache* GLProgramCache::getInstance() {
    if (!s_cache) s_cache = new GLProgramCache();
    return s_cache;
}

// Clearing the pointer lets a later getInstance start again with an empty cache. Programs that
// others have retained outlive it.
void GLProgramCache::destroyInstance() {
    delete s_cache;
    s_cache = nullptr;
}

GLProgramCache::~GLProgramCache() {
    // Gives back the one reference per entry: the creator's for a built-in program, the one taken
    // by addGLProgram for the others.
    for (auto& kv : _programs) kv.second->release();
}

GLProgram* GLProgramCache::getGLProgram(const std::string& key) {
    // Stored programs are looked up before the table, so one added under a built-in name takes its
    // place.
    auto it = _programs.find(key);
    if (it != _programs.end()) return it->second;
    for (const Builtin& b : kBuiltins) {
        if (key != b.name) continue;
        auto* p = new GLProgram();
        // The result needs no test: every text in the table has a main function and balanced
        // braces.
        p->initWithByteArrays(b.vert, b.frag);
        p->_effect = b.effect;
        p->_modelView = b.mvp;
        p->_name = b.name;
        _programs[key] = p;  // the cache keeps the creator's reference
        return p;
    }
    return nullptr;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key) {
    if (!program) return;
    // Retained before the old entry is released, so adding the same program again under its key
    // cannot destroy it in between.
    program->retain();
    auto it = _programs.find(key);
    if (it != _programs.end()) it->second->release();
    _programs[key] = program;
    // A program added under several keys keeps its first name.
    if (program->_name.empty()) program->_name = key;
}

}  // namespace engine
