#include "pmx47/graphics/TransformRecord.h"

#include <cmath>

namespace matrix {

video::Matrix Translation(float x, float y, float z) {
  video::Matrix m;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

video::Matrix RotationZ(float radians) {
  video::Matrix m;
  const float c = std::cos(radians), s = std::sin(radians);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

video::Matrix Scaling(float x, float y, float z) {
  video::Matrix m;
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

void TransformCoord(const video::Matrix& m, float* x, float* y) {
  const float px = *x, py = *y;
  const float w = px * m.m[0][3] + py * m.m[1][3] + m.m[3][3];
  const float nx = px * m.m[0][0] + py * m.m[1][0] + m.m[3][0];
  const float ny = px * m.m[0][1] + py * m.m[1][1] + m.m[3][1];
  const float inverse = w != 0.0f ? 1.0f / w : 1.0f;
  *x = nx * inverse;
  *y = ny * inverse;
}

}  // namespace matrix

void TransformRecord::Translation(float tx, float ty, float tz) {
  x = tx;
  y = ty;
  z = tz;
  matrix = matrix::Translation(tx, ty, tz);
}

void TransformRecord::AddTranslation(float dx, float dy, float dz) {
  Translation(x + dx, y + dy, z + dz);
}

void TransformRecord::RotationZ(float degrees) {
  angleZ = degrees;
  matrix = matrix::RotationZ(DegreesToRadians(degrees));
}

void TransformRecord::Scaling(float sx, float sy, float sz) {
  matrix = matrix::Scaling(sx, sy, sz);
}

void Transform2D::Update() {
  using namespace matrix;
  result = Translation(-scalingCenterX, -scalingCenterY, 0) * RotationZ(-scalingRotation) *
           Scaling(scaleX, scaleY, 1) * RotationZ(scalingRotation) *
           Translation(scalingCenterX, scalingCenterY, 0) *
           Translation(-rotationCenterX, -rotationCenterY, 0) * RotationZ(rotation) *
           Translation(rotationCenterX, rotationCenterY, 0) *
           Translation(translationX, translationY, 0);
}
