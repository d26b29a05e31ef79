// The record of a generated problem without the main program: its file names inside the
// study's folder, display names and row texts, messages, cells and their texts, the archive
// form with the older version and the studies' layouts, and the solving queue's texts.
#include <gtest/gtest.h>

#include "variation/model/generated_problem.h"
#include "variation/model/label_tree.h"
#include "variation/model/tool_texts.h"
#include "variation/tests/fakes.h"

namespace tvl_test {
namespace {

TEST(GeneratedProblem, NamesByStepAndRepeat) {
  StudyDocument study;
  study.basePath = "/data/motor.pbm";
  study.workingFolder = "/data/study";
  CLProblem p(&study);
  p.SetDataFileOf("/data/motor.dms");
  EXPECT_EQ(p.GetProblemFileName(), "/data/motor.pbm") << "step 0 is the base problem itself";
  EXPECT_EQ(p.GetDisplayName(true, 1), "Base problem");
  EXPECT_EQ(p.GetRowText(), "0");
  EXPECT_EQ(p.GetLinkPrefix(), "");
  // From step 1 on, names are built from step and repeat inside the working folder. The repeat is
  // added only from 2 on: step 5 gives 5.dms for repeat 1 and 5_2.dms for repeat 2.
  p.step = 12;
  EXPECT_EQ(p.GetProblemFileName(), "/data/study/12.pbm");
  EXPECT_EQ(p.Path(), "/data/study/12.pbm");
  EXPECT_EQ(p.GetDisplayName(true, 1), "Problem 12");
  EXPECT_EQ(p.GetRowText(), "12");
  p.repeat = 3;
  EXPECT_EQ(p.GetProblemFileName(), "/data/study/12_3.pbm");
  EXPECT_EQ(p.GetModelFileName(), "/data/study/12_3.mod");
  EXPECT_EQ(p.GetCircuitFileName(), "/data/study/12_3.kcr");
  EXPECT_EQ(p.GetLinkPrefix(), "/data/study/12_3_L");
  EXPECT_EQ(p.GetDisplayName(true, 1), "Problem 12_3");
  EXPECT_EQ(p.GetDisplayName(false, 0), "problem 12_3");
  EXPECT_EQ(p.GetRowText(), "12_3");
  p.step = 5;
  p.repeat = 1;
  EXPECT_EQ(p.GetDataFileName(), "/data/study/5.dms");
  p.repeat = 2;
  EXPECT_EQ(p.GetDataFileName(), "/data/study/5_2.dms");
}

TEST(GeneratedProblem, MessagesKeepAndFlattenLineBreaks) {
  CLProblem p;
  p.AddMessage("a\r\nb");
  p.AddMessage("c");
  EXPECT_EQ(p.messages, "a\r\nb; c");
  EXPECT_EQ(p.messagesOneLine, "a  b; c");
  EXPECT_TRUE(p.hasErrors);
  p.ClearMessages();
  EXPECT_TRUE(p.messages.empty());
  EXPECT_FALSE(p.hasErrors);
}

TEST(GeneratedProblem, CellsAndTheirTexts) {
  StudyDocument study;
  // The study has three value columns but the record gets two results below, so column 2 exists
  // without data. The change columns are placed by the study's count, not the record's.
  study.values.items.resize(3);
  CLProblem p(&study);
  p.step = 2;
  p.row = 7;
  p.results.resize(2);
  p.results[0].value = 1.5;
  // So large a second value counts as absent and is not printed; the next result shows the pair
  // form with 0.5.
  p.results[0].secondValue = 1e40;
  p.results[1].value = 1.5;
  p.results[1].secondValue = 0.5;
  // Column -1 is the row's heading: as a number it is the row index 7, as text the step 2.
  EXPECT_EQ(p.GetValue(-1), 7);
  EXPECT_EQ(p.FormatValue(-1), "2");
  EXPECT_EQ(p.FormatValue(0), "1.5");
  EXPECT_EQ(p.FormatValue(1), "1.5 / 0.5");
  EXPECT_EQ(p.GetValue(2), -123456) << "a value column beyond the collected results";
  EXPECT_EQ(p.FormatValue(2), "");
  // -987654 marks a result whose label is unknown and is put into words, while -123456 marks an
  // empty cell and gives an empty text.
  p.results[1].value = -987654;
  EXPECT_EQ(p.FormatValue(1), "Unknown label");
  // The change columns follow the values after an empty column: a move has two.
  CLVariation move;
  move.kind = kGeometric;
  move.anyDirection = true;
  CLChange c(move);
  c.dx = 0.25;
  c.dy = -0.5;
  CLVariation property;
  CLChange q(property);
  q.propertyValue = 4;
  // The layout is now 0 to 2 for the values, 3 for the separator, 4 and 5 for the move's dx and
  // dy, and 6 for the property value; 7 is past the end and reads as empty.
  p.changes = {c, q};
  EXPECT_EQ(p.GetValue(3), -123456) << "the separator";
  EXPECT_EQ(p.GetValue(4), 0.25);
  EXPECT_EQ(p.GetValue(5), -0.5);
  EXPECT_EQ(p.GetValue(6), 4);
  EXPECT_EQ(p.GetValue(7), -123456);
  // A move along its displacement has its two offset columns as well.
  p.changes[0].variation.anyDirection = false;
  EXPECT_EQ(p.GetValue(5), -0.5);
  EXPECT_EQ(p.GetValue(6), 4);
  // Each cell ends with a tab, the last one too, so the empty third value leaves two tabs in a
  // row. The changes are not part of this text.
  EXPECT_EQ(p.FormatRowText(), "2\t1.5\tUnknown label\t\t\r\n");
}

TEST(GeneratedProblem, RowsOfTheResultsListAndTheirTextExport) {
  StudyDocument study;
  study.values.items.resize(2);
  std::vector<CLProblem> problems;
  // Columns: row, two changes, two values, messages (hidden at 10 pixels).
  RecordingList list({40, 60, 60, 80, 80, 10});
  CLProblemList rows(problems, &list);
  CLProblem base(&study);
  base.Clear();
  rows.AddProblem(base);
  CLProblem p(&study);
  p.step = 3;
  p.repeat = 2;
  CLVariation move;
  move.kind = kGeometric;
  move.geometricKind = kMove;
  CLChange c(move);
  c.dx = 0.25;
  c.dy = -0.5;
  CLVariation property;
  CLChange q(property);
  q.propertyValue = 4;
  p.changes = {c, q};
  p.results.resize(2);
  p.results[0].value = 1.5;
  p.results[1].value = 2;
  p.results[1].secondValue = 0.5;
  // In the list a change takes one column, so both offsets share the cell "0.25, -0.5", unlike in
  // GetValue, where dx and dy have a column each.
  rows.AddProblem(p);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1].row, 1);
  EXPECT_EQ(problems[1].Document(), &study);
  EXPECT_EQ(list.shown, 1) << "the new row is scrolled into view";
  EXPECT_EQ(list.rows[0], (std::vector<std::string>{"0", "", "", "", "", ""}));
  EXPECT_EQ(list.rows[1], (std::vector<std::string>{"3_2", "0.25, -0.5", "4", "1.5", "2 / 0.5", ""}));
  EXPECT_EQ(list.widths[5], 10) << "no messages, the column stays as it is";
  EXPECT_EQ(list.images, (std::vector<int>{0, 0}));
  // Messages widen their hidden column and fill it.
  p.AddMessage("Problem was not solved.\nline two");
  rows.AddProblem(p);
  EXPECT_EQ(list.rows[2][5], "Problem was not solved. line two");
  EXPECT_EQ(list.widths[5], 200);
  // Messages and changes stay out of the export, so the second and third rows come out alike
  // although only the third has a message.
  EXPECT_EQ(rows.WriteText(), "0\t\t\t\r\n3_2\t1.5\t2 / 0.5\t\r\n3_2\t1.5\t2 / 0.5\t\r\n");
}

TEST(GeneratedProblem, AssignmentLeavesTheTargetsOwnState) {
  CLProblem a, b;
  a.step = 3;
  a.repeat = 2;
  a.messages = "m";
  a.dataChanged = true;
  a.solved = true;
  a.hasErrors = true;
  // Set beforehand, so that the check below proves the flag was not taken over from a, where it is
  // true.
  b.hasErrors = false;
  b = a;
  EXPECT_EQ(b.step, 3u);
  EXPECT_EQ(b.repeat, 2u);
  EXPECT_EQ(b.messages, "m");
  EXPECT_FALSE(b.dataChanged);
  EXPECT_FALSE(b.solved);
  EXPECT_FALSE(b.hasErrors);
  EXPECT_EQ(b.Problem(), nullptr);
}

TEST(GeneratedProblem, ArchiveFormsByStudyAndVersion) {
  StudyDocument study;
  CLProblem p(&study);
  p.step = 4;
  p.repeat = 2;
  p.row = 1;
  p.results.resize(1);
  p.results[0].value = 2.5;
  p.messages = "x";
  p.messagesOneLine = "x";
  p.reserved = 9;
  CLVariation v;
  v.kind = kPropertyChange;
  v.propertyId = 205;
  p.changes = {CLChange(v)};
  p.changes[0].propertyValue = 3;
  // A serial study stores no changes; a tolerance study does.
  for (int mode : {kSerialStudy, kToleranceStudy}) {
    // Writer and reader must be given the same mode, because the layout depends on it: a reader
    // expecting changes would misread a serial record.
    study.mode = mode;
    CLProblem back(&study);
    RoundTrip([&](Archive& ar) { p.Serialize(ar, mode); }, [&](Archive& ar) { back.Serialize(ar, mode); });
    EXPECT_EQ(back.step, 4u);
    EXPECT_EQ(back.repeat, 2u);
    EXPECT_EQ(back.results.at(0).value, 2.5);
    EXPECT_EQ(back.messages, "x");
    EXPECT_EQ(back.reserved, 9);
    EXPECT_EQ(back.changes.size(), mode == kSerialStudy ? 0u : 1u);
    if (mode == kToleranceStudy) { EXPECT_EQ(back.changes.at(0).propertyValue, 3); }
  }
  // Version 1 ends after the changes: reserved 0 and no messages.
  CLProblem old(&study);
  // The last argument tells the reader the version. Without it the reader would go on to the
  // reserved number and the messages, which these bytes lack.
  RoundTrip(
      [&](Archive& ar) {
        ar << std::uint32_t{1} << std::uint32_t{1} << std::int32_t{0};
        ar.WriteCount(0);
      },
      [&](Archive& ar) { old.Serialize(ar, kSerialStudy, 1); });
  EXPECT_EQ(old.reserved, 0);
  EXPECT_TRUE(old.messages.empty());
  // A truncated record raises instead of reading past its end.
  CLProblem cut(&study);
  // The count promises three entries and none follow.
  EXPECT_THROW(RoundTrip([&](Archive& ar) { ar << std::uint32_t{1} << std::uint32_t{1} << std::int32_t{0}; ar.WriteCount(3); },
                         [&](Archive& ar) { cut.Serialize(ar, kSerialStudy); }),
               kv::base::ArchiveException);
}

TEST(GeneratedProblem, OptimisationParametersOfTheChanges) {
  StudyDocument study;
  CLProblem p(&study);
  CLVariation any;
  any.kind = kGeometric;
  any.anyDirection = true;
  any.first = 2;
  CLVariation segment;
  segment.kind = kGeometric;
  segment.fourth = 1, segment.fifth = 1, segment.first = 2, segment.second = 2;  // misses zero offset
  CLVariation rotate;
  rotate.kind = kGeometric;
  rotate.geometricKind = kRotate;
  rotate.third = 10, rotate.sixth = 5;  // the base angle 0 lies outside
  CLVariationList list;
  list.items = {any, segment, rotate};
  p.CopyChanges(list);
  for (CLChange& c : p.changes) c.SetBaseParameter({});
  // Parameters are numbered through the changes in order: the free move takes 0 and 1 for dx and
  // dy, the segment 2 and the rotation 3, so index 4 belongs to none.
  EXPECT_EQ(p.ParameterCount(), 4);
  EXPECT_EQ(p.ChangeIndexOfParameter(1), 0);
  EXPECT_EQ(p.ChangeIndexOfParameter(2), 1);
  EXPECT_EQ(p.ChangeIndexOfParameter(4), -1);
  std::vector<double> values;
  bool allValid = true;
  p.GetBaseParameters(values, allValid);
  EXPECT_FALSE(allValid);
  // The free move starts at zero offset. The other two cannot reach their base state, so each
  // falls back to the middle of its range: 0.5 on the segment's 0 to 1, and (5 + 10) / 2 = 7.5 for
  // the angle. This is what clears allValid.
  EXPECT_EQ(values, (std::vector<double>{0, 0, 0.5, 7.5}));
  // The third value is a position on the segment, not an offset: 1 means the end given by first
  // and second, hence dx 2. The angle is taken as it is.
  p.SetChangeParameters({0.5, -0.5, 1, 8}, list, false);
  EXPECT_EQ(p.changes[0].dx, 0.5);
  EXPECT_EQ(p.changes[0].dy, -0.5);
  EXPECT_EQ(p.changes[1].dx, 2);
  EXPECT_EQ(p.changes[2].angleOrFactor, 8);
  EXPECT_THROW(p.SetChangeParameters({1}, list, false), std::invalid_argument);
}

TEST(LabelTreeItems, DataDecodesIntoWhatTheItemStandsFor) {
  struct Case {
    std::int64_t data;
    int group, kind, state;
    CLLabel label;
  };
  // The state does not enter the label: kind 3 with state 2 gives label 3. A contour's kind is the
  // quotient by 200, here 640 / 200 = 3, and its label holds 0 instead.
  const Case cases[] = {
      {LabelItemData(3, 2), 2, 3, 2, CLLabel("x", 3, kDataLabel)},
      {LabelItemData(1, 0), 2, 1, 0, CLLabel("x", 1, kDataLabel)},
      {CircuitItemData(4), 3, 4, 0, CLLabel("x", 4, kCircuitElement)},
      {kProblemItemData, 1, 0, 0, CLLabel("x", 0, kProblemItself)},
      {3 * 200 + 40, 4, 3, 0, CLLabel("x", 0, kStudyContour)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemGroup(c.data), c.group) << c.data;
    EXPECT_EQ(ItemKind(c.data), c.kind) << c.data;
    EXPECT_EQ(ItemState(c.data), c.state) << c.data;
    EXPECT_EQ(LabelOfItem(c.data, "x"), c.label) << c.data;
  }
  // The bases fall by three per kind, as 11 - 3 * kind, which leaves three images for each.
  EXPECT_EQ(LabelImageBase(1), 8);
  EXPECT_EQ(LabelImageBase(2), 5);
  EXPECT_EQ(LabelImageBase(3), 2);
}

TEST(SolvingQueue, ProgressTextsBelowAndFromFiveRunning) {
  std::vector<CLSolvingQueue::Item> items(6);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].name = "Problem " + std::to_string(i + 1);
    items[i].status = "Solving " + items[i].name + "\n";
  }
  std::vector<CLSolvingQueue::Item> four(items.begin(), items.begin() + 4);
  EXPECT_EQ(CLSolvingQueue::ProgressText(four),
            "Solving Problem 1\nSolving Problem 2\nSolving Problem 3\nSolving Problem 4\n");
  EXPECT_EQ(CLSolvingQueue::ProgressText(items),
            "Solving Problem 1\nSolving Problem 2\nSolving Problem 3\nAlso solving: Problem 4, Problem 5, Problem 6");
  // A finished item drops out and those behind it move up: five are still running, so Problem 4
  // now gets its full text and two names remain on the last line.
  items[1].finished = true;
  EXPECT_EQ(CLSolvingQueue::ProgressText(items),
            "Solving Problem 1\nSolving Problem 3\nSolving Problem 4\nAlso solving: Problem 5, Problem 6");
  CLSolvingQueue empty;
  empty.pollMilliseconds = 1;
  empty.SolveAll();  // waits once and returns
  EXPECT_TRUE(empty.Items().empty());
}

}  // namespace
}  // namespace tvl_test
