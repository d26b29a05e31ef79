#include "view3d/visual/pipeline.h"

#include <vtkActor.h>
#include <vtkElevationFilter.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkShrinkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <gtest/gtest.h>

namespace kv::visual {
namespace {

template <class T>
vtkSmartPointer<T> New() {
  return vtkSmartPointer<T>::New();
}

struct Chain {
  vtkSmartPointer<vtkSphereSource> source = New<vtkSphereSource>();
  vtkSmartPointer<vtkTriangleFilter> triangles = New<vtkTriangleFilter>();
  vtkSmartPointer<vtkPolyDataMapper> mapper = New<vtkPolyDataMapper>();
  vtkSmartPointer<vtkActor> actor = New<vtkActor>();
  Chain() {
    triangles->SetInputConnection(source->GetOutputPort());
    mapper->SetInputConnection(triangles->GetOutputPort());
    actor->SetMapper(mapper);
  }
};

TEST(ActorPipeline, ChainsAndDumps) {
  auto lonely = New<vtkActor>();
  EXPECT_EQ(Pipeline(lonely).dump(), "Pipeline dump:  vtkOpenGLActor");
  Chain c;
  EXPECT_EQ(Pipeline(c.actor).dump(), "Pipeline dump:  vtkPolyData  vtkTriangleFilter  vtkOpenGLPolyDataMapper  vtkOpenGLActor");
  // Data given directly: the chain starts with the data object, not its trivial producer.
  auto data = New<vtkPolyData>();
  auto mapper = New<vtkPolyDataMapper>();
  mapper->SetInputData(data);
  auto actor = New<vtkActor>();
  actor->SetMapper(mapper);
  const Pipeline p(actor);
  EXPECT_EQ(p.sourceData(), data.Get());
  EXPECT_EQ(p.elements().size(), 3u);
  EXPECT_EQ(Pipeline(nullptr).dump(), "Pipeline dump:EMPTY");
}

TEST(ActorPipeline, InsertBeforeTheMapperAndRemoveItAgain) {
  Chain c;
  auto shrink = New<vtkShrinkPolyData>();
  ASSERT_TRUE(insertFilter(shrink, c.actor, {PipelinePlace::kBeforeMapper, ""}));
  EXPECT_EQ(upstreamAlgorithm(c.mapper), shrink.Get());
  EXPECT_EQ(upstreamAlgorithm(shrink), c.triangles.Get());
  ASSERT_TRUE(removeFilter(c.actor, {PipelinePlace::kBeforeMapper, ""}));
  EXPECT_EQ(upstreamAlgorithm(c.mapper), c.triangles.Get());
}

TEST(ActorPipeline, AnchoredPlacesAndRefusals) {
  Chain c;
  auto elevation = New<vtkElevationFilter>();
  // After the mapper: refused; an unknown class; the source itself ends the chain as its data.
  EXPECT_FALSE(insertFilter(elevation, c.actor, {PipelinePlace::kAfter, "vtkOpenGLPolyDataMapper"}));
  EXPECT_FALSE(insertFilter(elevation, c.actor, {PipelinePlace::kBefore, "vtkNoSuchClass"}));
  EXPECT_FALSE(insertFilter(elevation, c.actor, {PipelinePlace::kAfter, "vtkSphereSource"}));
  ASSERT_TRUE(insertFilter(elevation, c.actor, {PipelinePlace::kBefore, "vtkTriangleFilter"}));
  EXPECT_EQ(upstreamAlgorithm(c.triangles), elevation.Get());
  EXPECT_EQ(upstreamAlgorithm(elevation), c.source.Get());
  // A second filter of the same class after the first: the one nearest the source is found.
  auto second = New<vtkElevationFilter>();
  ASSERT_TRUE(insertFilter(second, c.actor, {PipelinePlace::kAfter, "vtkElevationFilter"}));
  EXPECT_EQ(*Pipeline(c.actor).find("vtkElevationFilter"), elevation.Get());
  EXPECT_EQ(upstreamAlgorithm(c.triangles), second.Get());
  // Removing after the first elevation bypasses the second.
  ASSERT_TRUE(removeFilter(c.actor, {PipelinePlace::kAfter, "vtkElevationFilter"}));
  EXPECT_EQ(upstreamAlgorithm(c.triangles), elevation.Get());
  // The stage next to the source data: the triangles get the data object itself.
  ASSERT_TRUE(removeFilter(c.actor, {PipelinePlace::kAfterSource, ""}));
  EXPECT_EQ(c.triangles->GetInputDataObject(0, 0), Pipeline(c.actor).sourceData());
  EXPECT_FALSE(insertFilter(second, c.actor, {PipelinePlace::kAfterSource, ""}));
}

}  // namespace
}  // namespace kv::visual
