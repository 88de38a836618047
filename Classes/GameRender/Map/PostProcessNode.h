#pragma once
// Post-processing of the play map: a full-screen node that renders a target node (the map view)
// into a render texture every frame and shows the texture through a shader program.
//
// PostProcessNodeBase does the rendering: the target's drawing is switched on only while it is
// rendered into the texture (a NodePP target draws nothing otherwise), and the display sprite, a
// child, shows the texture the right way up at the screen's scale. PostProcessNode2 adds the
// uniforms of the grey-dark program: a weather colour and mix (the rain view's tint), a focus
// centre that eases toward touches, two circle masks and a noise strength.
#include <string>
#include <vector>

#include "GameRender/Effect/WeatherRainView.h"
#include "engine/Node.h"
#include "engine/Types.h"

namespace engine {
class GLProgramState;
class RenderTexture;
class Renderer;
class Sprite;
class Texture2D;
}  // namespace engine
class NodePP;

class PostProcessNodeBase : public engine::Node {
public:
    static PostProcessNodeBase* create();
    bool init() override;
    ~PostProcessNodeBase() override;

    // Places the node over the visible area and makes the render texture (frame size in pixels)
    // and its display sprite anew; run again when the screen size changes.
    void onScreenChanged();
    void setTargetNode(engine::Node* node);
    engine::Node* getTargetNode() const { return _target; }
    // Builds the program from the two files' texts; false (no program state) when a file cannot be
    // read or the texts cannot compile.
    virtual bool setShaderFile(const std::string& vertexFile, const std::string& fragmentFile);
    bool initGLProgramState(const std::string& vertexFile, const std::string& fragmentFile);
    engine::GLProgramState* getGLProgramState() const { return _programState; }
    void addRefTexture(engine::Texture2D* texture);
    void removeRefTexture();
    size_t getRefTextureCount() const { return _refTextures.size(); }
    engine::RenderTexture* getRenderTexture() const { return _renderTexture; }
    engine::Sprite* getDisplaySprite() const { return _display; }
    const engine::Color4F& getClearColor() const { return _clearColor; }

    // Renders the target into the texture; the display sprite follows as a child.
    void draw(engine::Renderer* renderer, const engine::AffineTransform& transform, uint32_t flags) override;

    // Reads a file's text through the file layer; false for a missing or empty file.
    static bool readFileText_skein(const std::string& path, std::string& out);

protected:
    PostProcessNodeBase() = default;
    void renderTarget();

    engine::Node* _target = nullptr;
    NodePP* _targetPP = nullptr;
    engine::GLProgramState* _programState = nullptr;
    engine::RenderTexture* _renderTexture = nullptr;
    engine::Sprite* _display = nullptr;
    engine::Color4F _clearColor{0.3f, 0.f, 0.74f, 1.f};
    std::vector<engine::Texture2D*> _refTextures;
    engine::AffineTransform _matrix = engine::AffineTransform::IDENTITY;
};

class PostProcessNode2 : public PostProcessNodeBase, public WeatherTintTarget {
public:
    enum eCircleIO {
        kCircle_Inner = 0,
        kCircle_Outer = 2,
    };
    static constexpr const char* kSampleTexture = "game_field/img/shader/grayDark/sample_merge.png";
    static constexpr const char* kVertexFile = "common/shaders/posTexColor_noMVP_grayDark.vert";
    static constexpr const char* kFragmentFile = "common/shaders/posTexColor_noMVP_grayDark.frag";
    static constexpr float kFocusShare = 0.1f;
    static constexpr float kFocusSpeed = 8.f;

    static PostProcessNode2* create();

    bool setShaderFile(const std::string& vertexFile, const std::string& fragmentFile) override;
    void setWeatherColor1(const engine::Color4F& colour) override;
    void setWeatherColor1Mix(float mix) override;
    // The focus target goes a tenth of the way from the screen centre toward the point.
    void setFocusPos(const engine::Vec2& point);
    void setNoiseIn1Mix(float mix);
    float getNoiseInMix() const { return _noiseMix; }
    void setIsEnablemaskCircleEffect(int circle, bool on);
    // Only the display sprite's opacity changes; its colour is left as it is.
    void setRenderOpacity(uint8_t opacity);

    const engine::Vec2& getScreenCentre() const { return _screenCentre; }
    const engine::Vec2& getFocusTarget() const { return _focusTarget; }
    const engine::Vec2& getFocus() const { return _focus; }
    const engine::Vec2& getMaskFactors() const { return _ioFactor; }

    // The focus easing.
    void update(float dt) override;

protected:
    PostProcessNode2() = default;

private:
    engine::Vec2 _screenCentre;
    engine::Vec2 _focusTarget;
    engine::Vec2 _focus;
    engine::Vec2 _ioFactor{1.f, 1.f};
    float _noiseMix = 0.f;
};
