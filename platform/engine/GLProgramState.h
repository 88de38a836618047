#pragma once
// A program with the uniform values one node draws with. Every state keeps its own values: the
// get-or-create functions hand out a fresh state each time, so two nodes never share uniforms by
// accident. A value set on a name the program does not declare is kept too (a compiler would drop
// it; the values are only read by tests and the software renderer).
#include <map>
#include <string>

#include "engine/GLProgram.h"
#include "engine/Ref.h"
#include "engine/RenderTypes.h"
#include "engine/Types.h"

namespace engine {

class Texture2D;

class GLProgramState : public Ref {
public:
    struct UniformValue {
        enum class Type { Int, Float, Vec2, Vec3, Vec4, Texture };
        Type type = Type::Float;
        int i = 0;
        Vec4 v;                        // float: x; vec2: x, y; vec3: x, y, z
        Texture2D* texture = nullptr;  // not retained: the caller keeps the texture alive
    };

    // Autoreleased; null for a null program.
    static GLProgramState* create(GLProgram* program);
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program) { return create(program); }
    // The cache's program of that name; null for an unknown name.
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& name);
    // The same, bound to the texture it will sample (the node's own texture).
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& name, Texture2D* texture);
    // A program built from two source texts; null when they cannot compile.
    static GLProgramState* getOrCreateWithShaders(const std::string& vertexSource, const std::string& fragmentSource);

    GLProgram* getGLProgram() const { return _program; }
    void setGLProgram(GLProgram* program);
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture) { _texture = texture; }

    void setUniformInt(const std::string& name, int value);
    void setUniformFloat(const std::string& name, float value);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformTexture(const std::string& name, Texture2D* texture);

    // Null when the name was never set.
    const UniformValue* getUniformValue(const std::string& name) const;
    // The value when it was set with that type; false (out untouched) otherwise.
    bool getUniformFloat(const std::string& name, float* out) const;
    bool getUniformVec2(const std::string& name, Vec2* out) const;
    bool getUniformVec4(const std::string& name, Vec4* out) const;
    Texture2D* getUniformTexture(const std::string& name) const;
    size_t getUniformCount() const { return _uniforms.size(); }
    const std::map<std::string, UniformValue>& getUniforms() const { return _uniforms; }

    ~GLProgramState() override;

private:
    GLProgramState() = default;
    GLProgram* _program = nullptr;
    Texture2D* _texture = nullptr;
    std::map<std::string, UniformValue> _uniforms;
};

}  // namespace engine
