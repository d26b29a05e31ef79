// The Values window's commands on the caret item: colour map, vectors, isolines, the stress
// layers and tensors, and the time plot and table requests.
#include <gtest/gtest.h>

#include "post/valuesview/values_commands.h"

namespace {

using namespace kv::post::valuesview;

TEST(ValuesCommands, ColourMapTogglesOnTheShownQuantity) {
  PictureState p;
  EXPECT_EQ(UpdateShowColourMap(-10, false, p), (CommandState{false, false}));  // a coordinate
  EXPECT_EQ(UpdateShowColourMap(21, true, p).enabled, false);                    // beyond the stress numbers
  ShowColourMap(7, false, p);
  EXPECT_TRUE(p.colourMap);
  EXPECT_EQ(p.colourQuantity, 7);
  EXPECT_EQ(UpdateShowColourMap(7, false, p), (CommandState{true, true}));
  ShowColourMap(7, false, p);  // already shown: switched off
  EXPECT_FALSE(p.colourMap);
  ShowColourMap(7, false, p);  // and on again
  EXPECT_TRUE(p.colourMap);
  ShowColourMap(2000, false, p);  // not a local quantity: nothing
  EXPECT_EQ(p.colourQuantity, 7);
}

TEST(ValuesCommands, VectorsTensorsAndLayers) {
  struct Case {
    int id;
    bool stress, enabled;
  } cases[] = {{1, false, true}, {6, false, true}, {0, false, false}, {7, false, false},
               {0, true, true},  {12, true, true}, {13, true, true},  {1, true, false}};
  for (const Case& c : cases) EXPECT_EQ(UpdateShowVectors(c.id, c.stress, {}).enabled, c.enabled) << c.id;
  PictureState p;
  ShowVectors(5, false, p);
  EXPECT_TRUE(p.vectors);
  EXPECT_EQ(p.vectorKind, 1);
  ShowVectors(2, false, p);  // another vector: switched over, not off
  EXPECT_EQ(p.vectorKind, 0);
  ShowVectors(3, false, p);
  EXPECT_FALSE(p.vectors);
  ShowVectors(12, true, p);
  EXPECT_TRUE(p.stressLayers & StressLayers::kDisplacement);
  ShowVectors(0, true, p);
  EXPECT_FALSE(p.stressLayers & StressLayers::kDisplacement);
  // Tensors: stresses kind 0, strains kind 1, id 5 neither.
  EXPECT_FALSE(UpdateShowTensor(5, p).enabled);
  ShowTensor(9, p);
  EXPECT_EQ(UpdateShowTensor(9, p), (CommandState{true, true}));
  ShowTensor(16, p);
  EXPECT_EQ(p.tensorKind, 1);
  EXPECT_FALSE(UpdateShowTensor(9, p).checked);
  ShowTensor(16, p);
  EXPECT_FALSE(p.stressLayers & StressLayers::kTensor);
  ToggleStressLayer(StressLayers::kSecond, p);
  EXPECT_TRUE(UpdateStressLayer(3, StressLayers::kSecond, p).checked);
  ToggleIsolines(true, p);  // the stress copy has no isolines
  EXPECT_FALSE(p.isolines);
  ToggleIsolines(false, p);
  EXPECT_TRUE(UpdateIsolines(0, false, p).checked);
}

TEST(ValuesCommands, TimePlotAndTableRequests) {
  EXPECT_EQ(TimePlotFor(0, 4, 7), (TimePlotRequest{0, true, 4}));
  EXPECT_EQ(TimePlotFor(0, -10, 7), (TimePlotRequest{0, true, 7}));
  EXPECT_EQ(TimePlotFor(1, 2005, 0), (TimePlotRequest{1, false, 5}));
  EXPECT_EQ(TimePlotFor(1, 2101, 0), (TimePlotRequest{2, false, 101}));
  EXPECT_EQ(TimePlotFor(2, 3021, 0), (TimePlotRequest{2, false, 3021}));
  EXPECT_EQ(TimeTableFor(0, 4, true), (TimeTableRequest{false, true, -1}));
  EXPECT_EQ(TimeTableFor(1, 2012, true), (TimeTableRequest{true, false, 12}));
  EXPECT_EQ(TimeTableFor(1, 35360, true), (TimeTableRequest{true, false, -1}));
  EXPECT_EQ(TimeTableFor(2, -1, false), (TimeTableRequest{false, false, -1}));
}

}  // namespace
