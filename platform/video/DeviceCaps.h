#pragma once

// What a drawing device can do, field by field: a word of flags per capability field and the
// limits beside them. The flags of each word are numbered from bit 0 up in the order in which
// the debugger's hardware listing names them; they are this device's own numbering, chosen
// here and kept nowhere outside the program.

#include <cstdint>

namespace video {

namespace detail {
constexpr uint32_t Bit(int n) {
  return uint32_t{1} << n;
}
}  // namespace detail

// Caps: the display's scan line can be read.
namespace caps1 {
constexpr uint32_t kReadScanLine = detail::Bit(0);
}
namespace caps2 {
constexpr uint32_t kCanAutoGenMipMap = detail::Bit(0);
constexpr uint32_t kCanCalibrateGamma = detail::Bit(1);
constexpr uint32_t kCanManageResource = detail::Bit(2);
constexpr uint32_t kDynamicTextures = detail::Bit(3);
constexpr uint32_t kFullScreenGamma = detail::Bit(4);
}  // namespace caps2
namespace caps3 {
constexpr uint32_t kAlphaFullScreenFlipOrDiscard = detail::Bit(0);
constexpr uint32_t kCopyToVidMem = detail::Bit(1);
constexpr uint32_t kCopyToSystemMem = detail::Bit(2);
constexpr uint32_t kLinearToSrgbPresentation = detail::Bit(3);
}  // namespace caps3
// The presentation intervals: at once, or after one to four display refreshes.
namespace intervals {
constexpr uint32_t kImmediate = detail::Bit(0);
constexpr uint32_t kOne = detail::Bit(1);
constexpr uint32_t kTwo = detail::Bit(2);
constexpr uint32_t kThree = detail::Bit(3);
constexpr uint32_t kFour = detail::Bit(4);
}  // namespace intervals
namespace cursorcaps {
constexpr uint32_t kColor = detail::Bit(0);
constexpr uint32_t kLowRes = detail::Bit(1);
}  // namespace cursorcaps
namespace devcaps {
constexpr uint32_t kCanBltSysToNonLocal = detail::Bit(0);
constexpr uint32_t kCanRenderAfterFlip = detail::Bit(1);
constexpr uint32_t kDrawPrimitives2 = detail::Bit(2);
constexpr uint32_t kDrawPrimitives2Ex = detail::Bit(3);
constexpr uint32_t kDrawPrimTlVertex = detail::Bit(4);
constexpr uint32_t kExecuteSystemMemory = detail::Bit(5);
constexpr uint32_t kExecuteVideoMemory = detail::Bit(6);
constexpr uint32_t kHwRasterization = detail::Bit(7);
constexpr uint32_t kHwTransformAndLight = detail::Bit(8);
constexpr uint32_t kNPatches = detail::Bit(9);
constexpr uint32_t kPureDevice = detail::Bit(10);
constexpr uint32_t kQuinticRtPatches = detail::Bit(11);
constexpr uint32_t kRtPatches = detail::Bit(12);
constexpr uint32_t kRtPatchHandleZero = detail::Bit(13);
constexpr uint32_t kSeparateTextureMemories = detail::Bit(14);
constexpr uint32_t kTextureNonLocalVidMem = detail::Bit(15);
constexpr uint32_t kTextureSystemMemory = detail::Bit(16);
constexpr uint32_t kTextureVideoMemory = detail::Bit(17);
constexpr uint32_t kTlVertexSystemMemory = detail::Bit(18);
constexpr uint32_t kTlVertexVideoMemory = detail::Bit(19);
}  // namespace devcaps
// PrimitiveMiscCaps.
namespace misccaps {
constexpr uint32_t kMaskZ = detail::Bit(0);
constexpr uint32_t kCullNone = detail::Bit(1);
constexpr uint32_t kCullCw = detail::Bit(2);
constexpr uint32_t kCullCcw = detail::Bit(3);
constexpr uint32_t kColorWriteEnable = detail::Bit(4);
constexpr uint32_t kClipPlaneScaledPoints = detail::Bit(5);
constexpr uint32_t kClipTlVerts = detail::Bit(6);
constexpr uint32_t kTssArgTemp = detail::Bit(7);
constexpr uint32_t kBlendOp = detail::Bit(8);
constexpr uint32_t kNullReference = detail::Bit(9);
constexpr uint32_t kIndependentWriteMasks = detail::Bit(10);
constexpr uint32_t kPerStageConstant = detail::Bit(11);
constexpr uint32_t kFogAndSpecularAlpha = detail::Bit(12);
constexpr uint32_t kSeparateAlphaBlend = detail::Bit(13);
constexpr uint32_t kMrtIndependentBitDepths = detail::Bit(14);
constexpr uint32_t kMrtPostPixelShaderBlending = detail::Bit(15);
constexpr uint32_t kFogVertexClamped = detail::Bit(16);
}  // namespace misccaps
namespace rastercaps {
constexpr uint32_t kAnisotropy = detail::Bit(0);
constexpr uint32_t kColorPerspective = detail::Bit(1);
constexpr uint32_t kDither = detail::Bit(2);
constexpr uint32_t kDepthBias = detail::Bit(3);
constexpr uint32_t kFogRange = detail::Bit(4);
constexpr uint32_t kFogTable = detail::Bit(5);
constexpr uint32_t kFogVertex = detail::Bit(6);
constexpr uint32_t kMipMapLodBias = detail::Bit(7);
constexpr uint32_t kMultiSampleToggle = detail::Bit(8);
constexpr uint32_t kScissorTest = detail::Bit(9);
constexpr uint32_t kSlopeScaleDepthBias = detail::Bit(10);
constexpr uint32_t kWBuffer = detail::Bit(11);
constexpr uint32_t kWFog = detail::Bit(12);
constexpr uint32_t kZBufferLessHsr = detail::Bit(13);
constexpr uint32_t kZFog = detail::Bit(14);
constexpr uint32_t kZTest = detail::Bit(15);
}  // namespace rastercaps
// The comparisons of the depth and alpha tests (ZCmpCaps, AlphaCmpCaps).
namespace cmpcaps {
constexpr uint32_t kAlways = detail::Bit(0);
constexpr uint32_t kEqual = detail::Bit(1);
constexpr uint32_t kGreater = detail::Bit(2);
constexpr uint32_t kGreaterEqual = detail::Bit(3);
constexpr uint32_t kLess = detail::Bit(4);
constexpr uint32_t kLessEqual = detail::Bit(5);
constexpr uint32_t kNever = detail::Bit(6);
constexpr uint32_t kNotEqual = detail::Bit(7);
}  // namespace cmpcaps
// The blend factors of the source and of the destination (SrcBlendCaps, DestBlendCaps).
namespace blendcaps {
constexpr uint32_t kBlendFactor = detail::Bit(0);
constexpr uint32_t kBothInvSrcAlpha = detail::Bit(1);
constexpr uint32_t kBothSrcAlpha = detail::Bit(2);
constexpr uint32_t kDestAlpha = detail::Bit(3);
constexpr uint32_t kDestColor = detail::Bit(4);
constexpr uint32_t kInvDestAlpha = detail::Bit(5);
constexpr uint32_t kInvDestColor = detail::Bit(6);
constexpr uint32_t kInvSrcAlpha = detail::Bit(7);
constexpr uint32_t kInvSrcColor = detail::Bit(8);
constexpr uint32_t kOne = detail::Bit(9);
constexpr uint32_t kSrcAlpha = detail::Bit(10);
constexpr uint32_t kSrcAlphaSat = detail::Bit(11);
constexpr uint32_t kSrcColor = detail::Bit(12);
constexpr uint32_t kZero = detail::Bit(13);
}  // namespace blendcaps
namespace shadecaps {
constexpr uint32_t kAlphaGouraudBlend = detail::Bit(0);
constexpr uint32_t kColorGouraudRgb = detail::Bit(1);
constexpr uint32_t kFogGouraud = detail::Bit(2);
constexpr uint32_t kSpecularGouraudRgb = detail::Bit(3);
}  // namespace shadecaps
namespace texcaps {
constexpr uint32_t kAlpha = detail::Bit(0);
constexpr uint32_t kAlphaPalette = detail::Bit(1);
constexpr uint32_t kCubeMap = detail::Bit(2);
constexpr uint32_t kCubeMapPow2 = detail::Bit(3);
constexpr uint32_t kMipCubeMap = detail::Bit(4);
constexpr uint32_t kMipMap = detail::Bit(5);
constexpr uint32_t kMipVolumeMap = detail::Bit(6);
constexpr uint32_t kNonPow2Conditional = detail::Bit(7);
constexpr uint32_t kNoProjectedBumpEnv = detail::Bit(8);
constexpr uint32_t kPerspective = detail::Bit(9);
// Texture sides must be powers of two: the library rounds them up.
constexpr uint32_t kPow2 = detail::Bit(10);
constexpr uint32_t kProjected = detail::Bit(11);
// Textures must be square: the library makes them so.
constexpr uint32_t kSquareOnly = detail::Bit(12);
constexpr uint32_t kTexRepeatNotScaledBySize = detail::Bit(13);
constexpr uint32_t kVolumeMap = detail::Bit(14);
constexpr uint32_t kVolumeMapPow2 = detail::Bit(15);
}  // namespace texcaps
// The texture filters for magnification, minification and between mip levels (the filter caps
// of plain, cube, volume and vertex textures, and of StretchRect).
namespace filtercaps {
constexpr uint32_t kMagPoint = detail::Bit(0);
constexpr uint32_t kMagLinear = detail::Bit(1);
constexpr uint32_t kMagAnisotropic = detail::Bit(2);
constexpr uint32_t kMagPyramidalQuad = detail::Bit(3);
constexpr uint32_t kMagGaussianQuad = detail::Bit(4);
constexpr uint32_t kMinPoint = detail::Bit(5);
constexpr uint32_t kMinLinear = detail::Bit(6);
constexpr uint32_t kMinAnisotropic = detail::Bit(7);
constexpr uint32_t kMinPyramidalQuad = detail::Bit(8);
constexpr uint32_t kMinGaussianQuad = detail::Bit(9);
constexpr uint32_t kMipPoint = detail::Bit(10);
constexpr uint32_t kMipLinear = detail::Bit(11);
}  // namespace filtercaps
// The texture address modes (TextureAddressCaps, VolumeTextureAddressCaps); IndependentUV: the
// two directions take modes of their own.
namespace addresscaps {
constexpr uint32_t kBorder = detail::Bit(0);
constexpr uint32_t kClamp = detail::Bit(1);
constexpr uint32_t kIndependentUv = detail::Bit(2);
constexpr uint32_t kMirror = detail::Bit(3);
constexpr uint32_t kMirrorOnce = detail::Bit(4);
constexpr uint32_t kWrap = detail::Bit(5);
}  // namespace addresscaps
// What line primitives are drawn with.
namespace linecaps {
constexpr uint32_t kAlphaCmp = detail::Bit(0);
constexpr uint32_t kAntialias = detail::Bit(1);
constexpr uint32_t kBlend = detail::Bit(2);
constexpr uint32_t kFog = detail::Bit(3);
constexpr uint32_t kTexture = detail::Bit(4);
constexpr uint32_t kZTest = detail::Bit(5);
}  // namespace linecaps
namespace stencilcaps {
constexpr uint32_t kKeep = detail::Bit(0);
constexpr uint32_t kZero = detail::Bit(1);
constexpr uint32_t kReplace = detail::Bit(2);
constexpr uint32_t kIncrSat = detail::Bit(3);
constexpr uint32_t kDecrSat = detail::Bit(4);
constexpr uint32_t kInvert = detail::Bit(5);
constexpr uint32_t kIncr = detail::Bit(6);
constexpr uint32_t kDecr = detail::Bit(7);
constexpr uint32_t kTwoSided = detail::Bit(8);
}  // namespace stencilcaps
// The low half of FVFCaps is the number of texture coordinate sets a vertex may carry.
namespace fvfcaps {
constexpr uint32_t kTextureCoordCountMask = 0xFFFF;
constexpr uint32_t kDoNotStripElements = detail::Bit(16);
constexpr uint32_t kPointSize = detail::Bit(17);
}  // namespace fvfcaps
// The texture stage operations.
namespace texopcaps {
constexpr uint32_t kAdd = detail::Bit(0);
constexpr uint32_t kAddSigned = detail::Bit(1);
constexpr uint32_t kAddSigned2x = detail::Bit(2);
constexpr uint32_t kAddSmooth = detail::Bit(3);
constexpr uint32_t kBlendCurrentAlpha = detail::Bit(4);
constexpr uint32_t kBlendDiffuseAlpha = detail::Bit(5);
constexpr uint32_t kBlendFactorAlpha = detail::Bit(6);
constexpr uint32_t kBlendTextureAlpha = detail::Bit(7);
constexpr uint32_t kBlendTextureAlphaPm = detail::Bit(8);
constexpr uint32_t kBumpEnvMap = detail::Bit(9);
constexpr uint32_t kBumpEnvMapLuminance = detail::Bit(10);
constexpr uint32_t kDisable = detail::Bit(11);
constexpr uint32_t kDotProduct3 = detail::Bit(12);
constexpr uint32_t kLerp = detail::Bit(13);
constexpr uint32_t kModulate = detail::Bit(14);
constexpr uint32_t kModulate2x = detail::Bit(15);
constexpr uint32_t kModulate4x = detail::Bit(16);
constexpr uint32_t kModulateAlphaAddColor = detail::Bit(17);
constexpr uint32_t kModulateColorAddAlpha = detail::Bit(18);
constexpr uint32_t kModulateInvAlphaAddColor = detail::Bit(19);
constexpr uint32_t kModulateInvColorAddAlpha = detail::Bit(20);
constexpr uint32_t kMultiplyAdd = detail::Bit(21);
constexpr uint32_t kPreModulate = detail::Bit(22);
constexpr uint32_t kSelectArg1 = detail::Bit(23);
constexpr uint32_t kSelectArg2 = detail::Bit(24);
constexpr uint32_t kSubtract = detail::Bit(25);
}  // namespace texopcaps
// VertexProcessingCaps.
namespace vertexcaps {
constexpr uint32_t kDirectionalLights = detail::Bit(0);
constexpr uint32_t kLocalViewer = detail::Bit(1);
constexpr uint32_t kMaterialSource = detail::Bit(2);
constexpr uint32_t kNoTexGenNonLocalViewer = detail::Bit(3);
constexpr uint32_t kPositionalLights = detail::Bit(4);
constexpr uint32_t kTexGen = detail::Bit(5);
constexpr uint32_t kTexGenSphereMap = detail::Bit(6);
constexpr uint32_t kTweening = detail::Bit(7);
}  // namespace vertexcaps
namespace devcaps2 {
constexpr uint32_t kAdaptiveTessRtPatch = detail::Bit(0);
constexpr uint32_t kAdaptiveTessNPatch = detail::Bit(1);
constexpr uint32_t kCanStretchRectFromTextures = detail::Bit(2);
constexpr uint32_t kDmapNPatch = detail::Bit(3);
constexpr uint32_t kPresampledDmapNPatch = detail::Bit(4);
constexpr uint32_t kStreamOffset = detail::Bit(5);
constexpr uint32_t kVertexElementsCanShareStreamOffset = detail::Bit(6);
}  // namespace devcaps2
// The vertex element types of vertex declarations.
namespace decltypes {
constexpr uint32_t kUByte4 = detail::Bit(0);
constexpr uint32_t kUByte4N = detail::Bit(1);
constexpr uint32_t kShort2N = detail::Bit(2);
constexpr uint32_t kShort4N = detail::Bit(3);
constexpr uint32_t kUShort2N = detail::Bit(4);
constexpr uint32_t kUShort4N = detail::Bit(5);
constexpr uint32_t kUDec3 = detail::Bit(6);
constexpr uint32_t kDec3N = detail::Bit(7);
constexpr uint32_t kFloat16x2 = detail::Bit(8);
constexpr uint32_t kFloat16x4 = detail::Bit(9);
}  // namespace decltypes
// The flags of the vertex and pixel shader 2.0 capabilities.
namespace vs20caps {
constexpr uint32_t kPredication = 1;
}
namespace ps20caps {
constexpr uint32_t kArbitrarySwizzle = 1;
constexpr uint32_t kGradientInstructions = 2;
constexpr uint32_t kPredication = 4;
constexpr uint32_t kNoDependentReadLimit = 8;
constexpr uint32_t kNoTexInstructionLimit = 16;
}  // namespace ps20caps

enum class DeviceType : int32_t { kHal = 1, kRef = 2, kSw = 3 };

// Most primitives one draw takes; a larger count is a caller's fault, not a draw.
inline constexpr uint32_t kMaxPrimitivesPerDraw = 1u << 20;

// The capability record of a device. Shader versions hold the major version in bits 8 to 15
// and the minor in bits 0 to 7.
struct DeviceCaps {
  struct VertexShader20 {
    uint32_t caps = 0;
    int32_t dynamicFlowControlDepth = 0;
    int32_t numTemps = 0;
    int32_t staticFlowControlDepth = 0;
  };
  struct PixelShader20 {
    uint32_t caps = 0;
    int32_t dynamicFlowControlDepth = 0;
    int32_t numTemps = 0;
    int32_t staticFlowControlDepth = 0;
    int32_t numInstructionSlots = 0;
  };

  DeviceType deviceType = DeviceType::kHal;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t caps3 = 0;
  uint32_t presentationIntervals = 0;
  uint32_t cursorCaps = 0;
  uint32_t devCaps = 0;
  uint32_t primitiveMiscCaps = 0;
  uint32_t rasterCaps = 0;
  uint32_t zCmpCaps = 0;
  uint32_t srcBlendCaps = 0;
  uint32_t destBlendCaps = 0;
  uint32_t alphaCmpCaps = 0;
  uint32_t shadeCaps = 0;
  uint32_t textureCaps = 0;
  uint32_t textureFilterCaps = 0;
  uint32_t cubeTextureFilterCaps = 0;
  uint32_t volumeTextureFilterCaps = 0;
  uint32_t textureAddressCaps = 0;
  uint32_t volumeTextureAddressCaps = 0;
  uint32_t lineCaps = 0;
  uint32_t maxTextureWidth = 0;
  uint32_t maxTextureHeight = 0;
  int32_t maxVolumeExtent = 0;
  int32_t maxTextureRepeat = 0;
  int32_t maxTextureAspectRatio = 0;
  int32_t maxAnisotropy = 0;
  float maxVertexW = 0;
  float guardBandLeft = 0;
  float guardBandTop = 0;
  float guardBandRight = 0;
  float guardBandBottom = 0;
  float extentsAdjust = 0;
  uint32_t stencilCaps = 0;
  uint32_t fvfCaps = 0;
  uint32_t textureOpCaps = 0;
  int32_t maxTextureBlendStages = 0;
  uint32_t maxSimultaneousTextures = 0;
  uint32_t vertexProcessingCaps = 0;
  int32_t maxActiveLights = 0;
  int32_t maxUserClipPlanes = 0;
  int32_t maxVertexBlendMatrices = 0;
  int32_t maxVertexBlendMatrixIndex = 0;
  float maxPointSize = 0;
  int32_t maxPrimitiveCount = 0;
  int32_t maxVertexIndex = 0;
  int32_t maxStreams = 0;
  int32_t maxStreamStride = 0;
  uint32_t vertexShaderVersion = 0;
  int32_t maxVertexShaderConst = 0;
  uint32_t pixelShaderVersion = 0;
  float pixelShader1xMaxValue = 0;
  uint32_t devCaps2 = 0;
  float maxNpatchTessellationLevel = 0;
  int32_t masterAdapterOrdinal = 0;
  int32_t adapterOrdinalInGroup = 0;
  int32_t numberOfAdaptersInGroup = 0;
  uint32_t declTypes = 0;
  int32_t numSimultaneousRts = 0;
  uint32_t stretchRectFilterCaps = 0;
  VertexShader20 vs20Caps;
  PixelShader20 ps20Caps;
  uint32_t vertexTextureFilterCaps = 0;
  int32_t maxVShaderInstructionsExecuted = 0;
  int32_t maxPShaderInstructionsExecuted = 0;
  int32_t maxVertexShader30InstructionSlots = 0;
  int32_t maxPixelShader30InstructionSlots = 0;

  // What the device on OpenGL does, with textures up to `maxTextureSide` on a side: the states
  // its one program and the GL pipeline carry out and the copies the device makes. The
  // recording device reports the same, so that the library takes the same paths with it.
  static DeviceCaps OfGlDevice(uint32_t maxTextureSide);
};

}  // namespace video
