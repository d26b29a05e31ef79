// Object numbers of records that move: only numbered objects are followed.

#include <cstdint>
#include <vector>

#include "model/tests/document_fixture.h"
#include "platform/base/io/file.h"

namespace {

using namespace ModelSpace;
using model_test::DocumentTest;

class ReviewAttributesTest : public DocumentTest {
protected:
  AttributableModel& store() { return doc->Attributes(); }
};

// A squeeze moves records that were never numbered: the number table stays empty, number 0
// finds nothing and the saved table lists no entry.
TEST_F(ReviewAttributesTest, MovingUnnumberedRecordsAddsNoNumberZero) {
  std::vector<maNode*> n;
  for (int i = 0; i < 4; ++i) n.push_back(NewNode(static_cast<float>(i), 0));
  store().RegisterEntity(n[3], 0);
  const std::int32_t id = n[3]->id;
  doc->GetNodePool().Free(n[0]);
  doc->GetNodePool().Free(n[1]);
  doc->SqueezePools();  // n[3] and n[2] move into the two gaps

  EXPECT_EQ(store().FindEntity(0), nullptr);
  EXPECT_EQ(store().ById().count(0), 0u);
  ASSERT_EQ(store().ById().size(), 1u);
  maNode* moved = maNode::FromEntity(store().FindEntity(id));
  ASSERT_NE(moved, nullptr);
  EXPECT_FLOAT_EQ(moved->x, 3.0f);

  kv::base::MemFile file(64);
  store().SaveIds(file);
  file.SeekToBegin();
  std::int32_t count = -1;
  ASSERT_EQ(file.Read(&count, 4), 4u);
  EXPECT_EQ(count, 1);
}

// The attribute block byte for byte: number table, group names in name order, then each
// group's values (type, 24-byte image or text, objects by kind and pool ordinal).
TEST_F(ReviewAttributesTest, AttributeBlockBytes) {
  maNode* n0 = NewNode(0, 0);
  maNode* n1 = NewNode(1, 0);
  store().RegisterEntity(n1, 0);
  CAttribute* number = nullptr;
  Run(1, [&] {
    store().GetOrCreateGroup(u"C");  // holds no value: neither named nor written
    number = store().GetOrCreateGroup(u"A")->NewValue();
    number->AddEntity(n1);
    CAttribute* text = store().GetOrCreateGroup(u"B")->NewValue();
    text->AddEntity(n0);
    text->AddEntity(n1);
  });
  const kv::com::Variant r8 = kv::com::Variant::FromR8(2.5);
  number->SetValue(&r8);
  const kv::com::Variant xy = kv::com::Variant::FromString(kv::com::BString::FromUtf16(u"xy"));
  store().GetAttribute(u"B", n0)->SetValue(&xy);

  kv::base::MemFile file(64);
  store().SaveIds(file);
  store().Save(file);
  const std::vector<std::uint8_t> bytes = file.Detach();

  std::vector<std::uint8_t> want;
  auto i32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) want.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  auto i16 = [&](std::uint16_t v) {
    want.push_back(static_cast<std::uint8_t>(v));
    want.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  i32(1), i32(2), i32(1), i16(0), i32(1);  // one numbered object: number 1, node 1
  i32(1), i16(u'A'), i32(1), i16(u'B');    // group names
  i32(1), i16(5);                          // A: one double
  const std::uint8_t image[24] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40};
  want.insert(want.end(), image, image + 24);
  i32(1), i16(0), i32(1);
  i32(1), i16(8), i32(2), i16(u'x'), i16(u'y');  // B: one text for both nodes
  i32(2), i16(0), i32(0), i16(0), i32(1);
  EXPECT_EQ(bytes, want);
}

}  // namespace
