/*
 * Turns a device capability record into rows of three text cells and appends them to the caller's
 * list. Constant tables pair a label with a bit mask; the Listing helper tests a capability word
 * against such a table and also formats plain numbers, versions and floats. Four functions walk
 * the record's fields in turn, and their call order is the order of the rows. A feature that is
 * absent still gets its row, reading "false", so the number and order of the rows do not depend on
 * the device.
 */
#include "engine/debugger/HardwareCapsRows.h"

#include <cstdio>
#include <span>

#include "platform/video/DeviceCaps.h"

namespace {

using namespace video;
using Rows = std::vector<std::vector<std::string>>;

// One line of a flag table: the text to show and the bits that decide it. The order of entries in
// a table is the order of their rows, so moving an entry moves its row.
struct FlagName {
  // Copied into the cell character for character, a closing blank included, so anything that looks
  // a row up by its text has to use the same spelling.
  const char* label;
  // May cover several bits or none. The test is for any common bit, not for all of them: mask 12
  // is met by a word of 4, of 8 or of 12.
  uint32_t mask;
};

// The labels are written as the listing has always spelled them, slips included.
constexpr FlagName kCaps[] = {{"ReadScanLine", caps1::kReadScanLine}};
// Gives six rows when listed: the heading and one for each of the five flags.
constexpr FlagName kCaps2[] = {{"CanAutoGenMipMap", caps2::kCanAutoGenMipMap},
                               {"CanCalibrateGamma", caps2::kCanCalibrateGamma},
                               {"CanManageResource", caps2::kCanManageResource},
                               {"DynamicTextures", caps2::kDynamicTextures},
                               {"FullScreenGamma", caps2::kFullScreenGamma}};
// The label and the constant beside it are independent: the constant decides the answer, the label
// only what is shown. Renaming one does not change the other.
constexpr FlagName kCaps3[] = {
    {"AlphaFullScreenFlipOrDiscade", caps3::kAlphaFullScreenFlipOrDiscard},
    {"CopyToVidMem", caps3::kCopyToVidMem},
    {"CopyToSystemMem", caps3::kCopyToSystemMem},
    {"LinearToSRGBPresentation", caps3::kLinearToSrgbPresentation}};
// The numbers count the vertical retraces a present waits for, and Immediate waits for none. A
// device can offer several at once, so more than one row may read "true".
constexpr FlagName kIntervals[] = {{"Immediate", intervals::kImmediate},
                                   {"One", intervals::kOne},
                                   {"Two", intervals::kTwo},
                                   {"Three", intervals::kThree},
                                   {"Four", intervals::kFour}};
// The second row tests the low-resolution cursor flag.
constexpr FlagName kCursorCaps[] = {{"Color", cursorcaps::kColor}, {"Lowers", cursorcaps::kLowRes}};
// Mixes abilities with plain facts about the device. SeparateTextureMemories, for one, says that
// textures are held in separate memories, which restricts how they can be combined, so "true" is
// not an advantage in every row.
constexpr FlagName kDevCaps[] = {{"CanBltSysToNonLocal", devcaps::kCanBltSysToNonLocal},
                                 {"CanRenderAfterFlip", devcaps::kCanRenderAfterFlip},
                                 {"DrawPrimitives2", devcaps::kDrawPrimitives2},
                                 {"DrawPrimitives2Ex", devcaps::kDrawPrimitives2Ex},
                                 {"DrawPrimTLVertex", devcaps::kDrawPrimTlVertex},
                                 {"ExecuteSystemMemory", devcaps::kExecuteSystemMemory},
                                 {"ExecuteVideoMemory", devcaps::kExecuteVideoMemory},
                                 {"HwRasterization", devcaps::kHwRasterization},
                                 {"HwTransFormAndLight", devcaps::kHwTransformAndLight},
                                 {"NPathces", devcaps::kNPatches},
                                 {"PureDevice", devcaps::kPureDevice},
                                 {"QuinticratPatches", devcaps::kQuinticRtPatches},
                                 {"RtPatches", devcaps::kRtPatches},
                                 {"RtPatchHandLeZero", devcaps::kRtPatchHandleZero},
                                 {"SeparateTextureMemories", devcaps::kSeparateTextureMemories},
                                 {"TextureNonLocalVidMem", devcaps::kTextureNonLocalVidMem},
                                 {"TextureSystemMemory", devcaps::kTextureSystemMemory},
                                 {"TextureVideoMemory", devcaps::kTextureVideoMemory},
                                 {"TLVertexSystemMemory", devcaps::kTlVertexSystemMemory},
                                 {"TLVertexVideoMemory", devcaps::kTlVertexVideoMemory}};
// The three Cull rows are separate flags, one for each culling mode, and do not exclude one
// another: a device that supports them all reads "true" three times.
constexpr FlagName kPrimitiveMiscCaps[] = {
    {"MaskZ", misccaps::kMaskZ},
    {"CullNone", misccaps::kCullNone},
    {"CullCW", misccaps::kCullCw},
    {"CullCCW", misccaps::kCullCcw},
    {"ColorWriteEnable", misccaps::kColorWriteEnable},
    {"ClipPlaneScaledPoints", misccaps::kClipPlaneScaledPoints},
    {"ClipTLVerts", misccaps::kClipTlVerts},
    {"TssArgTemp", misccaps::kTssArgTemp},
    {"BlendOp", misccaps::kBlendOp},
    {"NullReference", misccaps::kNullReference},
    {"IndependentWriteMasks", misccaps::kIndependentWriteMasks},
    {"PerStageConstant", misccaps::kPerStageConstant},
    {"FogAndSpecularAlpha", misccaps::kFogAndSpecularAlpha},
    {"SeparateAlphaBlend", misccaps::kSeparateAlphaBlend},
    {"MRTIndependentBitDepths", misccaps::kMrtIndependentBitDepths},
    {"MRTPostPixelShaderBlending", misccaps::kMrtPostPixelShaderBlending},
    {"FogVertexClamped", misccaps::kFogVertexClamped}};
// Fog alone takes five of these rows: by vertex, by table, by range, and with w or z as the depth
// it uses. They are independent bits, so each is answered on its own.
constexpr FlagName kRasterCaps[] = {{"Anisotropy", rastercaps::kAnisotropy},
                                    {"ColorPerspective", rastercaps::kColorPerspective},
                                    {"Dither", rastercaps::kDither},
                                    {"DepthBias", rastercaps::kDepthBias},
                                    {"FogRange", rastercaps::kFogRange},
                                    {"FogTable", rastercaps::kFogTable},
                                    {"FogVertex", rastercaps::kFogVertex},
                                    {"MipMapLodBias", rastercaps::kMipMapLodBias},
                                    {"MultiSampleToggle", rastercaps::kMultiSampleToggle},
                                    {"ScissorTest", rastercaps::kScissorTest},
                                    {"SlopeScaleDepthBias", rastercaps::kSlopeScaleDepthBias},
                                    {"WBuffer", rastercaps::kWBuffer},
                                    {"WFog", rastercaps::kWFog},
                                    {"ZBufferLessHSR", rastercaps::kZBufferLessHsr},
                                    {"ZFog", rastercaps::kZFog},
                                    {"ZTest", rastercaps::kZTest}};
// One table for two words: the depth test and the alpha test choose from the same eight
// comparisons. A label changed here therefore changes under both headings.
constexpr FlagName kCmpCaps[] = {
    {"Always", cmpcaps::kAlways},   {"Equal", cmpcaps::kEqual},
    {"Greater", cmpcaps::kGreater}, {"GreaterEqual", cmpcaps::kGreaterEqual},
    {"Less", cmpcaps::kLess},       {"LessEqual", cmpcaps::kLessEqual},
    {"Never", cmpcaps::kNever},     {"NotEqual", cmpcaps::kNotEqual}};
// Shared by the source and the destination blend factors, which use the same bit layout. Each of
// the two headings is followed by all fourteen rows, also for factors that only make sense on one
// side.
constexpr FlagName kBlendCaps[] = {
    {"BlendFactor", blendcaps::kBlendFactor},   {"BothInvSrcAlpha", blendcaps::kBothInvSrcAlpha},
    {"BothSrcAlpha", blendcaps::kBothSrcAlpha}, {"DestAlpha", blendcaps::kDestAlpha},
    {"DestColor", blendcaps::kDestColor},       {"InvDestAlpha", blendcaps::kInvDestAlpha},
    {"InvDestColor", blendcaps::kInvDestColor}, {"InvSrcAlpha", blendcaps::kInvSrcAlpha},
    {"InvSrcColor", blendcaps::kInvSrcColor},   {"One", blendcaps::kOne},
    {"SrcAlpha", blendcaps::kSrcAlpha},         {"SrcAlphaSat", blendcaps::kSrcAlphaSat},
    {"SrcColor", blendcaps::kSrcColor},         {"Zero", blendcaps::kZero}};
// The flags say which vertex values can be interpolated across a triangle: alpha, color, fog and
// specular color.
constexpr FlagName kShadeCaps[] = {{"AlphaGouraudBlend", shadecaps::kAlphaGouraudBlend},
                                   {"ColorGouraudRGB", shadecaps::kColorGouraudRgb},
                                   {"FogGouraud", shadecaps::kFogGouraud},
                                   {"SpecularGouraudRGB", shadecaps::kSpecularGouraudRgb}};
// Several of these flags state a limit, so "true" means less freedom: Pow2 asks for power-of-two
// sizes, SquareOnly for equal sides. Pow2 and NonPow2Conditional belong together: with both set,
// other sizes are allowed under conditions, while a clear Pow2 means they are allowed without
// them.
constexpr FlagName kTextureCaps[] = {
    {"Alpha", texcaps::kAlpha},
    {"AlphaPalette", texcaps::kAlphaPalette},
    {"CubeMap", texcaps::kCubeMap},
    {"CubeMapPow2", texcaps::kCubeMapPow2},
    {"MipCubeMap", texcaps::kMipCubeMap},
    {"MipMap", texcaps::kMipMap},
    {"MipVolumeMap", texcaps::kMipVolumeMap},
    {"NonPow2Conditional", texcaps::kNonPow2Conditional},
    {"NoProjectedBumpEnv", texcaps::kNoProjectedBumpEnv},
    {"Perspective", texcaps::kPerspective},
    {"Pow2", texcaps::kPow2},
    {"Projected", texcaps::kProjected},
    {"SquareOnly", texcaps::kSquareOnly},
    {"TexRepeatNotScaledBySize", texcaps::kTexRepeatNotScaledBySize},
    {"VolumeMap", texcaps::kVolumeMap},
    {"VolumeMapPow2", texcaps::kVolumeMapPow2}};
// Grouped by use: magnifying, minifying, then choosing between mipmap levels. Four words are
// listed with this table, those for plain, cube, volume and vertex textures, so an entry added
// here adds four rows to the listing.
constexpr FlagName kFilterCaps[] = {{"MagFPoint", filtercaps::kMagPoint},
                                    {"MagFlinear", filtercaps::kMagLinear},
                                    {"MagFAnisotropic", filtercaps::kMagAnisotropic},
                                    {"MagFPyramidalquad", filtercaps::kMagPyramidalQuad},
                                    {"MagFGaussianquad", filtercaps::kMagGaussianQuad},
                                    {"MinFPoint", filtercaps::kMinPoint},
                                    {"MinFLinear", filtercaps::kMinLinear},
                                    {"MinFAnisotropic", filtercaps::kMinAnisotropic},
                                    {"MinFPyramidalquad", filtercaps::kMinPyramidalQuad},
                                    {"MinFGaussianquad", filtercaps::kMinGaussianQuad},
                                    {"MipFPoint", filtercaps::kMipPoint},
                                    {"MipFlinear", filtercaps::kMipLinear}};
// Used for plain and for volume textures. IndependentUV is not an addressing mode like the others:
// it says that the two texture directions may use different modes.
constexpr FlagName kAddressCaps[] = {{"Border", addresscaps::kBorder},
                                     {"Clamp", addresscaps::kClamp},
                                     {"IndependentUV", addresscaps::kIndependentUv},
                                     {"Mirror", addresscaps::kMirror},
                                     {"MirrorOnce", addresscaps::kMirrorOnce},
                                     {"Wrap", addresscaps::kWrap}};
// These answer for drawn lines only. The raster word has a ZTest of its own, so that label occurs
// twice in the listing and needs its heading to be told apart.
constexpr FlagName kLineCaps[] = {
    {"AlphaCmp", linecaps::kAlphaCmp}, {"Antialias", linecaps::kAntialias},
    {"Blend", linecaps::kBlend},       {"Fog", linecaps::kFog},
    {"Texture", linecaps::kTexture},   {"ZTest", linecaps::kZTest}};
// The increment and decrement operations come in two kinds: the Sat ones stop at the end of the
// range, the plain ones wrap around. In an 8-bit stencil, 255 plus one stays 255 with IncRSat and
// becomes 0 with IncR.
constexpr FlagName kStencilCaps[] = {
    {"Keep", stencilcaps::kKeep},        {"Zero", stencilcaps::kZero},
    {"Replace", stencilcaps::kReplace},  {"IncRSat", stencilcaps::kIncrSat},
    {"DecRSat", stencilcaps::kDecrSat},  {"Inver", stencilcaps::kInvert},
    {"IncR", stencilcaps::kIncr},        {"DecR", stencilcaps::kDecr},
    {"TwoSided", stencilcaps::kTwoSided}};
// The last entry masks a number inside the word rather than a single feature. Its row therefore
// tells only whether the number is other than zero; the number itself is not shown.
constexpr FlagName kFvfCaps[] = {{"DoNotStripElements", fvfcaps::kDoNotStripElements},
                                 {"Size", fvfcaps::kPointSize},
                                 {"TextureCoordCountMask", fvfcaps::kTextureCoordCountMask}};
// The longest table, with 26 entries in alphabetical order. Together with its heading it takes 27
// rows.
constexpr FlagName kTextureOpCaps[] = {
    {"Add", texopcaps::kAdd},
    {"AddSigned", texopcaps::kAddSigned},
    {"AddSigned2x", texopcaps::kAddSigned2x},
    {"AddSmooth", texopcaps::kAddSmooth},
    {"BlendCurrentAlpha", texopcaps::kBlendCurrentAlpha},
    {"BlendDiffuseAlpha", texopcaps::kBlendDiffuseAlpha},
    {"BlendFactorAlpha", texopcaps::kBlendFactorAlpha},
    {"BlendTextureAlpha", texopcaps::kBlendTextureAlpha},
    {"BlendTextureAlphaPm", texopcaps::kBlendTextureAlphaPm},
    {"BumpenvMap", texopcaps::kBumpEnvMap},
    {"BumpenvMapLuminance", texopcaps::kBumpEnvMapLuminance},
    {"Disable", texopcaps::kDisable},
    {"DotProduct3", texopcaps::kDotProduct3},
    {"Lerp", texopcaps::kLerp},
    {"Modulate", texopcaps::kModulate},
    {"Modulate2x", texopcaps::kModulate2x},
    {"Modulate4x", texopcaps::kModulate4x},
    {"ModulateAlphaAddColor", texopcaps::kModulateAlphaAddColor},
    {"ModulateColorAddAlpha", texopcaps::kModulateColorAddAlpha},
    {"ModulateInvAlphaAddColor", texopcaps::kModulateInvAlphaAddColor},
    {"ModulateInvColorAddAlpha", texopcaps::kModulateInvColorAddAlpha},
    {"MultiplyAdd", texopcaps::kMultiplyAdd},
    {"PreModulate", texopcaps::kPreModulate},
    {"SelectArg1", texopcaps::kSelectArg1},
    {"SelectArg2", texopcaps::kSelectArg2},
    {"Subtract", texopcaps::kSubtract}};
// NoTexgenNonLocalViewer is another flag that reports a limit, so "true" there means that
// something is not available.
constexpr FlagName kVertexProcessingCaps[] = {
    {"DirectionalLights", vertexcaps::kDirectionalLights},
    {"LocalViewer", vertexcaps::kLocalViewer},
    {"MaterialSource7", vertexcaps::kMaterialSource},
    {"NoTexgenNonLocalViewer", vertexcaps::kNoTexGenNonLocalViewer},
    {"PositionalLights", vertexcaps::kPositionalLights},
    {"Texgen", vertexcaps::kTexGen},
    {"TexgenSphereMap", vertexcaps::kTexGenSphereMap},
    {"Tweening ", vertexcaps::kTweening}};
// A second word of device flags, listed under a heading of its own and far from the first one,
// since it comes among the vertex fields.
constexpr FlagName kDevCaps2[] = {
    {"AdaptiveTessRtPatch", devcaps2::kAdaptiveTessRtPatch},
    {"AdaptiveTessNPatch", devcaps2::kAdaptiveTessNPatch},
    {"CanStretchrectFromTextures", devcaps2::kCanStretchRectFromTextures},
    {"DmapNPatch", devcaps2::kDmapNPatch},
    {"PreSampledDmapNPatch", devcaps2::kPresampledDmapNPatch},
    {"StreamOffset", devcaps2::kStreamOffset},
    {"VertexElementScanShareStreamOffset ", devcaps2::kVertexElementsCanShareStreamOffset}};
// Formats that a vertex declaration can use. The ones ending in N are normalized: a byte of 255
// reaches the shader as 1.0 with UByte4N and as 255.0 with UByte4.
constexpr FlagName kDeclTypes[] = {
    {"UByte4", decltypes::kUByte4},       {"UByte4N", decltypes::kUByte4N},
    {"Short2N", decltypes::kShort2N},     {"Short4N", decltypes::kShort4N},
    {"UShort2N", decltypes::kUShort2N},   {"UShort4N", decltypes::kUShort4N},
    {"UDec3", decltypes::kUDec3},         {"Dec3N", decltypes::kDec3N},
    {"Float16_2", decltypes::kFloat16x2}, {"Float16_4", decltypes::kFloat16x4}};
// Tests the same filter bits as the larger filter table but lists only point and linear, for
// minifying and magnifying. It is kept apart because its rows are fewer and in another order.
constexpr FlagName kStretchRectFilterCaps[] = {{"MinFPoint", filtercaps::kMinPoint},
                                               {"MagFPoint", filtercaps::kMagPoint},
                                               {"MinFLinear", filtercaps::kMinLinear},
                                               {"MagFLinear", filtercaps::kMagLinear}};
// After the flags of the shader 2.0 capabilities the listing tests the word against the
// shader model's limits, as masks; a zero limit always reads "false".
constexpr FlagName kVs20Caps[] = {{"Predication", vs20caps::kPredication},
                                  {"MaxDynamicFlowControlDepth", 24},
                                  {"MinDynamicFlowControlDepth", 0},
                                  {"MaxNumTemps", 32},
                                  {"MinNumTemps", 12},
                                  {"MaxStaticFlowControlDepth", 4},
                                  {"MinStaticFlowControlDepth", 1}};
// The plain numbers are tested as masks here too, so these rows do not compare any limit. A word
// of 32 makes both MaxNumTemps (32) and MinNumInstructionSlots (96, which is 64 + 32) read "true",
// whereas a word of 16 meets the 24 of MaxDynamicFlowControlDepth but not the 12 of MinNumtemps.
constexpr FlagName kPs20Caps[] = {{"Arbitraryswizzle", ps20caps::kArbitrarySwizzle},
                                  {"GradientInstructions", ps20caps::kGradientInstructions},
                                  {"Predication", ps20caps::kPredication},
                                  {"NoDependentReadLimit", ps20caps::kNoDependentReadLimit},
                                  {"NotExInstructionLimit", ps20caps::kNoTexInstructionLimit},
                                  {"MaxDynamicFlowControlDepth", 24},
                                  {"MinDynamicFlowContorlDepth", 0},
                                  {"MaxNumTemps", 32},
                                  {"MinNumtemps", 12},
                                  {"MaxStaticFlowControlDepth", 4},
                                  {"MinStaticFlowControlDepth", 0},
                                  {"MaxNumInstructionSlots", 512},
                                  {"MinNumInstructionSlots", 96}};

// Appends rows in the listing's four forms.
class Listing {
 public:
  // Keeps a reference, so the rows must outlive the helper. Rows that are already there stay in
  // front of the new ones.
  explicit Listing(Rows& rows) : rows_(rows) {}

  // Adds one item row per table entry and no heading, so it can also continue a group that has
  // been opened before. An empty table adds nothing.
  void Flags(uint32_t word, std::span<const FlagName> flags) {
    for (const FlagName& f : flags) Item(f.label, (word & f.mask) != 0 ? "true" : "false");
  }
  // The name goes into the first cell and the flags follow with their first cell empty, which is
  // what marks them as belonging to this heading. With an empty table it writes the heading alone.
  void Field(const char* name, uint32_t word, std::span<const FlagName> flags) {
    rows_.push_back({name, "", ""});
    Flags(word, flags);
  }
  // A field without sub-items: its value stands in the second cell, beside the name, while an item
  // has its value in the third.
  void Int(const char* label, int32_t value) {
    rows_.push_back({label, std::to_string(value), ""});
  }
  // Printed as a signed number with the same bits: 16384 stays 16384, but values from 2147483648
  // up come out negative, and 0xFFFFFFFF reads -1.
  void Unsigned(const char* label, uint32_t value) { Int(label, static_cast<int32_t>(value)); }
  void Float(const char* label, float value) {
    // Large enough for any finite float: at most a sign, 39 digits, the point, six decimals and
    // the terminating zero, 48 characters in all.
    char text[64];
    // Fixed notation with six decimals and no exponent, so 1.0 reads "1.000000" and -1e8 reads
    // "-100000000.000000".
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    rows_.push_back({label, text, ""});
  }
  // Major and minor version from bits 8 to 15 and 0 to 7.
  void Version(const char* label, uint32_t version) {
    // The upper half of the word is dropped, since shader versions carry a type marker there:
    // 0xFFFE0300 reads "3.0". Both parts are printed in decimal without padding, so 0x0104 reads
    // "1.4".
    rows_.push_back(
        {label, std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF), ""});
  }
  // The row form that everything below a heading goes through, flags and numbers alike. The empty
  // first cell has to stay, or the label would land in the column of the field names.
  void Item(const char* label, std::string value) {
    rows_.push_back({"", label, std::move(value)});
  }
  // For numbers that belong to a group, such as the shader 2.0 limits, as opposed to Int, which
  // starts a field of its own.
  void ItemInt(const char* label, int32_t value) { Item(label, std::to_string(value)); }

 private:
  Rows& rows_;
};

// Consists of flag words only, so each call gives a heading and its table's rows. The table has to
// fit the word: all masks have the same type, so the compiler accepts a wrong pairing and the rows
// would show unrelated bits.
void AddSurfaceFields(Listing& l, const DeviceCaps& c) {
  l.Field("Caps", c.caps, kCaps);
  l.Field("Caps2", c.caps2, kCaps2);
  l.Field("Caps3", c.caps3, kCaps3);
  l.Field("PresentationIntervals", c.presentationIntervals, kIntervals);
  l.Field("CursorCaps", c.cursorCaps, kCursorCaps);
  l.Field("DevCaps", c.devCaps, kDevCaps);
  l.Field("PrimitiveMiscCaps", c.primitiveMiscCaps, kPrimitiveMiscCaps);
  l.Field("RasterCaps", c.rasterCaps, kRasterCaps);
  l.Field("ZCmpCaps", c.zCmpCaps, kCmpCaps);
  l.Field("AlphaCmpCaps", c.alphaCmpCaps, kCmpCaps);
  l.Field("SrcBlendCaps", c.srcBlendCaps, kBlendCaps);
  l.Field("DestBlendCaps", c.destBlendCaps, kBlendCaps);
  l.Field("ShadeCaps", c.shadeCaps, kShadeCaps);
}

// Mixes flag words with single values. The stencil, vertex format and texture operation words come
// between the numbers, so the rows are not sorted by kind.
void AddTextureFields(Listing& l, const DeviceCaps& c) {
  l.Field("TextureCaps", c.textureCaps, kTextureCaps);
  l.Field("TextureFilterCaps", c.textureFilterCaps, kFilterCaps);
  l.Field("CubeTextureFilterCaps", c.cubeTextureFilterCaps, kFilterCaps);
  l.Field("VolumeTextureFilterCaps", c.volumeTextureFilterCaps, kFilterCaps);
  l.Field("TextureAddressCaps", c.textureAddressCaps, kAddressCaps);
  l.Field("VolumeTextureAddressCaps", c.volumeTextureAddressCaps, kAddressCaps);
  l.Field("LineCaps", c.lineCaps, kLineCaps);
  // The unsigned fields of the record take this form, the signed ones Int. Both give the same text
  // for sizes in the usual range.
  l.Unsigned("MaxTextureWidth", c.maxTextureWidth);
  l.Unsigned("MaxTextureHeight", c.maxTextureHeight);
  l.Int("MaxVolumeExtent", c.maxVolumeExtent);
  l.Int("MaxTextureRepeat", c.maxTextureRepeat);
  l.Int("MaxTextureAspectRatio", c.maxTextureAspectRatio);
  l.Int("MaxAnisotropy", c.maxAnisotropy);
  l.Float("MaxVertexW", c.maxVertexW);
  // The guard band is a rectangle around the viewport, so its left and top edges are normally
  // negative and show a minus sign.
  l.Float("GuardBandLeft", c.guardBandLeft);
  l.Float("GuardBandTop", c.guardBandTop);
  l.Float("GuardBandRight", c.guardBandRight);
  l.Float("GuardBandBottom", c.guardBandBottom);
  l.Float("ExtentsAdjust", c.extentsAdjust);
  l.Field("StencilCaps", c.stencilCaps, kStencilCaps);
  l.Field("FVFCaps", c.fvfCaps, kFvfCaps);
  l.Field("TextureOpCaps", c.textureOpCaps, kTextureOpCaps);
  l.Int("MaxTextureBlendStages", c.maxTextureBlendStages);
  l.Unsigned("MaxSimultaneousTextures", c.maxSimultaneousTextures);
}

// Covers vertex processing, the shader versions and the adapter group. The versions are packed
// words and need the Version form; as plain integers they would be unreadable.
void AddVertexFields(Listing& l, const DeviceCaps& c) {
  l.Field("VertexProcessingCaps", c.vertexProcessingCaps, kVertexProcessingCaps);
  l.Int("MaxActiveLights", c.maxActiveLights);
  l.Int("MaxUserClipPlanes", c.maxUserClipPlanes);
  l.Int("MaxVertexBlendMatrices", c.maxVertexBlendMatrices);
  l.Int("MaxVertexBlendMatrixIndex", c.maxVertexBlendMatrixIndex);
  l.Float("MaxPointSize", c.maxPointSize);
  l.Int("MaxPrimitiveCount", c.maxPrimitiveCount);
  l.Int("MaxVertexIndex", c.maxVertexIndex);
  l.Int("MaxStreams", c.maxStreams);
  l.Int("MaxStreamStride", c.maxStreamStride);
  l.Version("VertexShaderVersion", c.vertexShaderVersion);
  l.Int("MaxVertexShaderConst", c.maxVertexShaderConst);
  l.Version("PixelShaderVersion", c.pixelShaderVersion);
  l.Float("PixelShader1xMaxValue", c.pixelShader1xMaxValue);
  l.Field("DevCaps2", c.devCaps2, kDevCaps2);
  l.Float("MaxNpatchTessellationLevel", c.maxNpatchTessellationLevel);
  // The three adapter values describe a device that drives several screens: which adapter leads
  // the group, the place of this one in it, and the size of the group.
  l.Int("MasterAdapterOrdinal", c.masterAdapterOrdinal);
  l.Int("AdapterOrdinalInGroup", c.adapterOrdinalInGroup);
  l.Int("NumberOfAdaptersInGroup", c.numberOfAdaptersInGroup);
  l.Field("DeclTypes", c.declTypes, kDeclTypes);
  l.Int("NumSimultaneousRTs", c.numSimultaneousRts);
  l.Field("StretchRectFilterCaps", c.stretchRectFilterCaps, kStretchRectFilterCaps);
}

// The two shader 2.0 groups are built by hand, because each holds numbers as well as flags under
// one heading. Some labels occur in both groups, NumTemps for example, so a row is identified only
// together with the heading above it.
void AddShaderFields(Listing& l, const DeviceCaps& c) {
  // Word 0 and no table: only the heading is wanted here, as the numbers have to come before the
  // flags.
  l.Field("VS20Caps", 0, {});
  l.ItemInt("DynamicFlowControlDepth", c.vs20Caps.dynamicFlowControlDepth);
  l.ItemInt("NumTemps", c.vs20Caps.numTemps);
  l.ItemInt("StaticFlowControlDepth", c.vs20Caps.staticFlowControlDepth);
  // Continues the group opened above without a second heading. The limits at the end of this table
  // are tested against the flag word, not against the depths and temporaries just listed.
  l.Flags(c.vs20Caps.caps, kVs20Caps);
  // Starts the pixel shader group. It has to come after the last vertex shader item, since an item
  // belongs to the nearest heading before it.
  l.Field("PS20Caps", 0, {});
  l.ItemInt("DynamicFlowControlDepth", c.ps20Caps.dynamicFlowControlDepth);
  l.ItemInt("NumInstructionSlots", c.ps20Caps.numInstructionSlots);
  l.ItemInt("NumTemps", c.ps20Caps.numTemps);
  l.ItemInt("StaticFlowControlDepth", c.ps20Caps.staticFlowControlDepth);
  l.Flags(c.ps20Caps.caps, kPs20Caps);
  // A heading with its own flags, which also ends the pixel shader group.
  l.Field("VertexTextureFilterCaps", c.vertexTextureFilterCaps, kFilterCaps);
  l.Int("MaxVShaderInstructionsExecuted", c.maxVShaderInstructionsExecuted);
  l.Int("MaxPShaderInstructionsExecuted", c.maxPShaderInstructionsExecuted);
  l.Int("MaxVertexShader30InstructionSlots", c.maxVertexShader30InstructionSlots);
  l.Int("MaxPixelShader30InstructionSlots", c.maxPixelShader30InstructionSlots);
}

}  // namespace

// The order of these four calls is the order of the listing. Nothing is cleared first: the rows go
// after whatever the caller has put in, and a second call on the same list would add the whole
// listing again.
void HardwareCapsRows::Add(Rows& rows, const video::DeviceCaps& caps) {
  Listing listing(rows);
  AddSurfaceFields(listing, caps);
  AddTextureFields(listing, caps);
  AddVertexFields(listing, caps);
  AddShaderFields(listing, caps);
}
