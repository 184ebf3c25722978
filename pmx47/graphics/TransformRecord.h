#pragma once

#include <cstdint>

#include "platform/video/VideoTypes.h"

// Degrees to radians as the graphics library does it, in single precision.
inline float DegreesToRadians(float degrees) {
  return degrees * 3.1415927f / 180.0f;
}

// Matrix builders in the row-vector convention (points are multiplied from the left).
namespace matrix {
video::Matrix Translation(float x, float y, float z);
video::Matrix RotationZ(float radians);
video::Matrix Scaling(float x, float y, float z);
// Roll about z first, then pitch about x, then yaw about y (radians).
video::Matrix RotationYawPitchRoll(float yaw, float pitch, float roll);
// Left-handed view from eye towards target; up must not be parallel to the view direction.
video::Matrix LookAtLH(const float eye[3], const float target[3], const float up[3]);
// Left-handed perspective; near may be 0 (every visible point then lies on the far plane).
video::Matrix PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// Transforms (x, y, 0, 1) and divides by w.
void TransformCoord(const video::Matrix& m, float* x, float* y);
}  // namespace matrix

// One transform step: a matrix with the angles and translation it was built from.
struct TransformRecord {
  video::Matrix matrix;
  float angleX = 0, angleY = 0, angleZ = 0;
  float x = 0, y = 0, z = 0;
  int32_t unused = 0;

  void Translation(float tx, float ty, float tz);
  void AddTranslation(float dx, float dy, float dz);
  void RotationZ(float degrees);
  void Scaling(float sx, float sy, float sz);
  // Adds to the stored angles and rebuilds the matrix as the shard transition tumbles: yaw is
  // the stored y angle taken as radians, pitch the x angle in degrees, roll the y angle
  // converted twice; the z angle does not enter.
  void AddRotation(float dx, float dy, float dz);
  void Identity() { matrix = video::Matrix::Identity(); }
};

// The 2D transform of the sprite fonts: scaling about a centre with its own rotation, rotation
// about a centre, translation. Setters take degrees and store radians.
struct Transform2D {
  float scalingCenterX = 0, scalingCenterY = 0;
  float scalingRotation = 0;
  float scaleX = 1, scaleY = 1;
  float rotationCenterX = 0, rotationCenterY = 0;
  float rotation = 0;
  float translationX = 0, translationY = 0;
  video::Matrix result;

  Transform2D() { Update(); }
  void SetScalingRotation(float degrees) { scalingRotation = DegreesToRadians(degrees); }
  void SetRotation(float degrees) { rotation = DegreesToRadians(degrees); }
  // Rebuilds the result matrix.
  void Update();
};
