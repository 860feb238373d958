/*
 * Draws one RenderFrame at a time with OpenGL. Init links the three shader programs and uploads
 * the built-in shapes, then Draw works out the camera and sun matrices, fills the shadow map and
 * paints sky, opaque items, ground, see-through items and particles in that order. Geometry
 * travels as unindexed triangles of one vertex layout, built on the CPU and held on the GPU in
 * GpuMesh records, with scene meshes cached between frames. The GL names live in Impl, so the same
 * context must be current for Init, Draw and destruction.
 */
#include "engine/render/Renderer.h"

#include "engine/core/Mesh.h"
#include "engine/render/DriverAllocations.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "engine/core/GLLibrary.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace engine {

// lookAtLH takes a point to look at, not a direction, hence position + forward. Rotating the up
// vector as well keeps the camera's roll.
Matrix4 CameraView::ViewMatrix() const {
  const Vector3 forward = rotation * Vector3(0, 0, 1);
  const Vector3 up = rotation * Vector3(0, 1, 0);
  return glm::lookAtLH(position, position + forward, up);
}

// The limits keep the matrix finite for odd settings. A near plane of 0.3 with a far plane of 0.1,
// for example, gives a far plane of 0.303, so the two never coincide and the division by their
// difference holds.
Matrix4 CameraView::ProjectionMatrix(float aspect) const {
  const float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
  const float nearPlane = std::max(0.001f, nearClipPlane);
  const float farPlane = std::max(nearPlane * 1.01f, farClipPlane);
  return glm::perspectiveLH_NO(glm::radians(fov), std::max(0.01f, aspect), nearPlane, farPlane);
}

bool WorldToScreen(const Matrix4& viewProjection, const Vector3& world, float width, float height,
                   Vector2& out) {
  const Vector4 clip = viewProjection * Vector4(world, 1);
  // For a perspective matrix w is the depth along the view direction. At or behind the camera the
  // division would blow up or mirror the point. Points off the side of the window still return
  // true, with coordinates outside it.
  if (clip.w <= 1e-5f) return false;
  const Vector3 ndc = Vector3(clip) / clip.w;
  // Maps -1..1 to 0..size: ndc.x = 0.5 in a window 800 wide gives (0.25 + 0.5) * 800 = 600.
  out = {(ndc.x * 0.5f + 0.5f) * width, (ndc.y * 0.5f + 0.5f) * height};
  return true;
}

namespace {

// GL takes offsets into the bound buffer as pointers.
const void* BufferOffset(std::size_t bytes) {
  return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

// Position, face normal and colour of each vertex; triangles are not shared, so every face is flat.
struct Vertex {
  // Upload describes this layout to GL by hand, at offsets of 0, 3 and 6 floats, so a change of
  // order or type here must be made there too.
  float px, py, pz;
  float nx, ny, nz;
  float r, g, b, a;
};

// A plain record of GL names without a destructor: whoever owns it must call Release, and a copy
// would share the same buffers. count is in vertices, three to a triangle.
struct GpuMesh {
  GLuint vao = 0, vbo = 0;
  GLsizei count = 0;
  std::uint64_t version = 0;
  // Weak, so the cache does not keep a mesh alive, and so a new mesh at a freed one's address is
  // told apart from it.
  std::weak_ptr<const Mesh> source;
  int unusedFrames = 0;
};

// Normals go to world space, where the light and camera positions are given. The attribute
// locations must match those that Upload enables.
constexpr const char* kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vLight;
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  vWorld = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vColor = aColor;
  vLight = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
)";

// Points outside the sun's box count as lit. The depth bias grows as a face turns from the sun:
// 0.00125 where the dot product is 0.5, and no less than 0.0008 when facing it. Ambient light
// blends from ground colour for faces looking down to sky colour for those looking up.
constexpr const char* kSceneFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vLight;
uniform vec4 uColor;
uniform vec3 uTowardsLight;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform float uFogDensity;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
out vec4 fragColor;
float Shadow(vec3 n) {
  if (uShadows == 0) return 1.0;
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = max(0.0025 * (1.0 - dot(n, uTowardsLight)), 0.0008);
  // Four lookups half a texel apart; the linear filter of each comparison blends four texels, so the edge
  // is as soft as a 3 x 3 filter at less than half its cost.
  float lit = 0.0;
  for (int i = 0; i < 4; ++i) {
    vec2 o = vec2((i & 1) == 0 ? -0.5 : 0.5, i < 2 ? -0.5 : 0.5) * uShadowTexel;
    lit += texture(uShadowMap, vec3(p.xy + o, p.z - bias));
  }
  return lit * 0.25;
}
void main() {
  vec3 n = normalize(vNormal);
  vec3 toCamera = uCameraPos - vWorld;
  if (dot(n, toCamera) < 0.0) n = -n;  // faces are lit from the side the camera sees
  vec4 base = uColor * vColor;
  float diffuse = max(dot(n, uTowardsLight), 0.0);
  if (diffuse > 0.0) diffuse *= Shadow(n);  // faces turned from the sun need no lookups
  vec3 ambient = mix(uGroundColor * 0.55, uSkyColor, n.y * 0.5 + 0.5) * 0.5;
  vec3 c = base.rgb * (ambient + vec3(1.0, 0.95, 0.85) * diffuse * 0.8);
  float fog = 1.0 - exp(-length(toCamera) * uFogDensity);
  fragColor = vec4(mix(c, uFogColor, clamp(fog, 0.0, 1.0)), base.a);
}
)";

// Reads just the position at location 0, so the vertex arrays made for the scene program serve
// here as well.
constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * uModel * vec4(aPos, 1.0); }
)";

// Empty because the rasteriser writes the depth by itself and the shadow framebuffer has no colour
// attachment.
constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Makes one triangle from the vertex index alone, with corners (-1,-1), (3,-1) and (-1,3). It
// covers the whole screen without a vertex buffer.
constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 0.9999, 1.0);
}
)";

// Takes each pixel back to its point on the far plane and subtracts the camera position to get the
// view ray. The gradient runs from dir.y = 0 to 0.55, so below the horizon the colour stays
// uHorizon. The high power draws the sun's disc, the low one its glow.
constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInverseViewProj;
uniform vec3 uCameraPos;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uTowardsLight;
out vec4 fragColor;
void main() {
  vec4 far = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  vec3 c = mix(uHorizon, uZenith, smoothstep(0.0, 0.55, dir.y));
  float sun = max(dot(dir, uTowardsLight), 0.0);
  c += vec3(1.0, 0.9, 0.7) * (pow(sun, 400.0) * 1.5 + pow(sun, 12.0) * 0.15);
  fragColor = vec4(c, 1.0);
}
)";

// Returns 0 on failure, with the driver's log in `error` and the shader already deleted, so the
// caller has nothing to clean up.
GLuint Compile(GLenum type, const char* source, std::string& error) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("a shader did not compile: ") + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint Link(const char* vertex, const char* fragment, std::string& error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Shaders still attached are just marked for deletion here; GL frees them together with the
  // program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("a shader program did not link: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The normal's side follows the winding, but that does not affect the lighting, as the scene
// shader turns it towards the camera. A triangle without area gets an up normal instead of a
// division by zero, and still adds its three vertices.
void AddTriangle(std::vector<Vertex>& out, const Vector3& a, const Vector3& b, const Vector3& c,
                 const Color& col) {
  Vector3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  n = len > 1e-12f ? n / len : Vector3(0, 1, 0);
  for (const Vector3* p : {&a, &b, &c})
    out.push_back({p->x, p->y, p->z, n.x, n.y, n.z, col.r, col.g, col.b, col.a});
}

// Splits along the diagonal a-c, so the corners must be given in order around the edge.
void AddQuad(std::vector<Vertex>& out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
             const Color& col) {
  AddTriangle(out, a, b, c, col);
  AddTriangle(out, a, c, d, col);
}

// Unit cube centred on `centre` with edge `size` (world space, for particles) or 1 (shapes).
void AddCube(std::vector<Vertex>& out, const Vector3& centre, float size, const Color& col) {
  const float h = size * 0.5f;
  Vector3 p[8];
  // Bits 0, 1 and 2 of the index choose the side in x, y and z: p[5] (binary 101) lies at +x, -y,
  // +z.
  for (int i = 0; i < 8; ++i) p[i] = centre + Vector3((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
  AddQuad(out, p[0], p[1], p[3], p[2], col);  // -z
  AddQuad(out, p[4], p[6], p[7], p[5], col);  // +z
  AddQuad(out, p[0], p[4], p[5], p[1], col);  // -y
  AddQuad(out, p[2], p[3], p[7], p[6], col);  // +y
  AddQuad(out, p[0], p[2], p[6], p[4], col);  // -x
  AddQuad(out, p[1], p[5], p[7], p[3], col);  // +x
}

// Rings run from the +y pole down to the -y pole. At the poles one triangle of each quad collapses
// to no visible area. 12 rings of 20 segments make 12 * 20 * 6 = 1440 vertices.
std::vector<Vertex> SphereVertices(int rings, int segments) {
  std::vector<Vertex> v;
  const Color white{1, 1, 1, 1};
  constexpr float kPi = 3.14159265358979f;
  auto at = [&](int r, int s) {
    const float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);
    const float phi = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
    return Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
  };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s)
      AddQuad(v, at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s), white);
  return v;
}

// Each segment adds a side quad and one triangle for each cap, 12 vertices in all, so 20 segments
// make 240.
std::vector<Vertex> CylinderVertices(int segments) {
  std::vector<Vertex> v;
  const Color white{1, 1, 1, 1};
  constexpr float kPi = 3.14159265358979f;
  auto rim = [&](int s, float y) {
    const float phi = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
    return Vector3(std::cos(phi), y, std::sin(phi));
  };
  for (int s = 0; s < segments; ++s) {
    AddQuad(v, rim(s, -0.5f), rim(s, 0.5f), rim(s + 1, 0.5f), rim(s + 1, -0.5f), white);
    AddTriangle(v, {0, 0.5f, 0}, rim(s + 1, 0.5f), rim(s, 0.5f), white);
    AddTriangle(v, {0, -0.5f, 0}, rim(s, -0.5f), rim(s + 1, -0.5f), white);
  }
  return v;
}

// The first call creates the objects and records the attribute layout in the vertex array; later
// calls replace just the data, which may change in size.
void Upload(GpuMesh& gpu, const std::vector<Vertex>& vertices, GLenum usage = GL_STATIC_DRAW) {
  if (!gpu.vao) {
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glBindVertexArray(gpu.vao);
    // glVertexAttribPointer stores whichever buffer is bound at that moment, so both binds must
    // come before the attribute calls.
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), BufferOffset(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), BufferOffset(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), BufferOffset(6 * sizeof(float)));
  }
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               usage);
  gpu.count = static_cast<GLsizei>(vertices.size());
}

// Resetting the record to zero names makes a second call harmless and lets Upload start afresh.
void Release(GpuMesh& gpu) {
  if (gpu.vbo) glDeleteBuffers(1, &gpu.vbo);
  if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
  gpu = GpuMesh{};
}

Vector3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

// Owns the renderer's GL objects. Zero stands for "not created", which lets the destructor clean
// up after an Init that stopped halfway.
struct Renderer::Impl {
  GLuint scene = 0, depth = 0, sky = 0, emptyVao = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  GpuMesh box, sphere, cylinder, ground, particles;
  // Keyed by address, which can be reused after a mesh dies; MeshFor therefore also compares the
  // weak source.
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  // Vertices being built for an upload, shared by MeshFor and the particles. Each clears it first,
  // and its capacity carries over between frames.
  std::vector<Vertex> scratch;

  ~Impl() {
    for (auto& [key, gpu] : meshes) Release(gpu);
    for (GpuMesh* g : {&box, &sphere, &cylinder, &ground, &particles}) Release(*g);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    for (GLuint p : {scene, depth, sky})
      if (p) glDeleteProgram(p);
  }

  // Gives -1 for a name the program does not use, which the glUniform calls silently ignore.
  GLint U(GLuint program, const char* name) const { return glGetUniformLocation(program, name); }

  // Allocates storage on first use or when the size changes, and otherwise returns at once. After
  // allocating it leaves the shadow framebuffer bound.
  void EnsureShadowMap(int size) {
    if (shadowFbo && shadowSize == size) return;
    if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
    if (!shadowTex) glGenTextures(1, &shadowTex);
    shadowSize = size;
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a sampler2DShadow lookup return the result of the depth comparison rather than the
    // depth, and lets the linear filter blend several such results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // With no colour attachment, the draw and read buffers must be off for the framebuffer to
    // count as complete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }

  // The GPU copy of a mesh, uploaded (flat: one normal per face) when new or changed since the last frame.
  GpuMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh) {
    // Null tells the caller to skip the item.
    if (!mesh || mesh->triangleCount() == 0) return nullptr;
    GpuMesh& gpu = meshes[mesh.get()];
    gpu.unusedFrames = 0;
    // An expired source locks to null and so does not match, which forces a new upload.
    const bool same = gpu.vao && gpu.source.lock() == mesh && gpu.version == mesh->version();
    if (same) return &gpu;
    std::string invalid;
    // The indices are used unchecked below, so a mesh that fails validation is not drawn, even if
    // an earlier version was uploaded.
    if (!mesh->Validate(invalid)) return nullptr;
    scratch.clear();
    const auto& v = mesh->vertices();
    const auto& t = mesh->triangles();
    scratch.reserve(t.size());
    const Color white{1, 1, 1, 1};
    // The i + 2 bound drops an incomplete last triple: 8 indices give two triangles.
    for (std::size_t i = 0; i + 2 < t.size(); i += 3)
      AddTriangle(scratch, v[static_cast<std::size_t>(t[i])], v[static_cast<std::size_t>(t[i + 1])],
                  v[static_cast<std::size_t>(t[i + 2])], white);
    Upload(gpu, scratch);
    gpu.source = mesh;
    gpu.version = mesh->version();
    return &gpu;
  }

  // The pointer refers to a record owned by Impl. Cached ones stay valid through the frame, since
  // entries are erased at the end of Draw.
  GpuMesh* ShapeMesh(const DrawItem& item) {
    switch (item.shape) {
      case Shape::Mesh:
        return MeshFor(item.mesh);
      case Shape::Box:
        return &box;
      case Shape::Sphere:
        return &sphere;
      case Shape::Cylinder:
        return &cylinder;
    }
    return nullptr;
  }

  // Runs once per drawn frame, while MeshFor sets the counter back to 0. The frame of last use
  // ends with it at 1, so an idle mesh is released 120 frames later; one whose source has died
  // goes at once.
  void ForgetUnusedMeshes() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (++it->second.unusedFrames > 120 || it->second.source.expired()) {
        Release(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
  }
};

Renderer::Renderer() = default;

// Defined here because unique_ptr needs the complete Impl to delete it.
Renderer::~Renderer() = default;

bool Renderer::Init(std::string& error) {
  const DriverAllocations driver;  // the shader compiler's own state
  // Built aside and moved into impl_ at the end, so a failed Init leaves impl_ unchanged and the
  // partial Impl deletes what it had linked.
  auto im = std::make_unique<Impl>();
  im->scene = Link(kSceneVertex, kSceneFragment, error);
  if (!im->scene) return false;
  im->depth = Link(kDepthVertex, kDepthFragment, error);
  if (!im->depth) return false;
  im->sky = Link(kSkyVertex, kSkyFragment, error);
  if (!im->sky) return false;
  // The core profile refuses to draw without a vertex array bound, even for the sky, which has no
  // attributes.
  glGenVertexArrays(1, &im->emptyVao);
  std::vector<Vertex> cube;
  AddCube(cube, {0, 0, 0}, 1, {1, 1, 1, 1});
  Upload(im->box, cube);
  Upload(im->sphere, SphereVertices(12, 20));
  Upload(im->cylinder, CylinderVertices(20));
  std::vector<Vertex> plane;
  const float e = 1.0f;
  AddQuad(plane, {-e, 0, -e}, {-e, 0, e}, {e, 0, e}, {e, 0, -e}, {1, 1, 1, 1});
  Upload(im->ground, plane);
  impl_ = std::move(im);
  return true;
}

void Renderer::Draw(const RenderFrame& frame, int width, int height) {
  const DriverAllocations driver;  // the software rasteriser compiles shader variants as it first meets them
  // Reset before the early return, so a skipped frame reports zeros.
  stats_ = RenderStats{};
  if (!impl_ || width <= 0 || height <= 0) return;
  Impl& im = *impl_;
  GLint target = 0;
  // The shadow pass binds its own framebuffer, so the caller's is remembered here and bound again
  // afterwards.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);

  const CameraView& cam = frame.camera;
  const Matrix4 view = cam.ViewMatrix();
  const Matrix4 projection = cam.ProjectionMatrix(static_cast<float>(width) / static_cast<float>(height));
  viewProjection_ = projection * view;
  const Vector3 towardsLight =
      glm::length(frame.towardsLight) > 1e-6f ? glm::normalize(frame.towardsLight) : Vector3(0, 1, 0);
  // Sets the ground's size and the fog density. The ground follows the camera in x and z and
  // reaches 1.5 times this far each way, 1500 m for a far plane of 1000.
  const float farPlane = std::max(cam.farClipPlane, cam.nearClipPlane + 1);
  const Matrix4 groundModel =
      glm::scale(glm::translate(Matrix4(1.0f), Vector3(cam.position.x, frame.groundHeight, cam.position.z)),
                 Vector3(farPlane * 1.5f, 1, farPlane * 1.5f));

  // The sun's view: an orthographic box around what the camera looks at.
  const Vector3 forward = cam.rotation * Vector3(0, 0, 1);
  const Vector3 focus = cam.position + forward * 25.0f;
  // With 1024 texels across 80 m, each shadow texel covers about 0.08 m.
  const float reach = 40;  // metres each side of the focus
  // lookAt breaks down when up is parallel to the view direction, so a sun almost overhead uses z
  // instead.
  const Vector3 lightUp = std::fabs(towardsLight.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
  const Matrix4 lightView = glm::lookAtLH(focus + towardsLight * 120.0f, focus, lightUp);
  // Seen from 120 m towards the sun, depths 1 to 260 reach from 119 m on the sun's side of the
  // focus to 140 m beyond it.
  const Matrix4 lightProjection = glm::orthoLH_NO(-reach, reach, -reach, reach, 1.0f, 260.0f);
  const Matrix4 lightViewProj = lightProjection * lightView;

  auto drawMesh = [&](GpuMesh* gpu) {
    glBindVertexArray(gpu->vao);
    glDrawArrays(GL_TRIANGLES, 0, gpu->count);
    ++stats_.drawCalls;
    stats_.triangles += gpu->count / 3;
  };

  const bool shadows = frame.shadows && shadowMapSize > 0;
  if (shadows) {
    im.EnsureShadowMap(shadowMapSize);
    glBindFramebuffer(GL_FRAMEBUFFER, im.shadowFbo);
    glViewport(0, 0, im.shadowSize, im.shadowSize);
    glEnable(GL_DEPTH_TEST);
    // glClear obeys the depth mask, so writing must be on before the clear.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths away from the sun, which together with the shader's bias keeps lit
    // faces from shadowing themselves.
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(im.depth);
    glUniformMatrix4fv(im.U(im.depth, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    const GLint model = im.U(im.depth, "uModel");
    for (const DrawItem& item : frame.items) {
      // An item either casts a full shadow or none: at alpha 0.6 it is drawn blended but still
      // casts, at 0.4 it does not.
      if (!item.castShadows || item.color.a < 0.5f) continue;
      GpuMesh* gpu = im.ShapeMesh(item);
      if (!gpu) continue;
      glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(item.model));
      drawMesh(gpu);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  glViewport(0, 0, width, height);
  // Triangles may be wound either way, so both sides are drawn.
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  const Vector3 background = Rgb(cam.backgroundColor);
  // Also used as the fog colour, so distant ground fades into the sky. A background red of 0.55
  // becomes 0.55 * 0.55 + 0.45 = 0.7525.
  const Vector3 horizon = glm::mix(background, Vector3(1.0f, 0.97f, 0.92f), 0.45f);
  const Vector3 zenith = background * 0.8f;
  glClearColor(horizon.x, horizon.y, horizon.z, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Sky, behind everything.
  glDisable(GL_DEPTH_TEST);
  // With the depth test off nothing is written to the depth buffer, so the sky cannot hide what
  // follows.
  glUseProgram(im.sky);
  const Matrix4 inverseViewProj = glm::inverse(viewProjection_);
  glUniformMatrix4fv(im.U(im.sky, "uInverseViewProj"), 1, GL_FALSE, glm::value_ptr(inverseViewProj));
  glUniform3fv(im.U(im.sky, "uCameraPos"), 1, glm::value_ptr(cam.position));
  glUniform3fv(im.U(im.sky, "uHorizon"), 1, glm::value_ptr(horizon));
  glUniform3fv(im.U(im.sky, "uZenith"), 1, glm::value_ptr(zenith));
  glUniform3fv(im.U(im.sky, "uTowardsLight"), 1, glm::value_ptr(towardsLight));
  glBindVertexArray(im.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  stats_.triangles += 1;

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glUseProgram(im.scene);
  glUniformMatrix4fv(im.U(im.scene, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProjection_));
  glUniformMatrix4fv(im.U(im.scene, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
  glUniform3fv(im.U(im.scene, "uTowardsLight"), 1, glm::value_ptr(towardsLight));
  glUniform3fv(im.U(im.scene, "uCameraPos"), 1, glm::value_ptr(cam.position));
  glUniform3fv(im.U(im.scene, "uFogColor"), 1, glm::value_ptr(horizon));
  glUniform3fv(im.U(im.scene, "uSkyColor"), 1, glm::value_ptr(background));
  const Vector3 groundRgb = Rgb(frame.groundColor);
  glUniform3fv(im.U(im.scene, "uGroundColor"), 1, glm::value_ptr(groundRgb));
  // Fog reaches about 90% at the far plane.
  glUniform1f(im.U(im.scene, "uFogDensity"), 2.3f / farPlane);
  glUniform1i(im.U(im.scene, "uShadows"), shadows ? 1 : 0);
  glUniform1f(im.U(im.scene, "uShadowTexel"), shadows ? 1.0f / static_cast<float>(im.shadowSize) : 0.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadows ? im.shadowTex : 0);
  glUniform1i(im.U(im.scene, "uShadowMap"), 0);
  const GLint modelLoc = im.U(im.scene, "uModel");
  const GLint normalLoc = im.U(im.scene, "uNormalMatrix");
  const GLint colorLoc = im.U(im.scene, "uColor");
  auto drawLit = [&](GpuMesh* gpu, const Matrix4& model, const Color& color) {
    // The inverse transpose keeps normals perpendicular to their faces under uneven scaling; the
    // shader restores their length.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(modelLoc, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(normalLoc, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4f(colorLoc, color.r, color.g, color.b, color.a);
    drawMesh(gpu);
  };

  // Opaque objects first, then the ground (only where nothing covers it), then the see-through ones.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      if (frame.ground) drawLit(&im.ground, groundModel, frame.groundColor);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // See-through items are tested against the opaque depth but write none, so they do not cut
      // each other out. They blend in the frame's order, without sorting.
      glDepthMask(GL_FALSE);
    }
    for (const DrawItem& item : frame.items) {
      // Puts each item in one pass: alpha 0.5 is skipped in pass 0 and drawn in pass 1, 1.0 the
      // other way round, and 0 or less in neither.
      if ((item.color.a < 0.999f) != (pass == 1) || item.color.a <= 0) continue;
      GpuMesh* gpu = im.ShapeMesh(item);
      if (!gpu) continue;
      drawLit(gpu, item.model, item.color);
      ++stats_.items;
    }
  }

  if (!frame.particles.empty()) {
    im.scratch.clear();
    // A cube is 6 faces of 2 triangles, 36 vertices, so 100 particles need 3600. They share one
    // buffer and one draw call.
    im.scratch.reserve(frame.particles.size() * 36);
    for (const ParticleDraw& p : frame.particles) AddCube(im.scratch, p.position, p.size, p.color);
    Upload(im.particles, im.scratch, GL_STREAM_DRAW);
    // Positions are already in world space and colours sit in the vertices, hence the identity
    // matrix and white. Blending is still on and depth writes still off from pass 1.
    drawLit(&im.particles, Matrix4(1.0f), {1, 1, 1, 1});
    stats_.particles = static_cast<int>(frame.particles.size());
  }
  // Puts depth writes and blending back for whatever the caller draws next; the depth test stays
  // on.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
  im.ForgetUnusedMeshes();
}

}  // namespace engine
