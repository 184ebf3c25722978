/*
 * Builds small DPolygon meshes, draws them on a recording device and compares the logged vertices,
 * device state and error codes with values worked out by hand. InitPolygon binds a mesh and sizes
 * its lists, the tests fill its public fields, and Render or Draw sends it on. TLVertex meshes
 * reach the log with the transforms already applied to their vertices, while the LVertex mesh is
 * checked through the device's world transform.
 */
#include <gtest/gtest.h>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/DPolygon.h"
#include "tests/pmx47/graphics/cEffect/EffectFixture.h"

namespace {

using effect_testing::DrawLog;
using video::DeviceCall;

class DPolygonTest : public ::testing::Test {
 protected:
  RecordingGraphics r{800, 600};
  // The log hooks an observer into r's device and unhooks it when destroyed, so it must be
  // declared after r.
  DrawLog log{r};
};

TEST_F(DPolygonTest, TransformOrderMustBeAPermutation) {
  DPolygon<LVertex> mesh;
  EXPECT_TRUE(mesh.SetTransformOrder(2, 0, 1));
  // A repeated entry, one past 2 and a negative one; a refused call must leave the earlier order
  // 2, 0, 1 untouched.
  for (auto bad : {std::array<int32_t, 3>{0, 0, 1}, {0, 1, 3}, {-1, 0, 1}}) {
    EXPECT_FALSE(mesh.SetTransformOrder(bad[0], bad[1], bad[2]));
    EXPECT_EQ(mesh.order[0], 2);
    EXPECT_EQ(mesh.order[1], 0);
    EXPECT_EQ(mesh.order[2], 1);
  }
}

TEST_F(DPolygonTest, ScreenMeshScalesBeforeRotatingAndKeepsItsVertices) {
  DPolygon<TLVertex> mesh;
  ASSERT_TRUE(r.graphics.InitPolygon(&mesh, 3, 0));
  EXPECT_EQ(mesh.vertexFormat, video::fvf::kTLVertex);
  mesh.vertices[0].x = 110;  // 10 right of the centre (100, 100)
  mesh.vertices[0].y = 100;
  mesh.vertices[1].x = 100;
  mesh.vertices[1].y = 105;
  mesh.vertices[2].x = 100;
  mesh.vertices[2].y = 100;
  mesh.primitiveType = video::PrimitiveType::kTriangleList;
  mesh.primitiveCount = 1;
  mesh.centerOut.Translation(-100, -100, 0);
  mesh.centerBack.Translation(100, 100, 0);
  // Turning first would take (10, 0) to (0, 10), where the x scale has nothing to stretch: the
  // drawn y would be 109.5, not 119.5.
  mesh.scaling.Scaling(2, 1, 0);
  mesh.rotation.RotationZ(90);
  ASSERT_TRUE(mesh.Render());
  ASSERT_EQ(log.entries.size(), 1u);
  const auto& drawn = log.entries[0].screen;
  // Scaled first (20 right), then turned a quarter: 20 down; then the half-pixel shift.
  EXPECT_NEAR(drawn[0].x, 99.5f, 1e-3);
  EXPECT_NEAR(drawn[0].y, 119.5f, 1e-3);
  EXPECT_NEAR(drawn[1].x, 94.5f, 1e-3);  // (0, 5) unscaled in y, turned to (-5, 0)
  // Render works on a copy; writing back would apply the transforms again on the next Render.
  EXPECT_EQ(mesh.vertices[0].x, 110);
  EXPECT_EQ(mesh.vertices[0].y, 100);
  EXPECT_EQ(r.device->Count(DeviceCall::kDrawPrimitiveUp), 1);  // no indices: plain draw
}

TEST_F(DPolygonTest, TransformedMeshRestoresTheWorldTransform) {
  video::Matrix before = matrix::Translation(1, 2, 3);
  ASSERT_TRUE(r.graphics.SetTransform(video::TransformType::kWorld, &before));
  DPolygon<LVertex> mesh;
  ASSERT_TRUE(r.graphics.InitPolygon(&mesh, 4, 6));
  EXPECT_EQ(mesh.vertexFormat, video::fvf::kLVertex);
  // The first argument is a position in the index list, not a triangle number: from 3 the triangle
  // fills positions 3 to 5 of 6, from 4 it would need position 6.
  ASSERT_TRUE(mesh.SetTriangle(0, 0, 1, 2));
  ASSERT_TRUE(mesh.SetTriangle(3, 2, 1, 3));
  EXPECT_FALSE(mesh.SetTriangle(4, 0, 1, 2));  // beyond the list
  mesh.primitiveCount = 2;
  mesh.material.diffuse = {1, 1, 1, 0.25f};
  mesh.translation.Translation(5, 0, 0);
  ASSERT_TRUE(mesh.Render());
  EXPECT_EQ(r.device->Count(DeviceCall::kDrawIndexedPrimitiveUp), 1);
  EXPECT_EQ(r.device->material().diffuse.a, 0.25f);
  EXPECT_EQ(r.device->transform(video::TransformType::kWorld), before);
}

TEST_F(DPolygonTest, CountsBeyondTheMeshAreRefused) {
  struct Case {
    uint32_t vertices, indices;
    video::PrimitiveType type;
    uint32_t count;
    bool draws;
  };
  // A fan or strip of n triangles needs n + 2 vertices, so 5 vertices allow 3. In 32 bits
  // 0xFFFFFFFF + 2 wraps to 1, which would seem to fit into 2 vertices.
  const Case cases[] = {
      {4, 6, video::PrimitiveType::kTriangleList, 2, true},
      {4, 6, video::PrimitiveType::kTriangleList, 3, false},  // 9 indices from 6
      {5, 0, video::PrimitiveType::kTriangleFan, 3, true},
      {5, 0, video::PrimitiveType::kTriangleFan, 4, false},
      {2, 0, video::PrimitiveType::kTriangleStrip, 0xFFFFFFFFu, false},  // a wrapped count
      {3, 0, video::PrimitiveType::kTriangleStrip, 0, false},
  };
  for (const Case& c : cases) {
    DPolygon<TLVertex> mesh;
    ASSERT_TRUE(r.graphics.InitPolygon(&mesh, c.vertices, c.indices));
    mesh.primitiveType = c.type;
    mesh.primitiveCount = c.count;
    const int before = r.device->draws();
    EXPECT_EQ(mesh.Draw(), c.draws) << c.count;
    EXPECT_EQ(r.device->draws() - before, c.draws ? 1 : 0) << c.count;
    if (!c.draws) {
      EXPECT_EQ(mesh.polygonError.GetCode(),
                c.indices != 0 ? PolygonError::kIndexedDrawFailed : PolygonError::kDrawFailed);
    }
  }
  DPolygon<TLVertex> mesh;
  EXPECT_FALSE(r.graphics.InitPolygon(&mesh, 65537, 0));  // beyond 16-bit indices
  EXPECT_FALSE(mesh.Render());                            // never bound
}

}  // namespace
