#include "platform/video/DeviceCaps.h"

namespace video {

namespace {

// The stride of the widest vertex layout the device draws (two sets of texture coordinates).
constexpr int32_t kWidestVertex = 40;
// The filters the samplers carry out: nearest or linear within a level, nearest or linear
// between the levels of a texture made with its smaller levels.
constexpr uint32_t kSamplerFilters = filtercaps::kMagPoint | filtercaps::kMagLinear |
                                     filtercaps::kMinPoint | filtercaps::kMinLinear |
                                     filtercaps::kMipPoint | filtercaps::kMipLinear;

// The blend factors the blending stage takes, for either side; the saturated source alpha only
// for the source.
constexpr uint32_t kBlendFactors =
    blendcaps::kZero | blendcaps::kOne | blendcaps::kSrcColor | blendcaps::kInvSrcColor |
    blendcaps::kSrcAlpha | blendcaps::kInvSrcAlpha | blendcaps::kDestAlpha |
    blendcaps::kInvDestAlpha | blendcaps::kDestColor | blendcaps::kInvDestColor;

}  // namespace

// Left clear, among others: no depth, stencil, alpha test, fog, scissor or colour write mask
// is applied; lines and points are not drawn; the cursor image is kept but drawn by nobody; no
// cube or volume textures, no shaders for the library, no vertex declarations.
DeviceCaps DeviceCaps::OfGlDevice(uint32_t maxTextureSide) {
  DeviceCaps c;
  c.deviceType = DeviceType::kHal;
  // Smaller levels made from level 0; lockable dynamic textures.
  c.caps2 = caps2::kCanAutoGenMipMap | caps2::kDynamicTextures;
  // UpdateSurface and GetRenderTargetData copy between memory and drawn surfaces.
  c.caps3 = caps3::kCopyToVidMem | caps3::kCopyToSystemMem;
  // Present never waits for the display.
  c.presentationIntervals = intervals::kImmediate;
  // Drawing goes on at once after Present, from vertices in memory, into textures of any pool,
  // transformed and lit by the program.
  c.devCaps = devcaps::kCanRenderAfterFlip | devcaps::kDrawPrimTlVertex |
              devcaps::kExecuteSystemMemory | devcaps::kHwRasterization |
              devcaps::kHwTransformAndLight | devcaps::kTextureSystemMemory |
              devcaps::kTextureVideoMemory | devcaps::kTlVertexSystemMemory;
  // Any cull mode for transformed draws; clipping of pre-transformed vertices; five blend
  // operations.
  c.primitiveMiscCaps = misccaps::kCullNone | misccaps::kCullCw | misccaps::kCullCcw |
                        misccaps::kClipTlVerts | misccaps::kBlendOp;
  // Colours interpolate perspective-correct.
  c.rasterCaps = rastercaps::kColorPerspective;
  c.srcBlendCaps = kBlendFactors | blendcaps::kSrcAlphaSat;
  c.destBlendCaps = kBlendFactors;
  // The diffuse colour and its alpha are interpolated across a triangle; the specular colour
  // only feeds the lighting.
  c.shadeCaps = shadecaps::kAlphaGouraudBlend | shadecaps::kColorGouraudRgb;
  c.textureCaps = texcaps::kAlpha | texcaps::kMipMap | texcaps::kPerspective | texcaps::kPow2;
  c.textureFilterCaps = kSamplerFilters;
  c.textureAddressCaps = addresscaps::kBorder | addresscaps::kClamp | addresscaps::kIndependentUv |
                         addresscaps::kMirror | addresscaps::kWrap;
  c.maxTextureWidth = maxTextureSide;
  c.maxTextureHeight = maxTextureSide;
  c.maxTextureAspectRatio = static_cast<int32_t>(maxTextureSide);
  c.maxAnisotropy = 1;
  // Both stages sample with the vertex's first set of texture coordinates.
  c.fvfCaps = 1;
  c.textureOpCaps = texopcaps::kDisable | texopcaps::kSelectArg1 | texopcaps::kSelectArg2 |
                    texopcaps::kModulate | texopcaps::kModulate2x | texopcaps::kModulate4x |
                    texopcaps::kAdd | texopcaps::kAddSigned | texopcaps::kSubtract;
  c.maxTextureBlendStages = 2;
  c.maxSimultaneousTextures = 2;
  // Lighting is the ambient light with the material's colours, each from the material or the
  // vertex; the lights themselves are kept but not applied.
  c.vertexProcessingCaps = vertexcaps::kMaterialSource;
  c.maxPrimitiveCount = static_cast<int32_t>(kMaxPrimitivesPerDraw);
  c.maxVertexIndex = 0xFFFF;  // 16-bit indices
  c.maxStreams = 1;
  c.maxStreamStride = kWidestVertex;
  // StretchRect takes any surface, textures' included, and samples the nearest pixel.
  c.devCaps2 = devcaps2::kCanStretchRectFromTextures;
  c.numberOfAdaptersInGroup = 1;
  c.numSimultaneousRts = 1;
  c.stretchRectFilterCaps = filtercaps::kMinPoint | filtercaps::kMagPoint;
  return c;
}

}  // namespace video
