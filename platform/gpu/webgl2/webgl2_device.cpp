// The graphics device in the browser: WebGL2 on the page's canvas, GLSL ES 3.00 shaders.
//
// The contract's fixed state (core/gpu_device.h, which this device follows) in GL terms: the shaders' clip
// space has Y up as in GL, so clockwise on screen is the same winding. The vertex stage was translated with
// GL's depth range, so depth 1 clears to the far plane. Uniform blocks and the sampler are bound by the names
// the shaders' constant header gives them. A pipeline is a program
// linked from the pair's sources with the key's specialisation constants defined (spirv-cross turns each
// into a SPIRV_CROSS_CONSTANT_ID_n macro), so a draw made for fixed light counts runs loops of known length,
// as a Vulkan pipeline does; and the key's culling. A submitted frame's constants go up in one upload per
// buffer; draws bind their ranges. A draw of several instances is one instanced draw call: its instances'
// constants sit one after another from an aligned offset, the shaders' array of draw constants. A pair whose
// shaders read by instance has a second program per pipeline for calls of one instance (kDrawsInstances false:
// the constants at a fixed index), and a draw of few instances goes as such calls. A small model also has its
// meshes in copies (mesh_copies.h), each vertex with its copy's number, which the instanced program adds to its
// instance: a draw of several instances of it is one plain call over the first copies, one draw for the
// rasteriser, and so is a draw of few instances that are small on screen.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/gpu_device.h"
#include "core/slot_store.h"
#include "mesh_copies.h"

namespace platform {
namespace {

constexpr const char* kDefaultCanvas = "#canvas";
constexpr std::uint32_t kNoSlot = ~0u;
// What a draw binds of the draw constants: the array an instanced shader declares. A shader of one draw's
// constants reads the first entry; WebGL wants a bound range no smaller than the block it reads.
constexpr std::size_t kDrawBindingBytes = SHADER_DRAW_INSTANCE_COUNT * sizeof(shader::DrawConstants);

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
    std::size_t copiesFirstIndexByte = 0;  // in the model's copies, where it has them
    GLuint texture = 0;
};

struct Model {
    GLuint vertexArray = 0;
    GLuint vertices = 0;
    GLuint indices = 0;
    // The meshes in copies (mesh_copies.h), or 0s.
    GLuint copiesVertexArray = 0;
    GLuint copiesVertices = 0;
    GLuint copyNumbers = 0;
    GLuint copiesIndices = 0;
    std::vector<GLuint> textures;
    std::vector<Mesh> meshes;
};

struct ShaderObject {
    GLuint shader = 0;  // compiled as it came: what the pair is checked with
    GLenum type = GL_VERTEX_SHADER;
    std::string source;  // for the pipelines' own compiles
};

struct PairObject {
    std::uint32_t vertex = 0;
    std::uint32_t pixel = 0;
};

// A pair whose stages read their instance's draw constants (SHADER_INSTANCED) declares this constant; its
// pipelines get a second program that reads them at a fixed index, for calls of one instance.
constexpr const char* kInstancedConstant = "SPIRV_CROSS_CONSTANT_ID_3";
static_assert(SHADER_SPEC_INSTANCED_ID == 3, "kInstancedConstant names the instancing constant");
// A draw of fewer instances goes as calls of one, unless it draws from its mesh's copies and its instances are
// small on screen. Measured on SwiftShader: an instanced call's pixel stage reads its constants at an index
// from a varying, which costs more per pixel than the calls it saves for small batches of large instances:
// with every batch instanced the demo's 3 x 3 scene took about 10% longer a frame, and with copies from 4
// instances whatever their size about 20%; with copies from 2 instances of at most 1500 pixels each the
// 30 x 30 grid took about 20% less than with copies only from 8, the 3 x 3 scene the same.
constexpr std::uint32_t kFewestInstancesPerCall = 8;
constexpr double kMostPixelsPerSmallInstance = 1500.0;

struct PipelineObject {
    GLuint program = 0;      // for every draw, where the pair does not read by instance
    GLuint oneInstance = 0;  // for calls of one instance, where it does
    bool readsCopies = false;  // `program` adds a vertex's copy number to its instance
    bool cullBackFaces = true;

    GLuint programFor(std::uint32_t instances) const { return instances == 1 && oneInstance ? oneInstance : program; }
};

// The source with the key's constants defined after its #version line.
std::string specialised(const std::string& source, const PipelineKey& key, bool instanced) {
    const std::size_t lineEnd = source.find('\n');
    if (lineEnd == std::string::npos) return source;
    std::string defines;
    auto define = [&](int id, const std::string& value) {
        defines += "#define SPIRV_CROSS_CONSTANT_ID_" + std::to_string(id) + " " + value + "\n";
    };
    define(SHADER_SPEC_TEXTURED_ID, key.textured ? "true" : "false");
    define(SHADER_SPEC_WHOLE_LIGHTS_ID, std::to_string(key.wholeLights));
    define(SHADER_SPEC_LISTED_LIGHTS_ID, std::to_string(key.listedLights));
    define(SHADER_SPEC_INSTANCED_ID, instanced ? "true" : "false");
    return source.substr(0, lineEnd + 1) + defines + source.substr(lineEnd + 1);
}

class WebGl2Device final : public GpuDevice {
public:
    ~WebGl2Device() override {
        if (context_ <= 0) return;
        emscripten_webgl_make_context_current(context_);
        for (PipelineObject& pipeline : pipelines_) {
            glDeleteProgram(pipeline.program);
            glDeleteProgram(pipeline.oneInstance);
        }
        for (Model& model : models_) releaseModel(&model);
        for (ShaderObject& shader : shaders_) glDeleteShader(shader.shader);
        glDeleteSamplers(1, &sampler_);
        glDeleteBuffers(1, &sceneBuffer_);
        glDeleteBuffers(1, &drawBuffer_);
        emscripten_webgl_destroy_context(context_);
    }

    bool start(const GpuStartInfo& info, std::string* reason) override {
        canvas_ = info.window.window ? reinterpret_cast<const char*>(info.window.window) : kDefaultCanvas;
        width_ = info.window.width;
        height_ = info.window.height;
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
        GLint vertexInputs = 16;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &vertexInputs);
        copyNumberLocation_ = static_cast<GLuint>(std::max(vertexInputs, 5) - 1);  // past the mesh's four
        glVertexAttrib4f(copyNumberLocation_, 0.0f, 0.0f, 0.0f, 1.0f);          // what a draw outside the copies reads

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

        GLint alignment = 256;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
        sceneStride_ = alignUp(sizeof(shader::SceneConstants), alignment);
        drawAlignment_ = static_cast<std::size_t>(alignment > 0 ? alignment : 1);
        sceneStaging_.assign(sceneStride_ * kMaxFrameScenes, 0);
        // Each instance's constants take at most one aligned entry, however a part's draws are instanced; the
        // last draw's binding reaches past its own entries.
        drawStaging_.assign(alignUp(sizeof(shader::DrawConstants), alignment) * kMaxFrameDraws + kDrawBindingBytes, 0);
        drawOffsets_.assign(kMaxFrameDraws, 0);
        glGenBuffers(1, &sceneBuffer_);
        glBindBuffer(GL_UNIFORM_BUFFER, sceneBuffer_);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(sceneStaging_.size()), nullptr, GL_DYNAMIC_DRAW);
        glGenBuffers(1, &drawBuffer_);
        glBindBuffer(GL_UNIFORM_BUFFER, drawBuffer_);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(drawStaging_.size()), nullptr, GL_DYNAMIC_DRAW);

        glGenSamplers(1, &sampler_);
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindSampler(SHADER_TEXTURE_SLOT, sampler_);
        return glGetError() == GL_NO_ERROR || (*reason = "WebGL2 refused the device's fixed state", false);
    }

    std::string description() const override { return description_; }
    const char* apiName() const override { return "WebGL2"; }
    ShaderFormat shaderFormat() const override { return ShaderFormat::GlslEs; }
    // The page's yield waits for the animation frame (the OS layer's); the device's present itself does not.
    bool presentWaitsForDisplay() const override { return false; }
    bool validating() const override { return false; }
    std::uint32_t maxInstancesPerDraw() const override { return SHADER_DRAW_INSTANCE_COUNT; }

    int maxTextureSide() const override { return maxTextureSize_; }
    // The page does not say what rasterises its canvas.
    bool rasterisesInSoftware() const override { return false; }

    bool createShader(std::uint32_t slot, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                      std::string* reason) override {
        const std::string_view text = glslSource(bytes, size);
        ShaderObject object;
        object.type = stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
        object.source.assign(text.data(), text.size());
        object.shader = compile(object.type, object.source, reason);
        if (object.shader == 0) return false;
        storeAtSlot(&shaders_, slot, std::move(object));
        return true;
    }

    void destroyShader(std::uint32_t slot) override {
        glDeleteShader(shaders_[slot].shader);
        shaders_[slot] = ShaderObject{};
    }

    // Linked once as the shaders came, for its reason when they cannot draw together.
    bool createPair(std::uint32_t slot, std::uint32_t vertex, std::uint32_t pixel, std::string* reason) override {
        const GLuint program = link(shaders_[vertex].shader, shaders_[pixel].shader, reason);
        if (program == 0) return false;
        glDeleteProgram(program);
        storeAtSlot(&pairs_, slot, PairObject{vertex, pixel});
        return true;
    }

    void destroyPair(std::uint32_t) override {}

    bool createPipeline(std::uint32_t slot, const PipelineKey& key, std::string* reason) override {
        const PairObject& pair = pairs_[key.pair];
        const ShaderObject& vs = shaders_[pair.vertex];
        const ShaderObject& ps = shaders_[pair.pixel];
        PipelineObject pipeline;
        pipeline.cullBackFaces = key.cullBackFaces;
        const bool byInstance = vs.source.find(kInstancedConstant) != std::string::npos ||
                                ps.source.find(kInstancedConstant) != std::string::npos;
        if (byInstance) {
            // Where the copies' form does not link (an input of the pair's own at the copy number's location),
            // the pair draws as it came.
            const std::string readingCopies = readingCopyNumbers(vs.source);
            std::string ignored;
            if (!readingCopies.empty()) pipeline.program = linkSpecialised(vs, readingCopies, ps, key, true, &ignored);
            pipeline.readsCopies = pipeline.program != 0;
        }
        if (pipeline.program == 0) pipeline.program = linkSpecialised(vs, vs.source, ps, key, true, reason);
        if (pipeline.program && byInstance)
            pipeline.oneInstance = linkSpecialised(vs, vs.source, ps, key, false, reason);
        if (pipeline.program == 0 || (byInstance && pipeline.oneInstance == 0)) {
            glDeleteProgram(pipeline.program);
            return false;
        }
        storeAtSlot(&pipelines_, slot, pipeline);
        return true;
    }

    void destroyPipeline(std::uint32_t slot) override {
        PipelineObject& pipeline = pipelines_[slot];
        if (boundProgram_ == pipeline.program || boundProgram_ == pipeline.oneInstance) boundProgram_ = 0;
        glDeleteProgram(pipeline.program);
        glDeleteProgram(pipeline.oneInstance);
        pipeline = PipelineObject{};
    }

    bool createModel(std::uint32_t slot, const GpuModel& data, std::string* reason) override {
        Model model;
        for (const GpuTexture& texture : data.textures) {
            model.textures.push_back(uploadTexture(texture.width, texture.height, texture.rgba));
        }
        // NOTE: WebGL2 draws have no base vertex: the indices are offset here, once.
        std::vector<std::uint32_t> indices(data.indices);
        std::vector<MeshRange> ranges;
        for (const GpuMesh& mesh : data.meshes) {
            ranges.push_back(MeshRange{mesh.firstIndex, mesh.indexCount});
            for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i)
                indices[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(indices[i]) + mesh.baseVertex);
            Mesh out;
            out.indexCount = static_cast<GLsizei>(mesh.indexCount);
            out.firstIndexByte = std::size_t{mesh.firstIndex} * sizeof(std::uint32_t);
            out.texture = model.textures[mesh.textureIndex];
            model.meshes.push_back(out);
        }
        const std::vector<ModelVertex>& vertices = data.vertices;

        model.vertexArray = makeVertexArray(vertices, indices, &model.vertices, &model.indices);
        MeshCopies copies;
        if (makeMeshCopies(vertices, indices, ranges, SHADER_DRAW_INSTANCE_COUNT, &copies)) {
            model.copiesVertexArray = makeVertexArray(copies.vertices, copies.indices, &model.copiesVertices,
                                                      &model.copiesIndices);
            glGenBuffers(1, &model.copyNumbers);
            glBindBuffer(GL_ARRAY_BUFFER, model.copyNumbers);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(copies.copyNumbers.size()), copies.copyNumbers.data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(copyNumberLocation_);
            glVertexAttribPointer(copyNumberLocation_, 1, GL_UNSIGNED_BYTE, GL_FALSE, 1, nullptr);
            for (std::size_t i = 0; i < model.meshes.size(); ++i)
                model.meshes[i].copiesFirstIndexByte = std::size_t{copies.firstIndex[i]} * sizeof(std::uint32_t);
        }
        glBindVertexArray(0);
        if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
            *reason = "WebGL refused the model's buffers (error " + std::to_string(error) + ")";
            releaseModel(&model);
            return false;
        }
        storeAtSlot(&models_, slot, std::move(model));
        boundVertexArray_ = 0;  // the upload bound its own objects
        boundTexture_ = 0;
        return true;
    }

    void destroyModel(std::uint32_t slot) override {
        boundVertexArray_ = 0;  // its names may come back with other objects
        boundTexture_ = 0;
        releaseModel(&models_[slot]);
    }

    void submit(const GpuFrame& frame) override {
        upload(sceneBuffer_, &sceneStaging_, sceneStride_, frame.scenes.data(), frame.scenes.size());
        uploadDrawConstants(frame);
        std::uint32_t boundScene = kNoSlot;  // scene indices are the frame part's own
        for (const FramePass& pass : frame.passes) {
            if (pass.clears) {
                glClearColor(pass.clearColor[0], pass.clearColor[1], pass.clearColor[2], pass.clearColor[3]);
                glClearDepthf(pass.clearDepth);
                glDepthMask(GL_TRUE);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            for (std::uint32_t i = pass.firstDraw; i < pass.firstDraw + pass.drawCount; ++i) {
                const FrameDraw& draw = frame.draws[i];
                if (draw.scene != boundScene) {
                    glBindBufferRange(GL_UNIFORM_BUFFER, SHADER_SCENE_SLOT, sceneBuffer_,
                                      static_cast<GLintptr>(sceneStride_ * draw.scene), sizeof(shader::SceneConstants));
                    boundScene = draw.scene;
                }
                recordDraw(draw, drawOffsets_[i]);
            }
        }
    }

    bool present(const PresentRequest& request) override {
        if (emscripten_is_webgl_context_lost(context_)) return false;
        if (request.captureRgba) readFrame(request.captureRgba);
        return true;
    }

    // NOTE: the page does not ask for the context back (no preventDefault on webglcontextlost), so the
    // browser never restores it: a lost context is gone for good.
    bool lost(std::string* reason) const override {
        if (!emscripten_is_webgl_context_lost(context_)) return false;
        *reason = "the browser lost the page's WebGL context";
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

    // A vertex array of the vertices and indices in new buffers, bound, its inputs at the locations the vertex
    // stage declares: position, normal, uv, colour.
    static GLuint makeVertexArray(const std::vector<ModelVertex>& vertices, const std::vector<std::uint32_t>& indices,
                                  GLuint* vertexBuffer, GLuint* indexBuffer) {
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, *vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ModelVertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        const GLsizei stride = sizeof(ModelVertex);
        auto attribute = [&](GLuint location, GLint count, GLenum type, GLboolean normalised, std::size_t offset) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, count, type, normalised, stride, reinterpret_cast<const void*>(offset));
        };
        attribute(0, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, position));
        attribute(1, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, normal));
        attribute(2, 2, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, uv));
        attribute(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ModelVertex, color));
        return vertexArray;
    }

    void releaseModel(Model* model) {
        glDeleteVertexArrays(1, &model->vertexArray);
        glDeleteBuffers(1, &model->vertices);
        glDeleteBuffers(1, &model->indices);
        glDeleteVertexArrays(1, &model->copiesVertexArray);
        glDeleteBuffers(1, &model->copiesVertices);
        glDeleteBuffers(1, &model->copyNumbers);
        glDeleteBuffers(1, &model->copiesIndices);
        if (!model->textures.empty()) glDeleteTextures(static_cast<GLsizei>(model->textures.size()), model->textures.data());
        *model = Model{};
    }

    static std::size_t alignUp(std::size_t size, GLint alignment) {
        const auto a = static_cast<std::size_t>(alignment > 0 ? alignment : 1);
        return (size + a - 1) / a * a;
    }

    // Whether a draw of several instances can go as a plain call over its mesh's copies.
    bool copiesFit(const FrameDraw& draw) const {
        return draw.instances > 1 && pipelines_[draw.pipeline].readsCopies &&
               models_[draw.model].copiesVertexArray != 0;
    }

    // Whether a draw goes as one call (instanced, or over its mesh's copies) or as calls of one instance each.
    bool drawnInOneCall(const FrameDraw& draw) const {
        if (draw.instances == 1 || draw.instances >= kFewestInstancesPerCall) return true;
        const double pixels = static_cast<double>(draw.screenShare) * width_ * height_;
        return copiesFit(draw) && pixels <= kMostPixelsPerSmallInstance * draw.instances;
    }

    // Entries `stride` apart, in one upload of what the part uses.
    template <typename T>
    void upload(GLuint buffer, std::vector<std::uint8_t>* staging, std::size_t stride, const T* entries,
                std::size_t count) {
        if (count == 0) return;
        for (std::size_t i = 0; i < count; ++i) std::memcpy(staging->data() + stride * i, &entries[i], sizeof(T));
        glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(stride * (count - 1) + sizeof(T)),
                        staging->data());
    }

    // Each draw's instances one after another from an aligned offset (drawOffsets_), in one upload.
    // NOTE: the range a draw binds must start at a multiple of GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, which the
    // entries' 640-byte stride is not, so the draws cannot bind into the frame's constants as they come.
    void uploadDrawConstants(const GpuFrame& frame) {
        std::size_t offset = 0, end = 0;
        for (std::size_t i = 0; i < frame.draws.size() && i < drawOffsets_.size(); ++i) {
            const FrameDraw& draw = frame.draws[i];
            assert(draw.constants + draw.instances <= frame.drawConstants.size());
            drawOffsets_[i] = offset;
            // One instanced call's entries one after another; calls of one instance each bind their own.
            const std::uint32_t calls = drawnInOneCall(draw) ? 1 : draw.instances;
            const std::uint32_t entriesPerCall = draw.instances / calls;
            for (std::uint32_t call = 0; call < calls; ++call) {
                const std::size_t bytes = sizeof(shader::DrawConstants) * entriesPerCall;
                assert(offset + kDrawBindingBytes <= drawStaging_.size());
                std::memcpy(drawStaging_.data() + offset, &frame.drawConstants[draw.constants + call * entriesPerCall],
                            bytes);
                end = offset + bytes;
                offset = alignUp(end, static_cast<GLint>(drawAlignment_));
            }
        }
        if (end == 0) return;
        glBindBuffer(GL_UNIFORM_BUFFER, drawBuffer_);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(end), drawStaging_.data());
    }

    // Binds what changed from the draw before, then draws its instances.
    void recordDraw(const FrameDraw& draw, std::size_t constantsOffset) {
        const Model& model = models_[draw.model];
        const Mesh& mesh = model.meshes[draw.mesh];
        const PipelineObject& pipeline = pipelines_[draw.pipeline];
        const GLuint program = pipeline.programFor(drawnInOneCall(draw) ? draw.instances : 1);
        if (program != boundProgram_) {
            glUseProgram(program);
            boundProgram_ = program;
        }
        if (pipeline.cullBackFaces != cullEnabled_) {
            if (pipeline.cullBackFaces) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            cullEnabled_ = pipeline.cullBackFaces;
        }
        const bool oneCall = drawnInOneCall(draw);
        const bool fromCopies = oneCall && copiesFit(draw);
        const GLuint vertexArray = fromCopies ? model.copiesVertexArray : model.vertexArray;
        if (vertexArray != boundVertexArray_) {
            glBindVertexArray(vertexArray);
            boundVertexArray_ = vertexArray;
        }
        if (mesh.texture != boundTexture_) {
            glActiveTexture(GL_TEXTURE0 + SHADER_TEXTURE_SLOT);
            glBindTexture(GL_TEXTURE_2D, mesh.texture);
            boundTexture_ = mesh.texture;
        }
        if (fromCopies) {
            assert(draw.instances <= SHADER_DRAW_INSTANCE_COUNT);
            glBindBufferRange(GL_UNIFORM_BUFFER, SHADER_DRAW_SLOT, drawBuffer_, static_cast<GLintptr>(constantsOffset),
                              static_cast<GLsizeiptr>(kDrawBindingBytes));
            glDrawElements(GL_TRIANGLES, mesh.indexCount * static_cast<GLsizei>(draw.instances), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(mesh.copiesFirstIndexByte));
            return;
        }
        const std::size_t callStride = alignUp(sizeof(shader::DrawConstants), static_cast<GLint>(drawAlignment_));
        for (std::uint32_t call = 0; call < (oneCall ? 1 : draw.instances); ++call) {
            glBindBufferRange(GL_UNIFORM_BUFFER, SHADER_DRAW_SLOT, drawBuffer_,
                              static_cast<GLintptr>(constantsOffset + callStride * call),
                              static_cast<GLsizeiptr>(kDrawBindingBytes));
            glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(mesh.firstIndexByte),
                                    static_cast<GLsizei>(oneCall ? draw.instances : 1));
        }
    }

    // The pair's program for the key from the vertex stage's source as given, its draws read by instance or at a
    // fixed index; 0 with the reason.
    GLuint linkSpecialised(const ShaderObject& vs, const std::string& vertexSource, const ShaderObject& ps,
                           const PipelineKey& key, bool instanced, std::string* reason) {
        const GLuint vertex = compile(vs.type, specialised(vertexSource, key, instanced), reason);
        const GLuint pixel = vertex ? compile(ps.type, specialised(ps.source, key, instanced), reason) : 0;
        const GLuint program = pixel ? link(vertex, pixel, reason) : 0;
        glDeleteShader(vertex);  // the program keeps what it needs
        glDeleteShader(pixel);
        return program;
    }

    // 0 with the compiler's message.
    static GLuint compile(GLenum type, const std::string& source, std::string* reason) {
        const GLuint shader = glCreateShader(type);
        if (shader == 0) {
            *reason = "WebGL: cannot create a shader";
            return 0;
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
            return 0;
        }
        return shader;
    }

    // The program of two compiled stages with its interface bound to the device's slots; 0 with the reason.
    GLuint link(GLuint vertex, GLuint pixel, std::string* reason) {
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, pixel);
        glBindAttribLocation(program, copyNumberLocation_, kCopyNumberName);  // where the stage reads it
        glLinkProgram(program);
        const std::string problem = bindInterface(program);
        boundProgram_ = 0;  // binding the interface used the program
        if (problem.empty()) return program;
        *reason = problem;
        glDeleteProgram(program);
        return 0;
    }

    // Links the uniform blocks and the sampler to the device's slots; what is wrong, or "".
    std::string bindInterface(GLuint program) {
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) return "WebGL did not link it: " + programLog(program);
        // The draw block holds one draw's constants, or the instances' whole array (SHADER_INSTANCED).
        struct Block {
            const char* name;
            GLuint slot;
            GLint size;
            GLint arraySize;
        } const blocks[] = {
            {"SceneConstants", SHADER_SCENE_SLOT, static_cast<GLint>(sizeof(shader::SceneConstants)), 0},
            {"DrawConstants", SHADER_DRAW_SLOT, static_cast<GLint>(sizeof(shader::DrawConstants)),
             static_cast<GLint>(kDrawBindingBytes)},
        };
        for (const Block& block : blocks) {
            const GLuint index = glGetUniformBlockIndex(program, block.name);
            if (index == GL_INVALID_INDEX) continue;  // a pair that does not read it
            GLint size = 0;
            glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            if (size > block.size && size != block.arraySize)
                return std::string("its ") + block.name + " block takes " + std::to_string(size) +
                       " bytes, the platform's " + std::to_string(block.size) +
                       (block.arraySize ? " (" + std::to_string(block.arraySize) + " as an array of instances)" : "");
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
    GLint maxTextureSize_ = 0;
    GLuint copyNumberLocation_ = 15;
    GLuint sceneBuffer_ = 0;
    GLuint drawBuffer_ = 0;
    std::size_t sceneStride_ = 0;  // the scene entries, at the offset alignment of a range binding
    std::size_t drawAlignment_ = 1;
    std::vector<std::size_t> drawOffsets_;  // of the part's draws in the draw buffer, as uploadDrawConstants left them
    std::vector<std::uint8_t> sceneStaging_;
    std::vector<std::uint8_t> drawStaging_;
    GLuint sampler_ = 0;
    // At the core's slots.
    std::vector<ShaderObject> shaders_;
    std::vector<PairObject> pairs_;
    std::vector<PipelineObject> pipelines_;
    std::vector<Model> models_;
    // What the context has bound.
    GLuint boundProgram_ = 0;
    GLuint boundVertexArray_ = 0;
    GLuint boundTexture_ = 0;
    bool cullEnabled_ = true;
};

}  // namespace

std::unique_ptr<GpuDevice> createNativeGpuDevice() { return std::make_unique<WebGl2Device>(); }

}  // namespace platform
