// The system-information and hardware tabs from fixed records, and the debug-folder pruning with
// injected creation times.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "engine/debugger/DebugFolderPruner.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/debugger/HardwareTab.h"
#include "engine/debugger/SystemInfoTab.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"
#include "platform/video/RecordingDevice.h"
#include "platform/video/VideoTypes.h"
#include "tests/support/TempFolder.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows as the window shows them: the cells hold Shift-JIS.
Rows Decoded(const Rows& rows) {
  // The work is done on a copy, so the caller keeps the cells as the tab stored them. ASCII text
  // reads the same in both encodings; only the Japanese cells change.
  Rows out = rows;
  for (auto& row : out)
    for (std::string& cell : row) cell = os::Cp932ToUtf8Lossy(cell);
  return out;
}

// The rows around the capability listing: the driver, the memory (the video memory cannot be
// known here and stays empty), the device type, and after the listing the display modes and the
// texture formats.
TEST(HardwareTabTest, RowsFromAFixedRecord) {
  HardwareRecord record;
  record.driver = "Mesa llvmpipe";
  record.caps.deviceType = video::DeviceType::kHal;
  // One mode only, so the display-mode part of the tail is one row long.
  record.modes = {{1024, 768, 60}};
  record.formats = {{"A8R8G8B8", true, true}, {"DXT1", false, true}};
  // The three figures go to FreeTexture, TotalSystem and FreeSystem, and an empty one leaves its
  // cell blank. 8 << 30 is 8589934592 and 3 << 30 is 3221225472; both need more than 31 bits,
  // hence the unsigned 64-bit literals.
  record.memory = {std::nullopt, 8ull << 30, 3ull << 30};  // above 2 GiB: no wrap
  const Rows rows = Decoded(HardwareTab::FillHardwareTab(record));
  const Rows head = {
      {"Driver", "Mesa llvmpipe", ""},
      {"Memory", "", ""},
      {"", "TotalVideo", ""},
      {"", "FreeVideo", ""},
      {"", "FreeTexture", ""},
      {"", "TotalSystem", "8589934592"},
      {"", "FreeSystem", "3221225472"},
      {"DeviceType", "Hal", ""},
      {"Caps", "", ""},
  };
  // The text pads "true" with a blank to the width of "false", so that the T column lines up. The
  // double space is part of the expected value.
  const Rows tail = {
      {"DisplayMode", "", ""},
      {"", "1024x768", "60"},
      {"AdapterFormat", "", ""},
      {"", "A8R8G8B8", "RT = true  T = true"},
      {"", "DXT1", "RT = false T = true"},
  };
  // This must stop the test when it fails: the two slices below step nine rows in from the front
  // and five back from the end. Strictly greater also means that some capability rows lie between
  // them.
  ASSERT_GT(rows.size(), head.size() + tail.size());
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_EQ(Rows(rows.end() - static_cast<std::ptrdiff_t>(tail.size()), rows.end()), tail);
  // A number without a device type behind it gives empty text. The values 0 and 5 are tried as
  // such, while 4 still has a name.
  for (int32_t t : {0, 5}) EXPECT_EQ(HardwareTab::DeviceTypeText(t), "") << t;
  EXPECT_EQ(HardwareTab::DeviceTypeText(4), "NullRef");

  // Memory rows change in place.
  DebuggerModel model;
  model.SetHardware(record);
  // Taken after SetHardware, so that only what ShowMemory does can move the version from here on.
  const uint64_t before = model.Version(DebugTab::kHardware);
  model.ShowMemory(record.memory);
  EXPECT_EQ(model.Version(DebugTab::kHardware), before) << "unchanged figures are not drawn again";
  // Row numbers follow the head checked above: 2 is TotalVideo, 4 is FreeTexture, 5 is TotalSystem
  // and 6 is FreeSystem. So 1 << 20 shows as 1048576 in row 4, and the last figure, 2, in row 6.
  model.ShowMemory({uint64_t{1} << 20, 1, 2});
  const auto shown = model.Rows(DebugTab::kHardware);
  EXPECT_EQ(shown[2][2], "") << "no video memory figure";
  EXPECT_EQ(shown[4][2], "1048576");
  EXPECT_EQ(shown[6][2], "2");
  // This asks the machine the test runs on, so no exact figure can be expected, only that there is
  // one.
  EXPECT_GT(HardwareTab::SystemMemory().totalSystem, 0u);
}

// The free-memory figure is the kernel's estimate of what it can give programs: the
// "MemAvailable:" line of /proc/meminfo, in kB; a text without one, or with a damaged one, gives
// none.
TEST(HardwareTabTest, AvailableMemoryIsReadFromItsLine) {
  // The accepted texts show that the blanks before the number may be missing, that the line may
  // end without a newline, and that 0 is a real answer. The refused ones have a sign, another
  // unit, no number, a number above the 64-bit limit of 18446744073709551615, or a label that does
  // not begin the line.
  const struct {
    const char* text;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       24682084 kB\nMemFree:        18716124 kB\n"
       "MemAvailable:   20837840 kB\nBuffers:           23660 kB\n",
       uint64_t{20837840} * 1024},
      {"MemAvailable: 1 kB", 1024},
      {"MemAvailable:0 kB\n", 0},
      {"MemTotal:       24682084 kB\nMemFree:        18716124 kB\n", std::nullopt},
      {"", std::nullopt},
      {"MemAvailable:   -5 kB\n", std::nullopt},
      {"MemAvailable:   12 MB\n", std::nullopt},
      {"MemAvailable:\n", std::nullopt},
      {"MemAvailable:   99999999999999999999 kB\n", std::nullopt},
      {"XMemAvailable:   12 kB\n", std::nullopt},
  };
  // The comparison is between optionals, so a figure of 0 and no figure are different results. In
  // the first case 20837840 kB must come back as 21337948160 bytes.
  for (const auto& c : cases) EXPECT_EQ(HardwareTab::AvailableMemory(c.text), c.bytes) << c.text;
}

// The memory rows come from the source at most every 500 ms, whichever tab is shown; the
// other tabs' versions do not move with them.
TEST(HardwareTabTest, MemoryRowsRefreshAtMostEveryHalfSecondOnAnyTab) {
  os::ManualClock clock{2'000'000'000};
  // The current clock is shared by the whole process. It is replaced before the model exists, so
  // everything the model does with time runs on the manual clock.
  os::SetCurrentClock(&clock);
  DebuggerModel model;
  HardwareRecord::Memory memory{std::nullopt, 100, 50};
  // The source captures by reference: changing the local record below changes what the next
  // refresh that really asks will get.
  model.memorySource = [&memory] { return memory; };
  // An empty record is enough here, because the test reads only the FreeSystem row, at index 6,
  // which is there with or without a device.
  model.SetHardware({});
  const auto freeSystem = [&model] { return model.Rows(DebugTab::kHardware)[6][2]; };
  // The hardware tab is deliberately not the one shown. The messages version is read after this
  // call, so that selecting a tab cannot be mistaken for an effect of the refresh.
  model.SelectTab(DebugTab::kRoute);
  const uint64_t messages = model.Version(DebugTab::kMessages);
  // The first refresh has nothing to wait for and takes the figures at once. It also starts the
  // 500 ms that the next steps measure.
  model.RefreshMemoryInfo();
  EXPECT_EQ(freeSystem(), "50");
  memory.freeSystem = 40;
  clock.AdvanceMilliseconds(499);
  model.RefreshMemoryInfo();
  EXPECT_EQ(freeSystem(), "50") << "within 500 ms";
  // 499 + 1 makes exactly 500 ms, and the limit itself already counts as elapsed. The refused call
  // at 499 did not start the wait again, or this one would be refused too.
  clock.AdvanceMilliseconds(1);
  model.RefreshMemoryInfo();
  EXPECT_EQ(freeSystem(), "40");
  EXPECT_EQ(model.Version(DebugTab::kMessages), messages);
  // The clock is a local variable, so the shared pointer to it has to be cleared before it goes
  // out of scope. Otherwise later code in the same process would read a destroyed object.
  os::SetCurrentClock(nullptr);
}

// The capability listing as the tab writes it, field by field: the heading, the item values that
// the shader fields give first, the flags, then the numbers. Labels are separated by '|'.
struct ListedField {
  // Written as a row of its own with the other two cells empty. FlagsOf recognises headings by
  // that shape.
  const char* heading;
  // Each label becomes a row with an empty first cell, then the label, then the number. These rows
  // come before the flags of the same heading.
  const char* items;
  // Each label becomes a row with an empty first cell, then the label, then "true" or "false".
  const char* flags;
  // Each label stands in the first cell here, with the number in the second and the third left
  // empty, unlike the item rows.
  const char* numbers;
};
// The labels are compared letter for letter and in this order, including unusual spellings such as
// "NPathces" and the blank at the end of "Tweening ". Tidying one up here makes the comparison
// with the tab's rows fail. The same label may stand under several headings, so a label is
// identified only together with its heading.
const ListedField kListing[] = {
    {"Caps", "", "ReadScanLine", ""},
    {"Caps2", "",
     "CanAutoGenMipMap|CanCalibrateGamma|CanManageResource|DynamicTextures|FullScreenGamma", ""},
    {"Caps3", "",
     "AlphaFullScreenFlipOrDiscade|CopyToVidMem|CopyToSystemMem|LinearToSRGBPresentation", ""},
    {"PresentationIntervals", "", "Immediate|One|Two|Three|Four", ""},
    {"CursorCaps", "", "Color|Lowers", ""},
    {"DevCaps", "",
     "CanBltSysToNonLocal|CanRenderAfterFlip|DrawPrimitives2|DrawPrimitives2Ex|DrawPrimTLVertex|"
     "ExecuteSystemMemory|ExecuteVideoMemory|HwRasterization|HwTransFormAndLight|NPathces|"
     "PureDevice|QuinticratPatches|RtPatches|RtPatchHandLeZero|SeparateTextureMemories|"
     "TextureNonLocalVidMem|TextureSystemMemory|TextureVideoMemory|TLVertexSystemMemory|"
     "TLVertexVideoMemory",
     ""},
    {"PrimitiveMiscCaps", "",
     "MaskZ|CullNone|CullCW|CullCCW|ColorWriteEnable|ClipPlaneScaledPoints|ClipTLVerts|"
     "TssArgTemp|BlendOp|NullReference|IndependentWriteMasks|PerStageConstant|"
     "FogAndSpecularAlpha|SeparateAlphaBlend|MRTIndependentBitDepths|MRTPostPixelShaderBlending|"
     "FogVertexClamped",
     ""},
    {"RasterCaps", "",
     "Anisotropy|ColorPerspective|Dither|DepthBias|FogRange|FogTable|FogVertex|MipMapLodBias|"
     "MultiSampleToggle|ScissorTest|SlopeScaleDepthBias|WBuffer|WFog|ZBufferLessHSR|ZFog|ZTest",
     ""},
    {"ZCmpCaps", "", "Always|Equal|Greater|GreaterEqual|Less|LessEqual|Never|NotEqual", ""},
    {"AlphaCmpCaps", "", "Always|Equal|Greater|GreaterEqual|Less|LessEqual|Never|NotEqual", ""},
    {"SrcBlendCaps", "",
     "BlendFactor|BothInvSrcAlpha|BothSrcAlpha|DestAlpha|DestColor|InvDestAlpha|InvDestColor|"
     "InvSrcAlpha|InvSrcColor|One|SrcAlpha|SrcAlphaSat|SrcColor|Zero",
     ""},
    {"DestBlendCaps", "",
     "BlendFactor|BothInvSrcAlpha|BothSrcAlpha|DestAlpha|DestColor|InvDestAlpha|InvDestColor|"
     "InvSrcAlpha|InvSrcColor|One|SrcAlpha|SrcAlphaSat|SrcColor|Zero",
     ""},
    {"ShadeCaps", "", "AlphaGouraudBlend|ColorGouraudRGB|FogGouraud|SpecularGouraudRGB", ""},
    {"TextureCaps", "",
     "Alpha|AlphaPalette|CubeMap|CubeMapPow2|MipCubeMap|MipMap|MipVolumeMap|NonPow2Conditional|"
     "NoProjectedBumpEnv|Perspective|Pow2|Projected|SquareOnly|TexRepeatNotScaledBySize|"
     "VolumeMap|VolumeMapPow2",
     ""},
    {"TextureFilterCaps", "",
     "MagFPoint|MagFlinear|MagFAnisotropic|MagFPyramidalquad|MagFGaussianquad|MinFPoint|"
     "MinFLinear|MinFAnisotropic|MinFPyramidalquad|MinFGaussianquad|MipFPoint|MipFlinear",
     ""},
    {"CubeTextureFilterCaps", "",
     "MagFPoint|MagFlinear|MagFAnisotropic|MagFPyramidalquad|MagFGaussianquad|MinFPoint|"
     "MinFLinear|MinFAnisotropic|MinFPyramidalquad|MinFGaussianquad|MipFPoint|MipFlinear",
     ""},
    {"VolumeTextureFilterCaps", "",
     "MagFPoint|MagFlinear|MagFAnisotropic|MagFPyramidalquad|MagFGaussianquad|MinFPoint|"
     "MinFLinear|MinFAnisotropic|MinFPyramidalquad|MinFGaussianquad|MipFPoint|MipFlinear",
     ""},
    {"TextureAddressCaps", "", "Border|Clamp|IndependentUV|Mirror|MirrorOnce|Wrap", ""},
    {"VolumeTextureAddressCaps", "", "Border|Clamp|IndependentUV|Mirror|MirrorOnce|Wrap", ""},
    {"LineCaps", "", "AlphaCmp|Antialias|Blend|Fog|Texture|ZTest",
     "MaxTextureWidth|MaxTextureHeight|MaxVolumeExtent|MaxTextureRepeat|MaxTextureAspectRatio|"
     "MaxAnisotropy|MaxVertexW|GuardBandLeft|GuardBandTop|GuardBandRight|GuardBandBottom|"
     "ExtentsAdjust"},
    {"StencilCaps", "", "Keep|Zero|Replace|IncRSat|DecRSat|Inver|IncR|DecR|TwoSided", ""},
    {"FVFCaps", "", "DoNotStripElements|Size|TextureCoordCountMask", ""},
    {"TextureOpCaps", "",
     "Add|AddSigned|AddSigned2x|AddSmooth|BlendCurrentAlpha|BlendDiffuseAlpha|BlendFactorAlpha|"
     "BlendTextureAlpha|BlendTextureAlphaPm|BumpenvMap|BumpenvMapLuminance|Disable|DotProduct3|"
     "Lerp|Modulate|Modulate2x|Modulate4x|ModulateAlphaAddColor|ModulateColorAddAlpha|"
     "ModulateInvAlphaAddColor|ModulateInvColorAddAlpha|MultiplyAdd|PreModulate|SelectArg1|"
     "SelectArg2|Subtract",
     "MaxTextureBlendStages|MaxSimultaneousTextures"},
    {"VertexProcessingCaps", "",
     "DirectionalLights|LocalViewer|MaterialSource7|NoTexgenNonLocalViewer|PositionalLights|"
     "Texgen|TexgenSphereMap|Tweening ",
     "MaxActiveLights|MaxUserClipPlanes|MaxVertexBlendMatrices|MaxVertexBlendMatrixIndex|"
     "MaxPointSize|MaxPrimitiveCount|MaxVertexIndex|MaxStreams|MaxStreamStride|"
     "VertexShaderVersion|MaxVertexShaderConst|PixelShaderVersion|PixelShader1xMaxValue"},
    {"DevCaps2", "",
     "AdaptiveTessRtPatch|AdaptiveTessNPatch|CanStretchrectFromTextures|DmapNPatch|"
     "PreSampledDmapNPatch|StreamOffset|VertexElementScanShareStreamOffset ",
     "MaxNpatchTessellationLevel|MasterAdapterOrdinal|AdapterOrdinalInGroup|"
     "NumberOfAdaptersInGroup"},
    {"DeclTypes", "",
     "UByte4|UByte4N|Short2N|Short4N|UShort2N|UShort4N|UDec3|Dec3N|Float16_2|Float16_4",
     "NumSimultaneousRTs"},
    {"StretchRectFilterCaps", "", "MinFPoint|MagFPoint|MinFLinear|MagFLinear", ""},
    {"VS20Caps", "DynamicFlowControlDepth|NumTemps|StaticFlowControlDepth",
     "Predication|MaxDynamicFlowControlDepth|MinDynamicFlowControlDepth|MaxNumTemps|MinNumTemps|"
     "MaxStaticFlowControlDepth|MinStaticFlowControlDepth",
     ""},
    {"PS20Caps", "DynamicFlowControlDepth|NumInstructionSlots|NumTemps|StaticFlowControlDepth",
     "Arbitraryswizzle|GradientInstructions|Predication|NoDependentReadLimit|"
     "NotExInstructionLimit|MaxDynamicFlowControlDepth|MinDynamicFlowContorlDepth|MaxNumTemps|"
     "MinNumtemps|MaxStaticFlowControlDepth|MinStaticFlowControlDepth|MaxNumInstructionSlots|"
     "MinNumInstructionSlots",
     ""},
    {"VertexTextureFilterCaps", "",
     "MagFPoint|MagFlinear|MagFAnisotropic|MagFPyramidalquad|MagFGaussianquad|MinFPoint|"
     "MinFLinear|MinFAnisotropic|MinFPyramidalquad|MinFGaussianquad|MipFPoint|MipFlinear",
     "MaxVShaderInstructionsExecuted|MaxPShaderInstructionsExecuted|"
     "MaxVertexShader30InstructionSlots|MaxPixelShader30InstructionSlots"},
};

// Cuts a '|' list into its labels, keeping their order and any blanks inside them.
std::vector<std::string> Labels(const char* list) {
  std::vector<std::string> labels;
  std::string text = list;
  // Without this the last push would add one empty label, and each empty list in the table would
  // put a blank row into the expected listing.
  if (text.empty()) return labels;
  size_t start = 0;
  // Each turn takes the text before the next bar and moves behind it. For "Color|Lowers" the bar
  // is at 5, so "Color" is stored and the search goes on from 6.
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    labels.push_back(text.substr(start, bar - start));
  // No bar follows the last label, so the loop leaves it over. A list with a single label, such as
  // "ReadScanLine", comes entirely from here.
  labels.push_back(text.substr(start));
  return labels;
}

// The rows of the capability listing: those after the device type, up to the display modes.
Rows ListingOf(const video::DeviceCaps& caps) {
  // Only the capabilities are filled in; the rest of the record keeps its defaults, since the rows
  // it yields lie outside the slice that is returned.
  HardwareRecord record;
  record.caps = caps;
  const Rows rows = HardwareTab::FillHardwareTab(record);
  const auto first = std::find_if(rows.begin(), rows.end(),
                                  [](const auto& row) { return row[0] == "DeviceType"; });
  const auto end =
      std::find(rows.begin(), rows.end(), std::vector<std::string>{"DisplayMode", "", ""});
  // If either border row is missing or they stand in the wrong order, the result is empty. That
  // keeps first + 1 within the rows, and callers then fail on the size or on a missing heading.
  if (first == rows.end() || end == rows.end() || first >= end) return {};
  // Starting one past the device type makes the "Caps" heading the first row. The slice is a copy
  // because the full table ends with this function.
  return Rows(first + 1, end);
}

// The flag cells under each heading: heading -> label -> "true" or "false".
using FlagCells = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
// Walks the listing once and files each flag row under the latest heading seen. The labels stay in
// a vector, so their order and any duplicates survive. A heading without flag rows gets no entry,
// and at() on it throws.
FlagCells FlagsOf(const Rows& listing) {
  FlagCells flags;
  std::string heading;
  for (const auto& row : listing) {
    // Both other cells must be empty. A number row such as "MaxTextureWidth", "4096", "" also has
    // text in its first cell, but its second is filled, so it does not pass for a heading.
    if (row[1].empty() && row[2].empty()) heading = row[0];
    // Item rows have an empty first cell as well; their number in the third cell is what keeps
    // them out.
    if (row[0].empty() && (row[2] == "true" || row[2] == "false"))
      flags[heading].push_back({row[1], row[2]});
  }
  return flags;
}

// Every flag word of the record set: each flag reads true, but for the masks that are zero.
video::DeviceCaps AllFlags() {
  // The numbers of the record are left at their defaults, so a test can set just those it wants to
  // see.
  video::DeviceCaps c;
  // Going through pointers lets one loop reach the plain words and the two nested in vs20Caps and
  // ps20Caps. A flag word left out of this list would stay without flags, and the full listing
  // test would find its labels false.
  for (uint32_t* word : {&c.caps,
                         &c.caps2,
                         &c.caps3,
                         &c.presentationIntervals,
                         &c.cursorCaps,
                         &c.devCaps,
                         &c.primitiveMiscCaps,
                         &c.rasterCaps,
                         &c.zCmpCaps,
                         &c.srcBlendCaps,
                         &c.destBlendCaps,
                         &c.alphaCmpCaps,
                         &c.shadeCaps,
                         &c.textureCaps,
                         &c.textureFilterCaps,
                         &c.cubeTextureFilterCaps,
                         &c.volumeTextureFilterCaps,
                         &c.textureAddressCaps,
                         &c.volumeTextureAddressCaps,
                         &c.lineCaps,
                         &c.stencilCaps,
                         &c.fvfCaps,
                         &c.textureOpCaps,
                         &c.vertexProcessingCaps,
                         &c.devCaps2,
                         &c.declTypes,
                         &c.stretchRectFilterCaps,
                         &c.vs20Caps.caps,
                         &c.ps20Caps.caps,
                         &c.vertexTextureFilterCaps}) {
    *word = ~0u;
  }
  return c;
}

TEST(HardwareTabTest, TheListingHasEveryFieldWithItsFlagsAndNumbersInOrder) {
  video::DeviceCaps caps = AllFlags();
  caps.maxTextureWidth = 4096;
  // The same 32 bits read as signed: 3000000000 - 4294967296 = -1294967296.
  caps.maxTextureHeight = 3'000'000'000u;  // written as a signed number
  caps.maxVertexW = 1.5f;
  // The high byte is the major and the low byte the minor version: 0x0300 is written "3.0" and
  // 0x0201 below "2.1".
  caps.vertexShaderVersion = 0x0300;
  caps.pixelShaderVersion = 0x0201;
  caps.maxSimultaneousTextures = 2;
  // NumTemps is set for the vertex shader only. The item of the same name under PS20Caps must
  // still read 0, which shows that the two are not mixed up.
  caps.vs20Caps.numTemps = 12;
  caps.ps20Caps.numInstructionSlots = 512;
  const Rows listing = ListingOf(caps);
  // The numbers given above, as the listing writes them; the others are 0.
  const std::map<std::pair<std::string, std::string>, std::string> given = {
      {{"LineCaps", "MaxTextureWidth"}, "4096"},
      {{"LineCaps", "MaxTextureHeight"}, "-1294967296"},
      {{"LineCaps", "MaxVertexW"}, "1.500000"},
      {{"TextureOpCaps", "MaxSimultaneousTextures"}, "2"},
      {{"VertexProcessingCaps", "VertexShaderVersion"}, "3.0"},
      {{"VertexProcessingCaps", "PixelShaderVersion"}, "2.1"},
      {{"VS20Caps", "NumTemps"}, "12"},
      {{"PS20Caps", "NumInstructionSlots"}, "512"}};
  // These are written with six decimals, so when left at zero they read "0.000000" and not "0".
  const std::set<std::string> floats = {
      "MaxVertexW",     "GuardBandLeft",         "GuardBandTop",
      "GuardBandRight", "GuardBandBottom",       "ExtentsAdjust",
      "MaxPointSize",   "PixelShader1xMaxValue", "MaxNpatchTessellationLevel"};
  // The cell expected for a number. The values set above come first, then the form of a zero
  // follows from the label: MaxPointSize gives "0.000000", PixelShaderVersion would give "0.0" if
  // it were not set, and MaxVertexShaderConst gives "0".
  const auto number = [&](const std::string& heading, const std::string& label) {
    // The lookup needs the heading too, because NumTemps exists under both VS20Caps and PS20Caps
    // with different values.
    if (auto it = given.find({heading, label}); it != given.end()) return it->second;
    if (floats.count(label) != 0) return std::string("0.000000");
    if (label.find("ShaderVersion") != std::string::npos) return std::string("0.0");
    return std::string("0");
  };
  // The masks that are zero never read true.
  const std::set<std::pair<std::string, std::string>> zeroMasks = {
      {"VS20Caps", "MinDynamicFlowControlDepth"},
      {"PS20Caps", "MinDynamicFlowContorlDepth"},
      {"PS20Caps", "MinStaticFlowControlDepth"}};
  Rows expected;
  // Builds the whole listing from the table in the order the tab must keep: heading, items, flags,
  // numbers.
  for (const ListedField& field : kListing) {
    const std::string heading = field.heading;
    expected.push_back({heading, "", ""});
    for (const std::string& label : Labels(field.items))
      expected.push_back({"", label, number(heading, label)});
    // The heading matters here as well: MinStaticFlowControlDepth is a zero mask under PS20Caps
    // but reads true under VS20Caps.
    for (const std::string& label : Labels(field.flags))
      expected.push_back({"", label, zeroMasks.count({heading, label}) ? "false" : "true"});
    for (const std::string& label : Labels(field.numbers))
      expected.push_back({label, number(heading, label), ""});
  }
  // Equal sizes are required before the loop, which uses the same index in both lists.
  ASSERT_EQ(listing.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(listing[i], expected[i]) << "row " << i;

  // No flag set: every flag reads false.
  for (const auto& [h, flags] : FlagsOf(ListingOf({}))) {
    for (const auto& [label, value] : flags) EXPECT_EQ(value, "false") << h << " " << label;
  }
}

// Each flag of a field reads its own part of the field's word: one flag alone makes exactly its
// label true, and no two labels share a flag.
TEST(HardwareTabTest, EachFlagReadsItsOwnBitOfItsField) {
  using Word = uint32_t video::DeviceCaps::*;
  using video::DeviceCaps;
  // VS20Caps and PS20Caps cannot stand here: their words lie in nested structs that this kind of
  // member pointer does not reach, and both have masks that never read true, which would break the
  // count below. They and FVFCaps are sampled in the next test instead.
  const std::vector<std::pair<const char*, Word>> fields = {
      {"Caps", &DeviceCaps::caps},
      {"Caps2", &DeviceCaps::caps2},
      {"Caps3", &DeviceCaps::caps3},
      {"PresentationIntervals", &DeviceCaps::presentationIntervals},
      {"CursorCaps", &DeviceCaps::cursorCaps},
      {"DevCaps", &DeviceCaps::devCaps},
      {"PrimitiveMiscCaps", &DeviceCaps::primitiveMiscCaps},
      {"RasterCaps", &DeviceCaps::rasterCaps},
      {"ZCmpCaps", &DeviceCaps::zCmpCaps},
      {"AlphaCmpCaps", &DeviceCaps::alphaCmpCaps},
      {"SrcBlendCaps", &DeviceCaps::srcBlendCaps},
      {"DestBlendCaps", &DeviceCaps::destBlendCaps},
      {"ShadeCaps", &DeviceCaps::shadeCaps},
      {"TextureCaps", &DeviceCaps::textureCaps},
      {"TextureFilterCaps", &DeviceCaps::textureFilterCaps},
      {"CubeTextureFilterCaps", &DeviceCaps::cubeTextureFilterCaps},
      {"VolumeTextureFilterCaps", &DeviceCaps::volumeTextureFilterCaps},
      {"TextureAddressCaps", &DeviceCaps::textureAddressCaps},
      {"VolumeTextureAddressCaps", &DeviceCaps::volumeTextureAddressCaps},
      {"LineCaps", &DeviceCaps::lineCaps},
      {"StencilCaps", &DeviceCaps::stencilCaps},
      {"TextureOpCaps", &DeviceCaps::textureOpCaps},
      {"VertexProcessingCaps", &DeviceCaps::vertexProcessingCaps},
      {"DevCaps2", &DeviceCaps::devCaps2},
      {"DeclTypes", &DeviceCaps::declTypes},
      {"StretchRectFilterCaps", &DeviceCaps::stretchRectFilterCaps},
      {"VertexTextureFilterCaps", &DeviceCaps::vertexTextureFilterCaps},
  };
  for (const auto& [heading, word] : fields) {
    SCOPED_TRACE(heading);
    // Remembers for each label the bit that turned it true.
    std::map<std::string, int> bitOf;
    // Tries all 32 bits one at a time, each with a full listing of its own. A bit that no label
    // stands for turns nothing true and is simply passed over.
    for (int bit = 0; bit < 32; ++bit) {
      DeviceCaps caps;
      caps.*word = uint32_t{1} << bit;
      // The cells need a name of their own: at() returns a reference into the map, and the map has
      // to live as long as the loop over it.
      const FlagCells cells = FlagsOf(ListingOf(caps));
      for (const auto& [label, value] : cells.at(heading)) {
        if (value != "true") continue;
        // A label already in the map was turned true by an earlier bit, so it reads a mask of
        // several bits or the wrong test.
        EXPECT_EQ(bitOf.count(label), 0u) << label << " reads more than one bit";
        bitOf[label] = bit;
      }
    }
    const size_t labels = FlagsOf(ListingOf({})).at(heading).size();
    // Fewer entries than labels means that some label stayed false for all 32 bits, for example
    // because it reads the word of another field.
    EXPECT_EQ(bitOf.size(), labels) << "every label reads a bit of its own field";
    std::set<int> bits;
    for (const auto& [label, bit] : bitOf) bits.insert(bit);
    // The set drops repeated bits. If two of three labels shared a bit, bitOf would hold three
    // entries but the set only two.
    EXPECT_EQ(bits.size(), labels) << "no two labels read the same bit";
  }
}

// What the labels mean: a flag of the record, alone in its field, reads true under its label.
TEST(HardwareTabTest, LabelsStandForTheirFlags) {
  using video::DeviceCaps;
  // One flag and the place where it must show up.
  struct Case {
    const char* heading;
    const char* label;
    // A function rather than a member pointer, because some cases write to words nested in
    // vs20Caps and ps20Caps.
    std::function<void(DeviceCaps&)> set;
  };
  // The previous test proves that labels and bits match one to one, but a swapped pair would pass
  // it. These cases pin labels to named flags, above all where the wording differs: "Lowers" is
  // kLowRes and "Size" is kPointSize.
  const std::vector<Case> cases = {
      {"DevCaps", "HwTransFormAndLight",
       [](DeviceCaps& c) { c.devCaps = video::devcaps::kHwTransformAndLight; }},
      {"TextureCaps", "Pow2", [](DeviceCaps& c) { c.textureCaps = video::texcaps::kPow2; }},
      {"TextureCaps", "SquareOnly",
       [](DeviceCaps& c) { c.textureCaps = video::texcaps::kSquareOnly; }},
      {"CursorCaps", "Lowers", [](DeviceCaps& c) { c.cursorCaps = video::cursorcaps::kLowRes; }},
      {"PresentationIntervals", "Immediate",
       [](DeviceCaps& c) { c.presentationIntervals = video::intervals::kImmediate; }},
      {"SrcBlendCaps", "SrcAlphaSat",
       [](DeviceCaps& c) { c.srcBlendCaps = video::blendcaps::kSrcAlphaSat; }},
      {"AlphaCmpCaps", "GreaterEqual",
       [](DeviceCaps& c) { c.alphaCmpCaps = video::cmpcaps::kGreaterEqual; }},
      {"TextureFilterCaps", "MagFlinear",
       [](DeviceCaps& c) { c.textureFilterCaps = video::filtercaps::kMagLinear; }},
      {"StretchRectFilterCaps", "MagFLinear",
       [](DeviceCaps& c) { c.stretchRectFilterCaps = video::filtercaps::kMagLinear; }},
      {"TextureAddressCaps", "IndependentUV",
       [](DeviceCaps& c) { c.textureAddressCaps = video::addresscaps::kIndependentUv; }},
      {"StencilCaps", "Inver", [](DeviceCaps& c) { c.stencilCaps = video::stencilcaps::kInvert; }},
      {"FVFCaps", "Size", [](DeviceCaps& c) { c.fvfCaps = video::fvfcaps::kPointSize; }},
      {"FVFCaps", "TextureCoordCountMask", [](DeviceCaps& c) { c.fvfCaps = 2; }},
      {"TextureOpCaps", "BlendTextureAlphaPm",
       [](DeviceCaps& c) { c.textureOpCaps = video::texopcaps::kBlendTextureAlphaPm; }},
      {"VertexProcessingCaps", "Tweening ",
       [](DeviceCaps& c) { c.vertexProcessingCaps = video::vertexcaps::kTweening; }},
      {"DevCaps2", "VertexElementScanShareStreamOffset ",
       [](DeviceCaps& c) { c.devCaps2 = video::devcaps2::kVertexElementsCanShareStreamOffset; }},
      {"DeclTypes", "Float16_2", [](DeviceCaps& c) { c.declTypes = video::decltypes::kFloat16x2; }},
      {"PS20Caps", "GradientInstructions",
       [](DeviceCaps& c) { c.ps20Caps.caps = video::ps20caps::kGradientInstructions; }},
      {"VS20Caps", "MaxNumTemps", [](DeviceCaps& c) { c.vs20Caps.caps = 32; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.heading) + " " + c.label);
    // A new record for each case, so no flag is carried over from the one before.
    DeviceCaps caps;
    c.set(caps);
    std::vector<std::string> on;
    const FlagCells cells = FlagsOf(ListingOf(caps));
    for (const auto& [label, value] : cells.at(c.heading))
      if (value == "true") on.push_back(label);
    // Comparing the whole list demands exactly one true label: none, another one or an additional
    // one under the heading all fail.
    EXPECT_EQ(on, std::vector<std::string>{c.label});
  }
}

// A device that names itself and takes the 32-bit formats as render targets and the 16-bit
// ones as textures only.
class NamedDevice : public video::RecordingDevice {
 public:
  NamedDevice() : RecordingDevice(16, 16) {}
  std::string Description() const override { return "Test renderer, 3.3 (Core Profile)"; }
  bool CheckDeviceFormat(video::Format format, uint32_t use) const override {
    // Four bytes pass for any use, and two bytes only while the render-target bit is absent from
    // the use. All other sizes are refused for both uses, as R8G8B8 and A8 are.
    const int bytes = video::BytesPerPixel(format);
    return bytes == 4 || (bytes == 2 && (use & video::usage::kRenderTarget) == 0);
  }
};

TEST(HardwareTabTest, TheDeviceRecordGivesItsDriverFlagsModesAndFormats) {
  video::DeviceCaps caps = video::DeviceCaps::OfGlDevice(4096);
  // The type is overridden so that the "Ref" row below can only come from the record handed in.
  caps.deviceType = video::DeviceType::kRef;
  const NamedDevice device;
  const Rows rows =
      HardwareTab::FillHardwareTab(HardwareTab::RecordOf(&device, caps, {{1024, 768, 60}}));
  // Looks for a complete row anywhere in the table, so a label with the wrong number or in the
  // wrong column is not found.
  const auto has = [&](std::vector<std::string> row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Driver", "Test renderer, 3.3 (Core Profile)", ""}));
  EXPECT_TRUE(has({"DeviceType", "Ref", ""}));
  EXPECT_TRUE(has({"MaxTextureWidth", "4096", ""}));
  EXPECT_TRUE(has({"MaxTextureBlendStages", "2", ""}));
  // The record's flags, under their fields.
  const FlagCells flags = FlagsOf(ListingOf(caps));
  const auto flag = [&](const char* heading, const char* label) {
    for (const auto& [l, value] : flags.at(heading))
      if (l == label) return value;
    // A lost label gives a text of its own, so that it cannot pass where "false" is expected.
    return std::string("missing");
  };
  EXPECT_EQ(flag("DevCaps", "HwTransFormAndLight"), "true");
  EXPECT_EQ(flag("TextureCaps", "Pow2"), "true");
  EXPECT_EQ(flag("TextureCaps", "SquareOnly"), "false");
  // The same label stands under the source and the destination heading. Opposite answers show that
  // each is read from its own word.
  EXPECT_EQ(flag("SrcBlendCaps", "SrcAlphaSat"), "true");
  EXPECT_EQ(flag("DestBlendCaps", "SrcAlphaSat"), "false");
  EXPECT_EQ(flag("TextureOpCaps", "Modulate"), "true");
  EXPECT_EQ(flag("TextureOpCaps", "Lerp"), "false");
  for (const auto& [label, value] : flags.at("LineCaps")) EXPECT_EQ(value, "false") << label;
  // The display mode, then all 28 formats in the tab's order, as the device answers for them.
  const auto modes =
      std::find(rows.begin(), rows.end(), std::vector<std::string>{"DisplayMode", "", ""});
  // The rows after this one are reached by offset, so the heading must have been found before
  // going on.
  ASSERT_NE(modes, rows.end());
  EXPECT_EQ(modes[1], (std::vector<std::string>{"", "1024x768", "60"}));
  EXPECT_EQ(modes[2], (std::vector<std::string>{"AdapterFormat", "", ""}));
  // Heading, one mode and the format heading take offsets 0 to 2, so the formats begin at 3. The
  // exact count keeps the loop below, which reads up to offset 30, inside the table.
  ASSERT_EQ(rows.end() - (modes + 3), 28);
  const std::map<std::string, std::string> expected = {{"R8G8B8", "RT = false T = false"},
                                                       {"A8R8G8B8", "RT = true  T = true"},
                                                       {"R5G6B5", "RT = false T = true"},
                                                       {"A8", "RT = false T = false"},
                                                       {"DXT5", "RT = false T = false"}};
  for (size_t i = 0; i < 28; ++i) {
    const std::vector<std::string>& row = modes[3 + static_cast<std::ptrdiff_t>(i)];
    EXPECT_EQ(row[1], HardwareTab::kTextureFormats[i].name);
    // The name is checked for all formats, the answer only for the five in the map, which cover
    // each kind of reply the device gives.
    if (const auto it = expected.find(row[1]); it != expected.end()) {
      EXPECT_EQ(row[2], it->second) << row[1];
    }
  }

  // Without a device: the headings only.
  const Rows bare = HardwareTab::FillHardwareTab(HardwareTab::RecordOf(nullptr, caps, {{1, 1, 1}}));
  EXPECT_EQ(bare[0], (std::vector<std::string>{"Driver", "", ""}));
  EXPECT_EQ(bare[bare.size() - 2], (std::vector<std::string>{"DisplayMode", "", ""}));
  EXPECT_EQ(bare.back(), (std::vector<std::string>{"AdapterFormat", "", ""}));
}

TEST(SystemInfoTabTest, RowsRefreshOnlyOnTheirTabAtMostEveryHalfSecond) {
  os::ManualClock clock{1'000'000'000};
  os::SetCurrentClock(&clock);
  DebuggerModel model;
  SystemInfoValues values;
  values.backlogSize = 12;
  // Captured by reference, so each refresh that goes through sees the values as they are at that
  // moment.
  model.systemInfoSource = [&values] { return values; };
  // Until the tab is first shown its rows have no values: none is made up.
  const Rows initial = model.Rows(DebugTab::kSystemInfo);
  // Fixes the number of rows before the loop uses it as an index into the labels.
  ASSERT_EQ(initial.size(), 11u);
  for (size_t i = 0; i < initial.size(); ++i)
    EXPECT_EQ(initial[i], (std::vector<std::string>{SystemInfoTab::kLabels[i], ""}));

  // With false the call keeps to both limits, the tab shown and the interval. Here the first one
  // stops it.
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo), initial) << "another tab is shown";
  // Selecting the tab asks for the values at once (nothing runs scripts here: the request is
  // carried out as it is made).
  model.SelectTab(DebugTab::kSystemInfo);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "12");
  // Row 8 is the backlog size and row 9 its limit; -1 is what the limit holds when nobody has set
  // it.
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[9][1], "-1");
  values.backlogSize = 14;
  // The wait counts from the refresh that selecting the tab caused, not from an earlier refused
  // call.
  clock.AdvanceMilliseconds(499);
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "12") << "within 500 ms of the first";
  clock.AdvanceMilliseconds(1);
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "14");
  values.backlogSize = 13;
  // The second round shows that each refresh restarts the interval. Counted from the selection,
  // the refreshes fall at 0, 500 and 1000 ms, and the call at 999 is still refused.
  clock.AdvanceMilliseconds(499);
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "14") << "within 500 ms";
  clock.AdvanceMilliseconds(1);
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "13");

  // Ten values for eleven rows: ButtonMessage has no value and its cell stays empty.
  values = {true, false, true, false, true, true, false, 0, 50, true};
  // The clock has not moved since the last refresh, so the new values can appear only because true
  // passes over the interval.
  model.RefreshSystemInfo(true);
  const Rows expected = {{"SystemLock", "true"}, {"SystemProcess", "false"},
                         {"Close", "true"},      {"ButtonMessage", ""},
                         {"Menu", "false"},      {"Popup", "true"},
                         {"Voice", "有効"},      {"BackLog Voice", "無効"},
                         {"BackLog Size", "0"},  {"BackLog Limit", "50"},
                         {"MMX", "有効"}};
  // The expected words are UTF-8 while the cells hold Shift-JIS, so the rows are decoded first.
  // The earlier checks read only digits and could do without.
  EXPECT_EQ(Decoded(model.Rows(DebugTab::kSystemInfo)), expected);
  // Clears the shared pointer before the local clock is destroyed.
  os::SetCurrentClock(nullptr);
}

// Runs the pruning on real files in a temporary folder but tells it their ages from a map, so a
// test decides which report is oldest however quickly the files were written. Make fills both the
// folder and the map, Prune hands the map over as the time source, and Exists looks at the disk
// for what is left. Each test gets a fixture of its own and so starts with an empty map.
class PruneTest : public ::testing::Test {
 protected:
  void Make(const std::string& name, int64_t time) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before anything looks for it.
    std::ofstream(folder / name) << "report";
    times[name] = time;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
  // Returns the count the pruner reports, which the tests compare with the files that are really
  // gone.
  size_t Prune() {
    return DebugFolderPruner::PruneDebugFolder(
        folder.Path(), [this](const std::filesystem::path& p) -> std::optional<int64_t> {
          auto it = times.find(p.filename().string());
          // A name that was never given to Make has no known time, and the source says so instead
          // of inventing one.
          if (it == times.end()) return std::nullopt;
          return it->second;
        });
  }
  TempFolder folder;
  // Keyed by the bare file name, since the time source cuts the path off before it looks.
  std::map<std::string, int64_t> times;
};

TEST_F(PruneTest, KeepsTheTwentyNewestReports) {
  // 25 reports made in reverse name order: the five oldest by time are r24 ... r20.
  for (int i = 0; i < 25; ++i) Make("r" + std::to_string(i) + (i % 2 ? ".HTM" : ".htm"), 100 - i);
  // These have the lowest times of all and would be the first to go if they counted as reports.
  // They must neither be deleted nor take one of the twenty places.
  Make("hardware.htm", 0);
  Make("HARDWARE.HTM", 1);
  Make("notes.txt", 0);
  Make("old.html", 0);
  // A folder with a report's extension is not a report, and it must not be removed or counted
  // either.
  std::filesystem::create_directory(std::filesystem::path(folder.Path()) / "sub.htm");
  // 25 reports less the 20 that stay.
  EXPECT_EQ(Prune(), 5u);
  for (int i = 0; i < 25; ++i) {
    const std::string name = "r" + std::to_string(i) + (i % 2 ? ".HTM" : ".htm");
    EXPECT_EQ(Exists(name), i < 20) << name;
  }
  for (const char* kept : {"hardware.htm", "HARDWARE.HTM", "notes.txt", "old.html", "sub.htm"})
    EXPECT_TRUE(Exists(kept)) << kept;
  EXPECT_EQ(Prune(), 0u) << "twenty left: nothing more";
}

// A debug folder that is a symbolic link (to a folder of someone else's reports) loses nothing.
TEST_F(PruneTest, AFolderThatIsALinkLosesNothing) {
  // Five more than the limit, so pruning this folder directly would delete something. A result of
  // zero below is therefore due to the link.
  for (int i = 0; i < 25; ++i) Make("r" + std::to_string(i) + ".htm", i);
  // The link needs a place outside the folder it points to; the second temporary folder provides
  // it.
  TempFolder elsewhere;
  const std::filesystem::path link = std::filesystem::path(elsewhere.Path()) / "Debug";
  std::filesystem::create_directory_symlink(folder.Path(), link);
  // No time source is passed, so the pruner's own default is used here.
  EXPECT_EQ(DebugFolderPruner::PruneDebugFolder(link), 0u);
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(Exists("r" + std::to_string(i) + ".htm")) << i;
}

TEST_F(PruneTest, FewReportsOrNoFolderDeleteNothing) {
  // Exactly the limit: twenty reports are still all kept.
  for (int i = 0; i < 20; ++i) Make("r" + std::to_string(i) + ".htm", i);
  EXPECT_EQ(Prune(), 0u);
  // A folder that does not exist is an ordinary case that counts as nothing deleted, not an error.
  EXPECT_EQ(DebugFolderPruner::PruneDebugFolder(std::filesystem::path(folder.Path()) / "none"), 0u);
  // The real clock source answers for a file that exists.
  EXPECT_TRUE(DebugFolderPruner::CreationTime(folder / "r0.htm"));
  // A missing file gives an empty result, which the pruner's caller can tell from a time of zero.
  EXPECT_FALSE(DebugFolderPruner::CreationTime(folder / "missing.htm"));
}

}  // namespace
