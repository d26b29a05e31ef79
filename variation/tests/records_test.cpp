// The records of the variation model and their archive forms: label references in the current
// and the oldest form, contours and their texts, actions and their texts, steps.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include <clocale>

#include "variation/model/actions.h"
#include "variation/model/properties.h"
#include "variation/model/records.h"
#include "variation/model/steps.h"
#include "variation/model/tool_texts.h"
#include "variation/tests/fakes.h"

namespace tvl_test {
namespace {

TEST(LabelReference, ArchiveCodesReadAsSourceAndKind) {
  // One archive code carries two numbers. From 100 upwards the source is code / 100 - 1 and the
  // kind is code % 100, so 203 gives 1 and 3. Below 100 the code is the kind itself and the source
  // depends on it: 4 reads as source 2, 3 as source 0.
  struct Case {
    std::int32_t code;
    std::int32_t source, kind;
  };
  const Case cases[] = {{203, 1, 3}, {4, 2, 4}, {3, 0, 3}, {100, 0, 0}, {102, 0, 2}, {300, 2, 0}, {400, 3, 0}};
  for (const Case& c : cases) {
    CLLabel read;
    // The code and the name are written by hand, so the reader is checked without help from
    // CLLabel's own writer.
    RoundTrip([&](Archive& ar) { ar << c.code; ar.WriteString("Name"); }, [&](Archive& ar) { read.Serialize(ar); });
    EXPECT_EQ(read.source, c.source) << c.code;
    EXPECT_EQ(read.kind, c.kind) << c.code;
    EXPECT_EQ(read.name, "Name");
  }
  // Here the label writes itself, which shows that writer and reader agree on the current form.
  CLLabel label("Inner conductor", 2, kDataLabel), back;
  RoundTrip([&](Archive& ar) { label.Serialize(ar); }, [&](Archive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back, label);
}

// A negative code is no form the program writes: read as a kind it grew by 100 on every save.
TEST(LabelReference, ANegativeCodeIsRefused) {
  // The smallest 32-bit value is among the cases because its negation does not fit the type, so a
  // check that negates first would overflow.
  for (const std::int32_t code : {-1, -250, std::numeric_limits<std::int32_t>::min()}) {
    CLLabel read;
    EXPECT_THROW(RoundTrip([&](Archive& ar) { ar << code; ar.WriteString("Name"); }, [&](Archive& ar) { read.Serialize(ar); }),
                 std::invalid_argument)
        << code;
  }
}

TEST(LabelReference, ATruncatedRecordRaisesInsteadOfReadingPastTheEnd) {
  CLLabel read;
  // The code 203 is valid by itself. The byte 40 stands where the name begins and nothing follows
  // it, so the failure has to come from the archive and not from the check of the code.
  EXPECT_THROW(RoundTrip([&](Archive& ar) { ar << std::int32_t{203}; ar << std::uint8_t{40}; }, [&](Archive& ar) { read.Serialize(ar); }),
               kv::base::ArchiveException);
}

TEST(Contour, TextJoinsTheActions) {
  CLContour a;
  // The closing action carries an empty label; its text comes from the action kind alone.
  a.actions = {{kContourAdd, CLLabel("A", 2, 0)}, {kContourAdd, CLLabel("B", 3, 0)}, {kContourSubtract, CLLabel("C", 3, 0)},
               {kContourClose, {}}};
  // A leading addition gets no sign, while the later ones are joined by + or -. A leading
  // subtraction keeps its minus, as the third contour below shows with "-C+D".
  EXPECT_EQ(a.GetName(), "A+B-C+close");
  CLContour b;
  b.actions = {{kContourAdd, CLLabel("A", 2, 0)}, {kContourClose, {}}, {kContourReverse, {}}};
  EXPECT_EQ(b.GetName(), "A+close+change direction");
  CLContour c;
  c.actions = {{kContourSubtract, CLLabel("C", 3, 0)}, {kContourAdd, CLLabel("D", 3, 0)}};
  EXPECT_EQ(c.GetName(), "-C+D");
}

TEST(Contour, AssignmentKeepsTheTargetsFlagAndTheArchiveKeepsBoth) {
  CLContour a, b;
  a.actions = {{kContourAdd, CLLabel("A", 2, 0)}};
  a.flag = true;
  // The target already exists, so this runs the assignment operator. Writing CLContour b = a would
  // run the copy constructor, for which this test says nothing.
  b = a;
  EXPECT_FALSE(b.flag);
  EXPECT_EQ(b.GetName(), "A");
  CLContour back;
  RoundTrip([&](Archive& ar) { a.Serialize(ar); }, [&](Archive& ar) { back.Serialize(ar); });
  // Unlike assignment, the archive carries the flag along with the actions.
  EXPECT_TRUE(back.flag);
  EXPECT_EQ(back.GetName(), "A");
  // Any non-zero flag reads as true.
  RoundTrip([&](Archive& ar) { ar.WriteCount(0); ar << std::int32_t{7}; }, [&](Archive& ar) { back.Serialize(ar); });
  EXPECT_TRUE(back.flag);
}

TEST(ResultCell, IsTwentyFourRawBytes) {
  CLResult r;
  // A new cell does not start at zero but at -123456, the code that FormatCellNumber shows as an
  // empty text.
  EXPECT_EQ(r.value, -123456);
  EXPECT_EQ(r.secondValue, -123456);
  r.reserved = {1, 2, 3, 4, 5, 6, 7, 8};
  r.value = 1.5;
  // 1e40 is beyond the range of a float, so a cell stored in single precision could not give it
  // back.
  r.secondValue = 1e40;
  kv::base::MemFile file;
  {
    // The storing archive ends with this block, before the length is read and the file is rewound
    // for loading.
    Archive ar(file, Archive::store);
    r.Serialize(ar);
  }
  // Eight reserved bytes and two doubles of eight bytes each make 24; a count or a tag in front
  // would show here.
  EXPECT_EQ(file.GetLength(), 24u);
  CLResult back;
  file.SeekToBegin();
  Archive in(file, Archive::load);
  back.Serialize(in);
  EXPECT_EQ(back.reserved, r.reserved);
  EXPECT_EQ(back.value, 1.5);
  EXPECT_EQ(back.secondValue, 1e40);
}

TEST(StepAction, DescriptionsByOperationAndKind) {
  Registry().kind = 0;  // the permittivity is named by the kind of the problem opened last
  CLAction set;
  set.kind = kPropertyChange;
  set.propertyId = 205;  // code 5, component 1
  set.operation = kSetTo;
  // Values are shown with five significant digits: 3.14159265 becomes 3.1416.
  set.value = 3.14159265;
  set.labels = {CLLabel("PTFE", 3, 0), CLLabel("Polyethylene", 3, 0)};
  // GetDescription stores its result in the text field, and each call replaces the text of the
  // call before. A change to another field shows only after the next call.
  set.GetDescription();
  EXPECT_EQ(set.text, "Set Electric permittivity X for PTFE, Polyethylene to 3.1416");
  set.operation = kIncreaseByPercent;
  set.value = 10;
  set.GetDescription();
  EXPECT_EQ(set.text, "Increase Electric permittivity X for PTFE, Polyethylene by 10%");
  CLAction move;
  // No kind is set here: a new action is a geometric move. The same x and y are the shift of a
  // move and the centre of a rotation or a scaling.
  move.x = 1.5;
  move.y = -2;
  move.labels = {CLLabel("Inner conductor", 2, 0)};
  move.GetDescription();
  EXPECT_EQ(move.text, "Move Inner conductor by 1.50, -2.00");
  move.geometricKind = kRotate;
  move.angleOrFactor = 12.3456;
  move.GetDescription();
  // Lengths, angles and factors have two decimals, so 12.3456 reads 12.35. The two escaped bytes
  // are the degree sign in UTF-8; the space behind them also ends the escape, which would take in
  // a hexadecimal digit that followed directly.
  EXPECT_EQ(move.text, "Rotate Inner conductor by 12.35\xC2\xB0 around 1.50, -2.00");
  move.geometricKind = kScale;
  move.angleOrFactor = 1.1;
  move.GetDescription();
  EXPECT_EQ(move.text, "Scale Inner conductor with factor 1.10 and center 1.50, -2.00");
}

TEST(StepAction, IconsFollowWhatTheLabelsAre) {
  struct Case {
    std::vector<CLLabel> labels;
    int image;
  };
  // No label at all counts like the problem itself and gives 6. Several labels that are alike keep
  // their common image, as the two with image 2 do, and a mixture gives 4.
  const Case cases[] = {
      {{}, 6},
      {{CLLabel("", 0, kProblemItself)}, 6},
      {{CLLabel("R1", 0, kCircuitElement)}, 7},
      {{CLLabel("U", 3, kCircuitElement)}, 10},
      {{CLLabel("v", 1, 0)}, 3},
      {{CLLabel("e", 2, 0), CLLabel("f", 2, 0)}, 2},
      {{CLLabel("b", 3, 0)}, 1},
      {{CLLabel("b", 3, 0), CLLabel("e", 2, 0)}, 4},
  };
  for (const Case& c : cases) {
    CLAction a;
    a.labels = c.labels;
    EXPECT_EQ(a.GetImage(), c.image) << JoinLabelNames(c.labels);
  }
  RecordingTree tree;
  CLAction a;
  a.text = "x";
  a.labels = {CLLabel("b", 3, 0)};
  a.InsertTreeItem(tree, TreeSink::kRoot, 4, 2);
  // The item data is 1000 times the step number plus the action's index plus one: step 4 and index
  // 2 give 4003. The remainder 0 is left for the step's own item.
  EXPECT_EQ(tree.items.at(0).data, 4003);
  EXPECT_EQ(tree.items.at(0).image, 1);
}

TEST(StepAction, ArchiveRoundTrip) {
  CLAction a;
  a.kind = kPropertyChange;
  a.propertyId = 605;
  a.operation = kIncreaseByPercent;
  a.value = 2.5;
  a.geometricKind = kScale;
  // These three numbers differ, so fields read back in another order than they were written would
  // show.
  a.x = 1;
  a.y = 2;
  a.angleOrFactor = 3;
  a.text = "text";
  a.labels = {CLLabel("A", 3, 0), CLLabel("R", 0, 1)};
  CLAction b;
  RoundTrip([&](Archive& ar) { a.Serialize(ar); }, [&](Archive& ar) { b.Serialize(ar); });
  EXPECT_EQ(b.kind, a.kind);
  EXPECT_EQ(b.propertyId, 605);
  // The literal 2, here and for the geometric kind, pins the stored number and not just the
  // enumerator. Renumbering the enumerators would change what saved studies mean, and this check
  // would then fail.
  EXPECT_EQ(b.operation, 2);
  EXPECT_EQ(b.value, 2.5);
  EXPECT_EQ(b.geometricKind, 2);
  EXPECT_EQ(b.angleOrFactor, 3);
  EXPECT_EQ(b.x, 1);
  EXPECT_EQ(b.y, 2);
  EXPECT_EQ(b.text, "text");
  EXPECT_EQ(b.labels, a.labels);
}

TEST(SerialSteps, TextsByRepeat) {
  CLStep s;
  s.number = 3;
  EXPECT_EQ(s.Text(), "Step 3");
  s.repeatCount = 4;
  EXPECT_EQ(s.Text(), "Step 3 : Repeat 4 times");
  // The count is still 4: repeating while possible takes precedence over it in the text.
  s.repeatWhilePossible = true;
  EXPECT_EQ(s.Text(), "Step 3 : Repeat while possible");
}

TEST(SerialSteps, InsertingANewStepRenumbersTheStepsBehindIt) {
  CLStepList list;
  for (int i = 1; i <= 5; ++i) {
    CLStep s;
    s.number = i;
    list.steps.push_back(s);
  }
  int current = 2, action = 0;
  CLAction a;
  a.text = "new";
  // The step number counts from 1 and is passed by reference. The new step goes behind step 2,
  // current moves on to 3, and the old steps 3 to 5 become 4 to 6.
  list.InsertAction(current, action, a, true);
  EXPECT_EQ(current, 3);
  std::vector<int> numbers;
  for (const CLStep& s : list.steps) numbers.push_back(s.number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(list.steps[2].actions.at(0).text, "new");
  // Not a new step: the action goes behind the current one.
  CLAction b;
  b.text = "second";
  CLAction c;
  c.text = "between";
  list.InsertAction(current, action, b, false);
  // Setting the index back to 0 makes the next action land between the two that are there:
  // "between" takes index 1 and "second" moves to 2.
  action = 0;
  list.InsertAction(current, action, c, false);
  EXPECT_EQ(list.steps[2].actions.at(1).text, "between");
  EXPECT_EQ(action, 1);
  int outside = 9;
  // The list has six steps, so 9 names none of them and is refused.
  EXPECT_THROW(list.InsertAction(outside, action, a, false), std::invalid_argument);
}

TEST(SerialSteps, RecordingAddsStepsAndTreeItems) {
  RecordingTree tree;
  CLStepList list;
  list.tree = &tree;
  // The base item takes index 0 of rootItems, so that step n finds its own item at index n.
  list.rootItems.push_back(tree.Insert(TreeSink::kRoot, "Base", 5, 5, 0));
  int current = 0;
  CLAction a;
  a.text = "first";
  // Recording into an empty list with the last argument true makes step 1 and puts the action into
  // it; the call after it adds to the same step.
  list.AddAction(current, a, true);
  list.AddAction(current, a, false);
  EXPECT_EQ(current, 1);
  // The base item, the step and its two actions.
  ASSERT_EQ(tree.items.size(), 4u);
  EXPECT_EQ(tree.items[1].text, "Step 1");
  EXPECT_EQ(tree.items[1].data, 1000);
  EXPECT_EQ(tree.items[2].parent, list.rootItems[1]);
  EXPECT_EQ(tree.items[3].data, 1002);
  int none = 3;
  EXPECT_THROW(list.AddAction(none, a, false), std::invalid_argument);
  list.steps[0].repeatCount = 2;
  // Changing the count does not touch the tree. This call rewrites the caption of the item that is
  // already there.
  list.steps[0].UpdateTreeItem(tree, list.rootItems);
  EXPECT_EQ(tree.items[1].text, "Step 1 : Repeat 2 times");
  list.steps[0].repeatCount = 1;

  CLStepList back;
  list.steps[0].repeatCount = 3;
  list.steps[0].repeatWhilePossible = true;
  // The list read back has no tree attached, so loading has to work without one.
  RoundTrip([&](Archive& ar) { list.Serialize(ar); }, [&](Archive& ar) { back.Serialize(ar); });
  ASSERT_EQ(back.steps.size(), 1u);
  EXPECT_EQ(back.steps[0].number, 1);
  EXPECT_EQ(back.steps[0].repeatCount, 3);
  EXPECT_TRUE(back.steps[0].repeatWhilePossible);
  EXPECT_EQ(back.steps[0].actions.size(), 2u);
}

TEST(CellTexts, NoValueCodesAndNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  // The codes are ordinary doubles that stand for a text. Real numbers get five significant digits
  // without trailing zeros, and 123456.789 becomes 123460 rather than the exponent form that
  // printf's %g would choose.
  const Case cases[] = {{-123456, ""}, {-654321, "Cannot calculate"}, {-987654, "Unknown label"}, {-765432, "Cannot make contour"},
                        {-876543, "Empty contour"}, {1.2345654321e121, "Block cannot be added to contour."},
                        {2.3456543211e121, "Edge cannot be added to contour."}, {1.5, "1.5"}, {123456.789, "123460"}, {1.5e-6, "1.5e-6"}};
  for (const Case& c : cases) EXPECT_EQ(FormatCellNumber(c.value, 5), c.text) << c.value;
}

TEST(CellTexts, ParseDoubleAcceptsADecimalComma) {
  struct Case {
    const char* text;
    ParseResult result;
    double value;
  };
  const Case cases[] = {{"  47  ", ParseResult::number, 47}, {"4,7", ParseResult::number, 4.7}, {"", ParseResult::empty, 0},
                        {"\t", ParseResult::empty, 0}, {"2*R1", ParseResult::notANumber, 0}, {"1.5 x", ParseResult::notANumber, 0}};
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(ParseDouble(v, c.text), c.result) << c.text;
    // After notANumber the output is left unchecked, so callers should not use it. An empty text
    // does set it, to 0 in place of the -1 from above.
    if (c.result != ParseResult::notANumber) { EXPECT_DOUBLE_EQ(v, c.value) << c.text; }
  }
}

TEST(CellTexts, ParseDoubleReadsThePointWhateverTheLocale) {
  // A locale whose decimal mark is the comma must not change what a command line means.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // The text is copied because a later setlocale call may overwrite the string that the pointer
  // refers to.
  const std::string saved = before ? before : "C";
  // Systems spell this locale name in two ways. When both calls fail the locale is unchanged, so
  // skipping here leaves nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
    GTEST_SKIP() << "no German locale on this machine";
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"1.5", 1.5}, {"1,5", 1.5}, {"-2.5e-3", -2.5e-3}, {"+4", 4}, {".5", 0.5}};
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseDouble(v, c.text), ParseResult::number) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  double v = 0;
  // A number may hold one decimal mark and one sign, so neither a second mark nor a second sign is
  // skipped over.
  EXPECT_EQ(ParseDouble(v, "1.5,2"), ParseResult::notANumber);
  EXPECT_EQ(ParseDouble(v, "+-1"), ParseResult::notANumber);
  // The locale belongs to the whole process and would otherwise reach the tests that run later.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace tvl_test
