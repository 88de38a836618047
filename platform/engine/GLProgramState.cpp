/*
 * Pairs a program with the uniform values for drawing one node, and implements the node's side of
 * that link. A state retains its program but only borrows textures. Each setter writes a tagged
 * value into a map by name, and the typed getters return it only when the tag matches. The node
 * functions at the end wrap a bare program in a state and unwrap it again.
 */
#include "engine/GLProgramState.h"

#include "engine/Node.h"

namespace engine {

GLProgramState* GLProgramState::create(GLProgram* program) {
    if (!program) return nullptr;
    auto* s = new GLProgramState();
    // Goes through the setter so that the state takes its own reference, which the destructor
    // gives back.
    s->setGLProgram(program);
    s->autorelease();
    return s;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& name) {
    // An unknown name yields a null program, which create turns into a null state.
    return create(GLProgramCache::getInstance()->getGLProgram(name));
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& name, Texture2D* texture) {
    GLProgramState* s = getOrCreateWithGLProgramName(name);
    if (s) s->_texture = texture;
    return s;
}

GLProgramState* GLProgramState::getOrCreateWithShaders(const std::string& vertexSource,
                                                       const std::string& fragmentSource) {
    // The new program is only autoreleased; the state's reference is what keeps it alive
    // afterwards.
    return create(GLProgram::createWithByteArrays(vertexSource.c_str(), fragmentSource.c_str()));
}

GLProgramState::~GLProgramState() {
    if (_program) _program->release();
}

void GLProgramState::setGLProgram(GLProgram* program) {
    // Null is ignored, so a state from create never loses its program. Uniform values already set
    // stay when the program changes.
    if (!program || program == _program) return;
    program->retain();
    if (_program) _program->release();
    _program = program;
}

void GLProgramState::setUniformInt(const std::string& name, int value) {
    UniformValue u;
    u.type = UniformValue::Type::Int;
    u.i = value;
    // Replaces the whole entry, type included: setting a name as int and later as float leaves
    // only the float.
    _uniforms[name] = u;
}

void GLProgramState::setUniformFloat(const std::string& name, float value) {
    UniformValue u;
    u.type = UniformValue::Type::Float;
    u.v = Vec4(value, 0.f, 0.f, 0.f);
    _uniforms[name] = u;
}

void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
    UniformValue u;
    u.type = UniformValue::Type::Vec2;
    u.v = Vec4(value.x, value.y, 0.f, 0.f);
    _uniforms[name] = u;
}

void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
    UniformValue u;
    u.type = UniformValue::Type::Vec3;
    u.v = Vec4(value.x, value.y, value.z, 0.f);
    _uniforms[name] = u;
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value) {
    UniformValue u;
    u.type = UniformValue::Type::Vec4;
    u.v = value;
    _uniforms[name] = u;
}

void GLProgramState::setUniformTexture(const std::string& name, Texture2D* texture) {
    UniformValue u;
    u.type = UniformValue::Type::Texture;
    u.texture = texture;
    _uniforms[name] = u;
}

// The pointer leads into the map and stays valid while the state lives, since entries are never
// erased; setting the name again changes the value behind it.
const GLProgramState::UniformValue* GLProgramState::getUniformValue(const std::string& name) const {
    auto it = _uniforms.find(name);
    return it == _uniforms.end() ? nullptr : &it->second;
}

bool GLProgramState::getUniformFloat(const std::string& name, float* out) const {
    const UniformValue* u = getUniformValue(name);
    // No conversion between types: a value set with setUniformInt is not found here.
    if (!u || u->type != UniformValue::Type::Float) return false;
    *out = u->v.x;
    return true;
}

bool GLProgramState::getUniformVec2(const std::string& name, Vec2* out) const {
    const UniformValue* u = getUniformValue(name);
    if (!u || u->type != UniformValue::Type::Vec2) return false;
    *out = Vec2(u->v.x, u->v.y);
    return true;
}

bool GLProgramState::getUniformVec4(const std::string& name, Vec4* out) const {
    const UniformValue* u = getUniformValue(name);
    if (!u || u->type != UniformValue::Type::Vec4) return false;
    *out = u->v;
    return true;
}

Texture2D* GLProgramState::getUniformTexture(const std::string& name) const {
    const UniformValue* u = getUniformValue(name);
    return u && u->type == UniformValue::Type::Texture ? u->texture : nullptr;
}

// ---- the node's program state (declared with the node) ----

void Node::setGLProgramState(GLProgramState* state) { _glProgramState.reset(state); }

// The cast relies on setGLProgramState, which accepts nothing but a GLProgramState.
GLProgramState* Node::getGLProgramState() const { return static_cast<GLProgramState*>(_glProgramState.get()); }

void Node::setGLProgram(GLProgram* program) {
    if (!program) return;
    GLProgramState* s = getGLProgramState();
    // Setting the same program again keeps the current state with its uniforms; a different
    // program gets a fresh state without any.
    if (s && s->getGLProgram() == program) return;
    setGLProgramState(GLProgramState::create(program));
}

GLProgram* Node::getGLProgram() const {
    GLProgramState* s = getGLProgramState();
    return s ? s->getGLProgram() : nullptr;
}

}  // namespace engine
