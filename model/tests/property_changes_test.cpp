// Property changes of the selection: what counts as a change, the "no label" entry, and one
// undoable operation for everything changed (none when nothing changed).

#include "model/edit/property_changes.h"

#include <gtest/gtest.h>

#include "common/resource_texts.h"
#include "model/document/selection_state.h"
#include "model/tests/topology_fixture.h"

namespace model_test {
namespace {

using namespace ModelSpace;

// A choice is judged by its own four fields alone, so this needs no document or selection.
TEST(SpacingChoiceTest, WhatCountsAsAChange) {
  struct Case {
    const char* what;
    SpacingChoice choice;
    bool changed;
  };
  // The fields are the state now, the state before, the value now and the value before. A value
  // difference counts only while the switch is on: {1, 1, 0.25, 0.5} is a change and {0, 0, 0.25,
  // 0.5} is not.
  const Case cases[] = {
      {"untouched on", {1, 1, 0.5, 0.5}, false},
      {"switched off", {0, 1, 0.5, 0.5}, true},
      {"switched on", {1, 0, 0, 0}, true},
      {"a new value", {1, 1, 0.25, 0.5}, true},
      {"off with another value", {0, 0, 0.25, 0.5}, false},
      {"mixed, untouched", {-2, -2, 0, 0}, false},
      {"emptied text, on", {1, 1, -1, 0.5}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.choice.Changed(), c.changed) << c.what;
}

class PropertyChangesTest : public TopologyTest {};

// A page holds a filled flag, the text before and the text now. The node first gets a label and
// then loses it, one history entry for each call.
TEST_F(PropertyChangesTest, TheNoLabelEntryRemovesLabelsInOneStep) {
  Edge(0, 0, 1, 0);
  maNode* a = NodeAt(0, 0);
  SetNodeSelected(*doc, a, true, viewContext);
  PropertyChanges set;
  set.nodes = {true, "", "Src"};
  const int entries = doc->History().current;
  ASSERT_TRUE(ApplyPropertyChanges(*doc, set, viewContext));
  EXPECT_EQ(doc->History().current, entries + 1);
  EXPECT_GE(a->label, 0);

  SetNodeSelected(*doc, a, true, viewContext);
  PropertyChanges none;
  // The "no label" entry is recognised by its resource text, so the test loads that text as the
  // dialog entry would read.
  none.nodes = {true, "Src", kv::common::LoadResString(32843)};
  ASSERT_TRUE(ApplyPropertyChanges(*doc, none, viewContext));
  // Labels are indices from 0 up, and -1 means none.
  EXPECT_EQ(a->label, -1);
  EXPECT_EQ(doc->History().current, entries + 2);
}

TEST_F(PropertyChangesTest, NothingChangedMakesNoUndoEntry) {
  Edge(0, 0, 1, 0);
  SetNodeSelected(*doc, NodeAt(0, 0), true, viewContext);
  PropertyChanges untouched;
  untouched.hasSpacing = true;
  untouched.spacing = {1, 1, 2.5, 2.5};
  untouched.nodes = {true, "Src", "Src"};
  // The two texts differ here, so only the false flag keeps this page from counting as a change.
  untouched.blocks = {false, "", "Air"};  // a page never filled changes nothing
  const int entries = doc->History().current;
  EXPECT_FALSE(ApplyPropertyChanges(*doc, untouched, viewContext));
  EXPECT_EQ(doc->History().current, entries);
}

}  // namespace
}  // namespace model_test
