#pragma once

// Values and records of the Direct3D-9-shaped device. The numbers are the ones the graphics
// library stores in its state caches and files, so they are kept as the engine uses them.

#include <cstdint>

#include "platform/video/DeviceCaps.h"

namespace video {

// Result of a device call: 0 on success, a negative code on failure.
using Result = int32_t;

constexpr Result kOk = 0;
constexpr Result kErrDeviceLost = static_cast<Result>(0x88760868u);
constexpr Result kErrDeviceNotReset = static_cast<Result>(0x88760869u);
constexpr Result kErrInvalidCall = static_cast<Result>(0x8876086Cu);
constexpr Result kErrNotAvailable = static_cast<Result>(0x8876086Au);
constexpr Result kErrOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
constexpr Result kErrUnsupportedTextureFilter = static_cast<Result>(0x88760822u);
constexpr Result kErrGeneric = static_cast<Result>(0x80004005u);

inline bool Failed(Result r) {
  return r < 0;
}

enum class Format : int32_t {
  kUnknown = 0,
  kA8R8G8B8 = 21,
  kX8R8G8B8 = 22,
  kR5G6B5 = 23,
  kX1R5G5B5 = 24,
  kA4R4G4B4 = 26,
  kA8 = 28,
  kIndex16 = 101,
};

// Bytes per pixel of a pixel format; 0 for formats that hold no pixels.
int BytesPerPixel(Format format);

enum class Pool : int32_t { kDefault = 0, kManaged = 1, kSystemMem = 2, kScratch = 3 };

namespace usage {
constexpr uint32_t kRenderTarget = 0x1;
constexpr uint32_t kDynamic = 0x200;
// The device keeps a full chain of smaller levels made from level 0 (which stays the only
// level that is locked and written); sampling minifies through them when a mip filter is set.
constexpr uint32_t kAutoGenMipmap = 0x400;
}  // namespace usage

enum class PrimitiveType : int32_t {
  kPointList = 1,
  kLineList = 2,
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6,
};

// Vertex layouts (flexible vertex format codes) that the engine draws.
namespace fvf {
constexpr uint32_t kXyz = 0x002;
constexpr uint32_t kXyzRhw = 0x004;
constexpr uint32_t kDiffuse = 0x040;
constexpr uint32_t kSpecular = 0x080;
constexpr uint32_t kTex1 = 0x100;
constexpr uint32_t kTex2 = 0x200;
constexpr uint32_t kTLVertex = kXyzRhw | kDiffuse | kSpecular | kTex1;     // 0x1C4, 32 bytes
constexpr uint32_t kLVertex = kXyz | kDiffuse | kSpecular | kTex1;         // 0x1C2, 28 bytes
constexpr uint32_t kGlyphVertex = kXyzRhw | kDiffuse | kSpecular | kTex2;  // 0x2C4, 40 bytes
}  // namespace fvf

// Render states read by the device (the caches may set any of the others; they are kept).
namespace rs {
constexpr uint32_t kZEnable = 7;
constexpr uint32_t kFillMode = 8;
constexpr uint32_t kShadeMode = 9;
constexpr uint32_t kSrcBlend = 19;
constexpr uint32_t kDestBlend = 20;
constexpr uint32_t kCullMode = 22;
constexpr uint32_t kAlphaBlendEnable = 27;
constexpr uint32_t kFogDensity = 38;
constexpr uint32_t kLighting = 137;
constexpr uint32_t kAmbient = 139;
constexpr uint32_t kColorVertex = 141;
constexpr uint32_t kDiffuseMaterialSource = 145;
constexpr uint32_t kSpecularMaterialSource = 146;
constexpr uint32_t kAmbientMaterialSource = 147;
constexpr uint32_t kEmissiveMaterialSource = 148;
constexpr uint32_t kBlendOp = 171;
constexpr uint32_t kSeparateAlphaBlendEnable = 206;
constexpr uint32_t kCount = 210;  // one past the highest render state
}  // namespace rs

namespace ss {
constexpr uint32_t kAddressU = 1;
constexpr uint32_t kAddressV = 2;
constexpr uint32_t kAddressW = 3;
constexpr uint32_t kBorderColor = 4;
constexpr uint32_t kMagFilter = 5;
constexpr uint32_t kMinFilter = 6;
constexpr uint32_t kMipFilter = 7;
constexpr uint32_t kCount = 14;
}  // namespace ss

namespace tss {
constexpr uint32_t kColorOp = 1;
constexpr uint32_t kColorArg1 = 2;
constexpr uint32_t kColorArg2 = 3;
constexpr uint32_t kAlphaOp = 4;
constexpr uint32_t kAlphaArg1 = 5;
constexpr uint32_t kAlphaArg2 = 6;
constexpr uint32_t kTexCoordIndex = 11;
constexpr uint32_t kCount = 33;
}  // namespace tss

constexpr int kMaxStages = 8;

namespace top {
constexpr uint32_t kDisable = 1;
constexpr uint32_t kSelectArg1 = 2;
constexpr uint32_t kSelectArg2 = 3;
constexpr uint32_t kModulate = 4;
constexpr uint32_t kModulate2x = 5;
constexpr uint32_t kModulate4x = 6;
constexpr uint32_t kAdd = 7;
constexpr uint32_t kAddSigned = 8;
constexpr uint32_t kSubtract = 10;
}  // namespace top

namespace ta {
constexpr uint32_t kDiffuse = 0;
constexpr uint32_t kCurrent = 1;
constexpr uint32_t kTexture = 2;
constexpr uint32_t kTFactor = 3;
constexpr uint32_t kSpecular = 4;
constexpr uint32_t kSelectMask = 0xF;
constexpr uint32_t kComplement = 0x10;
constexpr uint32_t kAlphaReplicate = 0x20;
}  // namespace ta

namespace blend {
constexpr uint32_t kZero = 1;
constexpr uint32_t kOne = 2;
constexpr uint32_t kSrcColor = 3;
constexpr uint32_t kInvSrcColor = 4;
constexpr uint32_t kSrcAlpha = 5;
constexpr uint32_t kInvSrcAlpha = 6;
constexpr uint32_t kDestAlpha = 7;
constexpr uint32_t kInvDestAlpha = 8;
constexpr uint32_t kDestColor = 9;
constexpr uint32_t kInvDestColor = 10;
}  // namespace blend

namespace filter {
constexpr uint32_t kNone = 0;
constexpr uint32_t kPoint = 1;
constexpr uint32_t kLinear = 2;
}  // namespace filter

namespace cull {
constexpr uint32_t kNone = 1;
constexpr uint32_t kCw = 2;
constexpr uint32_t kCcw = 3;
}  // namespace cull

namespace mcs {
constexpr uint32_t kMaterial = 0;
constexpr uint32_t kColor1 = 1;
constexpr uint32_t kColor2 = 2;
}  // namespace mcs

enum class TransformType : int32_t { kView = 2, kProjection = 3, kWorld = 256 };

// Row-vector 4x4 matrix (a point is a row vector multiplied from the left).
struct Matrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static Matrix Identity() { return Matrix{}; }
  Matrix operator*(const Matrix& b) const;
  bool operator==(const Matrix& b) const;
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

struct Light {
  int32_t type = 1;
  ColorValue diffuse, specular, ambient;
  float position[3] = {};
  float direction[3] = {};
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 1;
  bool operator==(const Viewport& b) const = default;
};

// Rectangle in pixels, right and bottom exclusive.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const PixelRect& b) const = default;
};

struct SurfaceDesc {
  Format format = Format::kUnknown;
  uint32_t usage = 0;
  Pool pool = Pool::kDefault;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const SurfaceDesc&, const SurfaceDesc&) = default;
};

struct LockedRect {
  int32_t pitch = 0;
  uint8_t* bits = nullptr;
};

}  // namespace video
