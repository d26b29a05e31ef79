/*
 * Checks how a document's attribute store gives nodes, areas and the document itself named values,
 * and how these come through edits, undo, record moves and files. A group found by name holds
 * values, and a value holds one variant and the entities it applies to, so several entities can
 * share it. The tests edit through the store, mostly inside Run, then read back by name and
 * entity. The file tests write to a memory file, rewind it and load it, in the order it was
 * written. Entity numbers are kept in a table of their own, with its own save and load calls.
 */
#include <array>
#include <cstring>

#include "model/attributes/binary_io.h"
#include "model/tests/document_fixture.h"
#include "platform/base/io/file_exception.h"
#include "platform/com/values/safe_array.h"
#include "platform/com/values/variant_image.h"

namespace {

using namespace ModelSpace;
using model_test::DocumentTest;
using kv::com::Variant;

class AttributesTest : public DocumentTest {
protected:
  AttributableModel& store() { return doc->Attributes(); }
};

TEST_F(AttributesTest, TextsDefaultAndLatestValue) {
  maNode* n = NewNode(0, 0);
  EXPECT_EQ(store().GetAttributeText(u"Name", n, u"(none)"), u"(none)");
  Run(1, [&] {
    store().SetAttributeText(u"Name", n, u"first");
    // The length is given because a plain literal would end at the NUL: 6 + 1 + 4 = 11 units, so
    // the tail really reaches the store.
    store().SetAttributeText(u"Name", n, std::u16string(u"second\0tail", 11));
  });
  AttributeGroup* g = store().FindGroup(u"Name");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ValueCount(), 2);  // the first value stays, applying to nothing
  EXPECT_EQ(store().GetAttributeText(u"Name", n, u""), u"second");  // stored up to the NUL
  EXPECT_EQ(g->ValueAt(0)->GetEntities().size(), 0u);
  EXPECT_EQ(g->ValueAt(1)->GetEntities().count(n), 1u);
  // An index one past the last value gives null, not an exception.
  EXPECT_EQ(g->ValueAt(2), nullptr);
  EXPECT_EQ(store().CountUsedGroups(), 1);
}

TEST_F(AttributesTest, NumbersConvertToText) {
  maNode* n = NewNode(0, 0);
  Run(1, [&] {
    CAttribute* v = store().GetOrCreateGroup(u"Mass")->NewValue();
    v->AddEntity(n);
  });
  // The value was attached while still empty; it is found through its entity all the same and
  // filled afterwards.
  CAttribute* v = store().GetAttribute(u"Mass", n);
  const Variant number = Variant::FromR8(2.5);
  v->SetValue(&number);
  EXPECT_EQ(store().GetAttributeText(u"Mass", n, u""), u"2.5");
  EXPECT_THROW(v->SetValue(nullptr), ComError);
}

TEST_F(AttributesTest, ValuesListTheirObjectsByTypeCode) {
  maNode* n = NewNode(0, 0);
  maArea* a = doc->GetAreaPool().Alloc();
  CAttribute* v = nullptr;
  Run(1, [&] {
    v = store().GetOrCreateGroup(u"Shared")->NewValue();
    v->AddEntity(n);
    v->AddEntity(a);
    v->AddEntity(doc->AsAttributableEntity());
  });
  std::vector<std::pair<int, AttributableEntity*>> objects;
  v->Entities(objects);
  ASSERT_EQ(objects.size(), 2u);  // the document is not listed
  // The order of the list is left open: each entry is matched by pointer, code 2 for the node and
  // 0 for the area.
  for (const auto& [code, e] : objects) EXPECT_EQ(code, e == n ? 2 : 0);
  Run(2, [&] { v->RemoveEntity(n); });
  EXPECT_EQ(store().GetAttribute(u"Shared", n), nullptr);
  // Removing one entity leaves the shared value in place for the other, as the same object.
  EXPECT_EQ(store().GetAttribute(u"Shared", a), v);
}

TEST_F(AttributesTest, AssigningIsOneUndoStep) {
  maNode* n = NewNode(0, 0);
  Run(1, [&] { store().SetAttributeText(u"Tag", n, u"x"); });
  CAttribute* value = store().GetAttribute(u"Tag", n);
  const int entries = doc->History().total;
  store().SetAttribute(u"Tag", n, value);  // the value it has: no operation
  EXPECT_EQ(doc->History().total, entries);
  // Null detaches the value. The call stands outside Run and still adds exactly one entry to the
  // history, which the single undo below takes back.
  store().SetAttribute(u"Tag", n, nullptr);
  EXPECT_EQ(doc->History().total, entries + 1);
  EXPECT_EQ(store().GetAttribute(u"Tag", n), nullptr);
  doc->OnEditUndo();
  EXPECT_EQ(store().GetAttributeText(u"Tag", n, u""), u"x");
}

TEST_F(AttributesTest, EntityNumbers) {
  maNode* a = NewNode(0, 0);
  maNode* b = NewNode(1, 0);
  store().RegisterEntity(a, 0);  // no number yet: a fresh one
  EXPECT_EQ(a->id, 1);
  b->id = 7;
  store().RegisterEntity(b, 0);  // keeps its own
  EXPECT_EQ(b->id, 7);
  // The next number follows the highest in use: 7 + 1 = 8, not the gap after 1.
  EXPECT_EQ(store().NextId(), 8);
  // Unlike 0, a negative number replaces the one the node already has: 1 becomes 8.
  store().RegisterEntity(a, -3);
  EXPECT_EQ(a->id, 8);
  EXPECT_EQ(store().FindEntity(7), b);
}

TEST_F(AttributesTest, RelocatedRecordsKeepTheirValues) {
  std::vector<maNode*> n;
  // Each node's x is its index, which later tells which record has moved.
  for (int i = 0; i < 3; ++i) n.push_back(NewNode(static_cast<float>(i), 0));
  Run(1, [&] { store().SetAttributeText(u"Tag", n[2], u"last"); });
  store().RegisterEntity(n[2], 0);
  // Read before the squeeze, since n[2] may no longer point at the record once it has moved.
  const std::int32_t id = n[2]->id;
  doc->GetNodePool().Free(n[0]);
  doc->SqueezePools();
  // Slot 0 was freed and the squeeze fills it with the last record, hence x = 2. Values and
  // numbers must follow the record to its new address.
  maNode* moved = doc->GetNodePool().GetAt(0);
  EXPECT_FLOAT_EQ(moved->x, 2.0f);
  EXPECT_EQ(store().GetAttributeText(u"Tag", moved, u""), u"last");
  EXPECT_EQ(store().FindEntity(id), moved);
}

// Writes the attribute block of one document and reads it into another with the same records.
TEST_F(AttributesTest, BlockRoundTrip) {
  std::vector<maNode*> n;
  for (int i = 0; i < 3; ++i) n.push_back(NewNode(static_cast<float>(i), 0));
  maArea* area = doc->GetAreaPool().Alloc();
  Run(1, [&] {
    // Empty lines and the final line break are part of the text and must come back unchanged.
    store().SetAttributeText(u"Heights", n[1], u"1\n0\n0\n\n0\n\n0\n");
    store().SetAttributeText(u"Name", area, u"Core");
    store().SetAttributeText(u"Name", doc->AsAttributableEntity(), u"Model");
    CAttribute* v = store().GetOrCreateGroup(u"Count")->NewValue();
    const Variant number = Variant::FromI4(-42);
    v->AddEntity(n[2]);
    v->AddEntity(n[0]);
    v->SetValue(&number);
  });
  store().RegisterEntity(n[2], 0);
  kv::base::MemFile file;
  store().SaveIds(file);
  store().Save(file);
  // Load is told the number of groups by its caller, so it is taken here: Heights, Name and Count.
  const int groups = store().CountUsedGroups();
  EXPECT_EQ(groups, 3);

  CModelDocImpl other{model_test::MeshServices()};
  other.autoDelete = false;
  // The records are made before loading and match the source pools slot for slot; the checks find
  // them by index.
  for (int i = 0; i < 3; ++i) other.GetNodePool().Alloc();
  other.GetAreaPool().Alloc();
  file.SeekToBegin();
  other.Attributes().LoadIds(file);
  other.Attributes().Load(file, groups);
  maNode* m1 = other.GetNodePool().GetAt(1);
  maNode* m2 = other.GetNodePool().GetAt(2);
  EXPECT_EQ(other.Attributes().GetAttributeText(u"Heights", m1, u""), u"1\n0\n0\n\n0\n\n0\n");
  EXPECT_EQ(other.Attributes().GetAttributeText(u"Name", other.GetAreaPool().GetAt(0), u""), u"Core");
  EXPECT_EQ(other.Attributes().GetAttributeText(u"Name", other.AsAttributableEntity(), u""), u"Model");
  EXPECT_EQ(other.Attributes().GetAttribute(u"Count", m2)->Value().I4(), -42);
  // Equal pointers show that nodes 0 and 2 still share one value after loading, not two equal
  // copies.
  EXPECT_EQ(other.Attributes().GetAttribute(u"Count", m2), other.Attributes().GetAttribute(u"Count", other.GetNodePool().GetAt(0)));
  EXPECT_EQ(m2->id, n[2]->id);
  EXPECT_EQ(other.Attributes().FindEntity(m2->id), m2);
}

TEST_F(AttributesTest, PointerCarryingValuesAreNeverWrittenOrRead) {
  maNode* n = NewNode(0, 0);
  Run(1, [&] {
    CAttribute* v = store().GetOrCreateGroup(u"Array")->NewValue();
    v->AddEntity(n);
  });
  const Variant arrayValue = Variant::FromArray(kv::com::SafeArray::CreateVector(kv::com::VT_I4, 0, 2));
  store().GetAttribute(u"Array", n)->SetValue(&arrayValue);
  kv::base::MemFile file;
  store().GetOrCreateGroup(u"Array")->SaveValues(file);
  file.SeekToBegin();
  EXPECT_EQ(bin::ReadI32(file), 1);
  EXPECT_EQ(bin::ReadI16(file), 0);  // written as an empty value

  // A crafted block declaring a dispatch, a by-reference and an unknown value with plausible images.
  for (const std::uint16_t type : {std::uint16_t{9}, std::uint16_t{0x4003}, std::uint16_t{13}, std::uint16_t{0x2005}}) {
    kv::base::MemFile crafted;
    bin::WriteI32(crafted, 1);
    bin::WriteI16(crafted, static_cast<std::int16_t>(type));
    std::array<std::uint8_t, 24> image{};
    // The type is repeated at the head of the image, low byte first: 0x4003 gives 0x03, 0x40.
    image[0] = static_cast<std::uint8_t>(type & 0xFF);
    image[1] = static_cast<std::uint8_t>(type >> 8);
    // A VARIANT's data starts at byte 8, so an image taken as it stands would hold a non-null
    // pointer here.
    for (int i = 8; i < 16; ++i) image[static_cast<std::size_t>(i)] = 0x41;
    crafted.Write(image.data(), image.size());
    bin::WriteI32(crafted, 0);
    crafted.SeekToBegin();
    AttributeGroup* g = store().GetOrCreateGroup(u"Crafted");
    // Every pass gets the same group back, so earlier values go first and index 0 is the one just
    // loaded.
    g->DestroyAllValues();
    g->LoadValues(crafted);
    ASSERT_EQ(g->ValueCount(), 1);
    // The value itself is kept, as the count of 1 shows; only its content becomes empty.
    EXPECT_EQ(g->ValueAt(0)->Value().Type(), kv::com::VT_EMPTY) << type;
  }
}

TEST_F(AttributesTest, TruncatedBlocksRaiseEndOfFile) {
  maNode* n = NewNode(0, 0);
  Run(1, [&] { store().SetAttributeText(u"Name", n, u"abcdef"); });
  kv::base::MemFile file;
  store().Save(file);
  const auto bytes = file.Detach();
  // The last cut lacks a single byte, so even an almost complete block must not load quietly.
  for (std::size_t cut : {std::size_t{2}, std::size_t{9}, bytes.size() - 1}) {
    kv::base::MemFile shortFile;
    shortFile.Write(bytes.data(), cut);
    shortFile.SeekToBegin();
    CModelDocImpl other{model_test::MeshServices()};
    other.autoDelete = false;
    try {
      other.Attributes().Load(shortFile, 1);
      ADD_FAILURE() << "no exception at " << cut;
    } catch (const kv::base::FileException& e) {
      // Caught by hand because EXPECT_THROW checks only the type, not the cause.
      EXPECT_EQ(e.cause, kv::base::FileException::endOfFile);
    }
  }
  // The number table accepts a file that ends early.
  kv::base::MemFile empty;
  store().LoadIds(empty);
  // An absurd group count is refused before anything is read.
  kv::base::MemFile tiny;
  bin::WriteI32(tiny, 0);
  tiny.SeekToBegin();
  EXPECT_THROW(store().Load(tiny, 1000000), kv::base::FileException);
}

TEST_F(AttributesTest, NumberTableKeepsNumberOne) {
  maNode* n = NewNode(0, 0);
  store().RegisterEntity(n, 0);  // number 1
  doc->GetNodePool().Free(n);    // no pool index any more
  kv::base::MemFile file;
  store().SaveIds(file);
  file.SeekToBegin();
  // The table still reads 1, 2, 1 although the registered node has been freed.
  EXPECT_EQ(bin::ReadI32(file), 1);
  EXPECT_EQ(bin::ReadI32(file), 2);
  EXPECT_EQ(bin::ReadI32(file), 1);
}

}  // namespace
