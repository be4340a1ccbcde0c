// The graphics device in the browser: WebGL2 on the page's canvas, GLSL ES 3.00 shaders.
//
// The fixed state is Direct3D's, as the other devices set it: clockwise front faces (the shaders' clip space
// has Y up as in GL, so on-screen winding is the same), back faces culled unless a material is double-sided,
// depth LESS with writes. The vertex stage was translated with GL's depth range, so depth 1 clears to the far
// plane. Uniform blocks and the sampler are bound by the names the shaders' constant header gives them.
// Shaders, models and linked pairs live in arrays indexed by the core's slots.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/gpu_device.h"

namespace platform {
namespace {

constexpr const char* kDefaultCanvas = "#canvas";
constexpr std::size_t kMaxPrograms = 16;

// Resolves at the page's next animation frame (the browser's vertical blank), or, when pacing is off, at once
// through a message task, but for every second frame, which waits for an animation frame too. NOTE: message
// tasks alone starve the page: the canvas's commands queue up in the GPU process faster than it draws them,
// and the browser neither composites nor reads input (a screenshot took 6 s). The animation frame comes only
// once the browser has drawn the one before, which bounds that queue to a few frames; a browser that does
// not limit its frame rate (--disable-gpu-vsync --disable-frame-rate-limit) gives it at once. Fences bound it
// too, but doubled the GPU process's CPU per frame on SwiftShader. Counts presented frames for the page.
EM_ASYNC_JS(void, yieldToPage, (int untilNextFrame), {
    Module.framesPresented = (Module.framesPresented || 0) + 1;
    if (untilNextFrame || Module.framesPresented % 2 === 0) {
        await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    } else {
        // NOTE: not setTimeout(0), which the browser clamps to 4 ms once nested.
        await new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(0);
        });
    }
});

// The GPU behind the context ("ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device ...))"): WebGL's own
// GL_RENDERER says only "WebKit WebGL". A string for the caller to free; "" where the browser hides it.
EM_JS(char*, unmaskedRenderer, (), {
    const gl = GLctx;
    const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
    const text = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "no message" : text;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "no message" : text;
}

struct Mesh {
    GLsizei indexCount = 0;
    std::size_t firstIndexByte = 0;
    bool cullBackFaces = true;
    GLuint texture = 0;
};

struct Model {
    GLuint vertexArray = 0;
    GLuint vertices = 0;
    GLuint indices = 0;
    std::vector<GLuint> textures;
    std::vector<Mesh> meshes;
};

// A linked pair of slots; `failed` keeps a pair that did not link from being tried again every draw.
struct Program {
    std::uint32_t vertexSlot = 0;
    std::uint32_t pixelSlot = 0;
    GLuint program = 0;
    bool failed = false;
};

class WebGl2Device final : public GpuDevice {
public:
    ~WebGl2Device() override {
        if (context_ <= 0) return;
        emscripten_webgl_make_context_current(context_);
        for (Program& program : programs_) glDeleteProgram(program.program);
        for (Model& model : models_) releaseModel(&model);
        for (GLuint shader : shaders_) glDeleteShader(shader);
        glDeleteSamplers(1, &sampler_);
        glDeleteBuffers(1, &sceneBuffer_);
        glDeleteBuffers(1, &drawBuffer_);
        emscripten_webgl_destroy_context(context_);
    }

    bool start(const GpuStartInfo& info, std::string* reason) override {
        canvas_ = info.window.window ? reinterpret_cast<const char*>(info.window.window) : kDefaultCanvas;
        width_ = info.window.width;
        height_ = info.window.height;
        vsync_ = info.vsync;
        reporter_ = info.reporter;
        if (info.headless) emscripten_set_canvas_element_size(canvas_, width_, height_);

        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.minorVersion = 0;
        attributes.alpha = EM_FALSE;  // the clear's alpha 0 would let the page show through
        attributes.depth = EM_TRUE;
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE;
        attributes.preserveDrawingBuffer = EM_FALSE;  // captures read the frame before it is composited
        context_ = emscripten_webgl_create_context(canvas_, &attributes);
        if (context_ <= 0) {
            *reason = std::string("WebGL2 is not available on ") + canvas_ + " (error " + std::to_string(context_) + ")";
            return false;
        }
        emscripten_webgl_make_context_current(context_);
        char* unmasked = unmaskedRenderer();
        const char* renderer = unmasked && unmasked[0] ? unmasked : reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        description_ = std::string("WebGL2: ") + (renderer ? renderer : "?");
        std::free(unmasked);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);

        glViewport(0, 0, width_, height_);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);

        glGenBuffers(1, &sceneBuffer_);
        glBindBuffer(GL_UNIFORM_BUFFER, sceneBuffer_);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(shader::SceneConstants), nullptr, GL_DYNAMIC_DRAW);
        glGenBuffers(1, &drawBuffer_);
        glBindBuffer(GL_UNIFORM_BUFFER, drawBuffer_);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(shader::DrawConstants), nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, SHADER_SCENE_SLOT, sceneBuffer_);
        glBindBufferBase(GL_UNIFORM_BUFFER, SHADER_DRAW_SLOT, drawBuffer_);

        glGenSamplers(1, &sampler_);
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindSampler(SHADER_TEXTURE_SLOT, sampler_);
        programs_.reserve(kMaxPrograms);
        return glGetError() == GL_NO_ERROR || (*reason = "WebGL2 refused the device's fixed state", false);
    }

    std::string description() const override { return description_; }
    const char* apiName() const override { return "WebGL2"; }
    ShaderFormat shaderFormat() const override { return ShaderFormat::GlslEs; }
    // The wait for the next animation frame is the browser's vertical blank, on any rasteriser.
    bool presentWaitsForDisplay() const override { return vsync_; }
    bool validating() const override { return false; }

    bool createShader(std::uint32_t slot, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                      std::string* reason) override {
        const std::string_view source = glslSource(bytes, size);
        const GLuint shader = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        if (shader == 0) {
            *reason = "WebGL: cannot create a shader";
            return false;
        }
        const GLchar* text = source.data();
        const GLint length = static_cast<GLint>(source.size());
        glShaderSource(shader, 1, &text, &length);
        glCompileShader(shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            *reason = "WebGL did not compile it: " + shaderLog(shader);
            glDeleteShader(shader);
            return false;
        }
        if (shaders_.size() <= slot) shaders_.resize(slot + 1, 0);
        shaders_[slot] = shader;
        return true;
    }

    void destroyShader(std::uint32_t slot) override {
        programs_.erase(std::remove_if(programs_.begin(), programs_.end(),
                                       [&](const Program& p) {
                                           const bool uses = p.vertexSlot == slot || p.pixelSlot == slot;
                                           if (uses) glDeleteProgram(p.program);
                                           return uses;
                                       }),
                        programs_.end());
        glDeleteShader(shaders_[slot]);
        shaders_[slot] = 0;
    }

    bool createModel(std::uint32_t slot, const GpuModel& data, std::string* reason) override {
        Model model;
        for (const GpuTexture& texture : data.textures) {
            if (texture.width > maxTextureSize_ || texture.height > maxTextureSize_) {
                *reason = "texture " + texture.path + " is larger than WebGL's " + std::to_string(maxTextureSize_) +
                          " pixels";
                releaseModel(&model);
                return false;
            }
            model.textures.push_back(uploadTexture(texture.width, texture.height, texture.rgba));
        }
        // NOTE: WebGL2 draws have no base vertex: the indices are offset here, once.
        std::vector<std::uint32_t> indices(data.indices);
        for (const GpuMesh& mesh : data.meshes) {
            for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i)
                indices[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(indices[i]) + mesh.baseVertex);
            Mesh out;
            out.indexCount = static_cast<GLsizei>(mesh.indexCount);
            out.firstIndexByte = std::size_t{mesh.firstIndex} * sizeof(std::uint32_t);
            out.cullBackFaces = mesh.cull == CullMode::Back;
            out.texture = model.textures[mesh.textureIndex];
            model.meshes.push_back(out);
        }
        const std::vector<ModelVertex>& vertices = data.vertices;

        glGenVertexArrays(1, &model.vertexArray);
        glBindVertexArray(model.vertexArray);
        glGenBuffers(1, &model.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, model.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ModelVertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &model.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, model.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        // Locations as the vertex stage declares its inputs: position, normal, uv, colour.
        const GLsizei stride = sizeof(ModelVertex);
        auto attribute = [&](GLuint location, GLint count, GLenum type, GLboolean normalised, std::size_t offset) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, count, type, normalised, stride, reinterpret_cast<const void*>(offset));
        };
        attribute(0, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, position));
        attribute(1, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, normal));
        attribute(2, 2, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, uv));
        attribute(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ModelVertex, color));
        glBindVertexArray(0);
        if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
            *reason = "WebGL refused the model's buffers (error " + std::to_string(error) + ")";
            releaseModel(&model);
            return false;
        }
        if (models_.size() <= slot) models_.resize(slot + 1);
        models_[slot] = std::move(model);
        return true;
    }

    void destroyModel(std::uint32_t slot) override { releaseModel(&models_[slot]); }

    void setScene(const shader::SceneConstants& scene) override {
        glBindBuffer(GL_UNIFORM_BUFFER, sceneBuffer_);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof scene, &scene);
    }

    void clear(float r, float g, float b, float a, float depth) override {
        glClearColor(r, g, b, a);
        glClearDepthf(depth);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void draw(const GpuDraw& draw) override {
        const Model& model = models_[draw.model];
        const GLuint program = programFor(draw.vertexShader, draw.pixelShader);
        if (program == 0) return;
        glUseProgram(program);
        glBindVertexArray(model.vertexArray);
        glBindBuffer(GL_UNIFORM_BUFFER, drawBuffer_);
        glActiveTexture(GL_TEXTURE0 + SHADER_TEXTURE_SLOT);
        for (std::size_t i = 0; i < model.meshes.size(); ++i) {
            if (draw.meshSkipped[i]) continue;
            const Mesh& mesh = model.meshes[i];
            glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(shader::DrawConstants), &draw.perMesh[i]);
            glBindTexture(GL_TEXTURE_2D, mesh.texture);
            if (mesh.cullBackFaces) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(mesh.firstIndexByte));
        }
        glBindVertexArray(0);
    }

    bool present(std::uint8_t* captureRgba) override {
        if (emscripten_is_webgl_context_lost(context_)) return false;
        if (captureRgba) readFrame(captureRgba);
        yieldToPage(vsync_ ? 1 : 0);
        return true;
    }

private:
    GLuint uploadTexture(int width, int height, const std::uint8_t* rgba) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);  // one level
        return texture;
    }

    void releaseModel(Model* model) {
        glDeleteVertexArrays(1, &model->vertexArray);
        glDeleteBuffers(1, &model->vertices);
        glDeleteBuffers(1, &model->indices);
        if (!model->textures.empty()) glDeleteTextures(static_cast<GLsizei>(model->textures.size()), model->textures.data());
        *model = Model{};
    }

    // The linked program of a shader pair, linked at its first draw; 0 when the pair does not link.
    GLuint programFor(std::uint32_t vertexSlot, std::uint32_t pixelSlot) {
        for (const Program& p : programs_)
            if (p.vertexSlot == vertexSlot && p.pixelSlot == pixelSlot) return p.failed ? 0 : p.program;
        Program p;
        p.vertexSlot = vertexSlot;
        p.pixelSlot = pixelSlot;
        p.program = glCreateProgram();
        glAttachShader(p.program, shaders_[vertexSlot]);
        glAttachShader(p.program, shaders_[pixelSlot]);
        glLinkProgram(p.program);
        const std::string problem = bindInterface(p.program);
        if (!problem.empty()) {
            reporter_->failure("the shader pair cannot be drawn with: " + problem);
            p.failed = true;
        }
        if (programs_.size() == kMaxPrograms) {
            glDeleteProgram(programs_.front().program);
            programs_.erase(programs_.begin());
        }
        programs_.push_back(p);
        return p.failed ? 0 : p.program;
    }

    // Links the uniform blocks and the sampler to the device's slots; what is wrong, or "".
    std::string bindInterface(GLuint program) {
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) return "WebGL did not link it: " + programLog(program);
        struct Block {
            const char* name;
            GLuint slot;
            GLint size;
        } const blocks[] = {
            {"SceneConstants", SHADER_SCENE_SLOT, static_cast<GLint>(sizeof(shader::SceneConstants))},
            {"DrawConstants", SHADER_DRAW_SLOT, static_cast<GLint>(sizeof(shader::DrawConstants))},
        };
        for (const Block& block : blocks) {
            const GLuint index = glGetUniformBlockIndex(program, block.name);
            if (index == GL_INVALID_INDEX) continue;  // a pair that does not read it
            GLint size = 0;
            glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            if (size > block.size)
                return std::string("its ") + block.name + " block takes " + std::to_string(size) +
                       " bytes, the platform's " + std::to_string(block.size);
            glUniformBlockBinding(program, index, block.slot);
        }
        glUseProgram(program);
        GLint uniforms = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
        for (GLint i = 0; i < uniforms; ++i) {
            char name[128];
            GLint count = 0;
            GLenum type = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &count, &type, name);
            if (type == GL_SAMPLER_2D) glUniform1i(glGetUniformLocation(program, name), SHADER_TEXTURE_SLOT);
        }
        return "";
    }

    // The frame as RGBA8, top row first; GL reads the bottom row first.
    void readFrame(std::uint8_t* rgba) {
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
        std::uint8_t chunk[256];
        for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
            std::uint8_t* a = rgba + top * rowBytes;
            std::uint8_t* b = rgba + bottom * rowBytes;
            for (std::size_t at = 0; at < rowBytes; at += sizeof chunk) {
                const std::size_t n = std::min(sizeof chunk, rowBytes - at);
                std::memcpy(chunk, a + at, n);
                std::memcpy(a + at, b + at, n);
                std::memcpy(b + at, chunk, n);
            }
        }
    }

    const char* canvas_ = kDefaultCanvas;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::string description_;
    int width_ = 0;
    int height_ = 0;
    bool vsync_ = true;
    GLint maxTextureSize_ = 0;
    GLuint sceneBuffer_ = 0;
    GLuint drawBuffer_ = 0;
    GLuint sampler_ = 0;
    GpuReporter* reporter_ = nullptr;
    std::vector<GLuint> shaders_;
    std::vector<Model> models_;
    std::vector<Program> programs_;
};

}  // namespace

std::unique_ptr<GpuDevice> createNativeGpuDevice() { return std::make_unique<WebGl2Device>(); }

}  // namespace platform
