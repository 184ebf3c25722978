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

video::Matrix RotationYawPitchRoll(float yaw, float pitch, float roll) {
  video::Matrix x, y;
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  x.m[1][1] = cp;
  x.m[1][2] = sp;
  x.m[2][1] = -sp;
  x.m[2][2] = cp;
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  y.m[0][0] = cy;
  y.m[0][2] = -sy;
  y.m[2][0] = sy;
  y.m[2][2] = cy;
  return RotationZ(roll) * x * y;
}

namespace {

void Normalize(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) return;
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

video::Matrix LookAtLH(const float eye[3], const float target[3], const float up[3]) {
  float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalize(z);
  float x[3], y[3];
  Cross(up, z, x);
  Normalize(x);
  Cross(z, x, y);
  video::Matrix m;
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = x[i];
    m.m[i][1] = y[i];
    m.m[i][2] = z[i];
  }
  m.m[3][0] = -Dot(x, eye);
  m.m[3][1] = -Dot(y, eye);
  m.m[3][2] = -Dot(z, eye);
  return m;
}

video::Matrix PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  video::Matrix m;
  const float c = std::cos(fovY / 2) / std::sin(fovY / 2);
  m.m[0][0] = c / aspect;
  m.m[1][1] = c;
  m.m[2][2] = zFar / (zFar - zNear);
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zNear * m.m[2][2];
  m.m[3][3] = 0.0f;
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

void TransformRecord::AddRotation(float dx, float dy, float dz) {
  angleX += dx;
  angleY += dy;
  angleZ += dz;
  const float perDegree = 3.1415927f / 180.0f;
  matrix = matrix::RotationYawPitchRoll(angleY, angleX * perDegree, angleY * perDegree * perDegree);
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
