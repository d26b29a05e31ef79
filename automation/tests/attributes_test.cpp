// Named attributes of a model and its shapes through automation: the collection of one name,
// the one object per value and its lifetime, the removals, and the shapes that carry a value.

#include <gtest/gtest.h>

#include "automation/errors/automation_errors.h"
#include "automation/objects/attributes.h"
#include "automation/objects/document_thunk.h"
#include "automation/shapes/shape_collections.h"
#include "automation/shapes/shape_objects.h"
#include "model/services/model_builder.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"

namespace {

using namespace Autoplex;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

// Starting from -1 keeps a count that was never written from passing for an empty collection.
std::int32_t CountOf(Attributes* values) {
  std::int32_t n = -1;
  EXPECT_EQ(values->get_Count(&n), S_OK);
  return n;
}

// Each test gets a model built in memory with one rectangle in it, and reaches it through its
// automation object as a client would.
class AttributesTest : public ::testing::Test {
protected:
  // The checks here are EXPECT and not ASSERT, because ASSERT returns from the function and cannot
  // be used in a constructor.
  AttributesTest() {
    builder.AddRectangle(0, 0, 1, 1, 0.25f);
    EXPECT_EQ(QueryThunkInterface(&builder.Document(), IModel::iid, reinterpret_cast<void**>(model.Put())), S_OK);
    EXPECT_EQ(model->get_Shapes(shapes.Put()), S_OK);
  }
  // Asks the model anew at each call. Two calls with the same name can give collections in
  // different states, which the Clear test relies on.
  ComPtr<Attributes> Named(const char* name) {
    ComPtr<Attributes> values;
    EXPECT_EQ(model->get_Attributes(BString::FromUtf8(name), values.Put()), S_OK);
    return values;
  }
  /// The first vertex of the model as its object.
  ComPtr<Shape> FirstVertex() {
    // Item hands out IDispatch, so the Shape interface takes a second query. Indexes start at 1.
    ComPtr<kv::com::IDispatch> item;
    EXPECT_EQ(shapes->get_Item(Variant::FromI4(1), item.Put()), S_OK);
    ComPtr<Shape> shape;
    item->QueryInterface(Shape::iid, reinterpret_cast<void**>(shape.Put()));
    return shape;
  }

  // Declared first so that it is destroyed last: the model and shapes references are released
  // while the document still exists.
  ModelSpace::ModelBuilder builder;
  ComPtr<IModel> model;
  ComPtr<Shapes> shapes;
};

// The collection does not keep a value alive by itself. With no shape or model carrying it, the
// count goes from 1 back to 0 when the client lets go.
TEST_F(AttributesTest, AValueNoObjectCarriesGoesWithItsLastReference) {
  ComPtr<Attributes> tags = Named("Tag");
  EXPECT_EQ(CountOf(tags.Get()), 0);
  ComPtr<Attribute> value;
  ASSERT_EQ(tags->Add(value.Put()), S_OK);
  EXPECT_EQ(CountOf(tags.Get()), 1);
  Variant read;
  EXPECT_EQ(value->get_Value(&read), S_OK);
  EXPECT_TRUE(read.IsEmpty());
  value.Reset();
  EXPECT_EQ(CountOf(tags.Get()), 0);

  ComPtr<Attribute> item;
  // The collection is empty again, so 1 is as much out of range as 0 and -1.
  for (std::int32_t index : {0, 1, -1}) {
    EXPECT_EQ(tags->get_Item(index, item.Put()), AutomationFailureCode(10001)) << index;
    EXPECT_EQ(kv::com::GetErrorInfo()->iid, Attributes::iid);
  }
}

// Once a vertex carries the value, the value and its object stay after the client's reference is
// gone, until the value is removed.
TEST_F(AttributesTest, AValueOnAShapeOutlivesTheClientsReferenceAndKeepsItsObject) {
  ComPtr<Attributes> tags = Named("Tag");
  ComPtr<Attribute> value;
  ASSERT_EQ(tags->Add(value.Put()), S_OK);
  ASSERT_EQ(value->put_Value(Variant::FromI4(7)), S_OK);
  ComPtr<Shape> vertex = FirstVertex();
  ASSERT_TRUE(vertex);
  ASSERT_EQ(vertex->put_Attribute(BString::FromUtf8("Tag"), value.Get()), S_OK);
  // Kept only to compare addresses. The client's reference goes on the next line, and from then on
  // the vertex alone carries the value.
  Attribute* const before = value.Get();
  value.Reset();
  ComPtr<Attribute> again;
  ASSERT_EQ(tags->get_Item(1, again.Put()), S_OK);
  EXPECT_EQ(again.Get(), before) << "one object per value";
  ComPtr<Attribute> carried;
  ASSERT_EQ(vertex->get_Attribute(BString::FromUtf8("Tag"), carried.Put()), S_OK);
  EXPECT_EQ(carried.Get(), before);
  Variant read;
  ASSERT_EQ(carried->get_Value(&read), S_OK);
  EXPECT_EQ(read.I4(), 7);
  // `carried` held an object until now, so this also shows that an unknown name clears the result.
  EXPECT_EQ(vertex->get_Attribute(BString::FromUtf8("Other"), carried.Put()), S_FALSE);
  EXPECT_FALSE(carried);
  EXPECT_EQ(vertex->get_Attribute(BString::FromUtf8(""), carried.Put()), S_FALSE);

  // The shapes that carry it.
  ComPtr<ShapeRange> tagged;
  ASSERT_EQ(shapes->Attributed(again.Get(), tagged.Put()), S_OK);
  std::int32_t n = 0;
  tagged->get_Count(&n);
  EXPECT_EQ(n, 1);

  // Removed through the collection of another name all the same: taken from the vertex, and
  // the object stands for nothing.
  ComPtr<Attributes> others = Named("Other");
  ASSERT_EQ(others->Remove(again.Get()), S_OK);
  // The value is gone from the collection of its own name too, though it was removed through
  // another.
  EXPECT_EQ(CountOf(tags.Get()), 0);
  EXPECT_EQ(vertex->get_Attribute(BString::FromUtf8("Tag"), carried.Put()), S_FALSE);
  EXPECT_EQ(again->get_Value(&read), S_FALSE);
  EXPECT_EQ(again->put_Value(Variant::FromI4(1)), S_FALSE);
  // A second removal finds nothing to remove and is no error.
  EXPECT_EQ(others->Remove(again.Get()), S_FALSE);
  // The range was made before the removal and now counts 0: it does not hold on to a shape that
  // lost the value.
  tagged->get_Count(&n);
  EXPECT_EQ(n, 0);
}

// Clear takes values in both situations: `a`, held by the client alone, and `b`, carried by the
// vertex alone after its Reset.
TEST_F(AttributesTest, ClearEmptiesTheNameAndTheCollectionForGood) {
  ComPtr<Attributes> tags = Named("Tag");
  ComPtr<Attribute> a, b;
  ASSERT_EQ(tags->Add(a.Put()), S_OK);
  ASSERT_EQ(tags->Add(b.Put()), S_OK);
  ComPtr<Shape> vertex = FirstVertex();
  ASSERT_EQ(vertex->put_Attribute(BString::FromUtf8("Tag"), b.Get()), S_OK);
  b.Reset();
  ASSERT_EQ(tags->Clear(), S_OK);
  EXPECT_EQ(CountOf(tags.Get()), 0);
  ComPtr<Attribute> carried;
  EXPECT_EQ(vertex->get_Attribute(BString::FromUtf8("Tag"), carried.Put()), S_FALSE);
  // Values added through another collection are not seen by the cleared one.
  ComPtr<Attributes> fresh = Named("Tag");
  ComPtr<Attribute> c;
  ASSERT_EQ(fresh->Add(c.Put()), S_OK);
  EXPECT_EQ(CountOf(fresh.Get()), 1);
  EXPECT_EQ(CountOf(tags.Get()), 0);
  // The cleared collection stays out of use: it adds nothing, and a second Clear answers S_FALSE,
  // while `fresh` works under the same name.
  EXPECT_EQ(tags->Add(c.Put()), S_FALSE);
  EXPECT_EQ(tags->Clear(), S_FALSE);
}

TEST_F(AttributesTest, TheModelCarriesAValueOfItsOwn) {
  ComPtr<Attributes> owners = Named("Owner");
  ComPtr<Attribute> value;
  ASSERT_EQ(owners->Add(value.Put()), S_OK);
  ASSERT_EQ(value->put_Value(Variant::FromUtf8("lab")), S_OK);
  // An empty name gives S_FALSE even with a good value, while a null value is an error even under
  // a good name.
  EXPECT_EQ(model->put_Attribute(BString::FromUtf8(""), value.Get()), S_FALSE);
  EXPECT_EQ(model->put_Attribute(BString::FromUtf8("Owner"), nullptr), kv::com::E_POINTER);
  ASSERT_EQ(model->put_Attribute(BString::FromUtf8("Owner"), value.Get()), S_OK);
  value.Reset();
  ComPtr<Attribute> read;
  ASSERT_EQ(model->get_Attribute(BString::FromUtf8("Owner"), read.Put()), S_OK);
  Variant text;
  ASSERT_EQ(read->get_Value(&text), S_OK);
  EXPECT_EQ(text.String().ToUtf8(), "lab");
  EXPECT_EQ(model->get_Attribute(BString::FromUtf8("None"), read.Put()), S_FALSE);

  // The walk hands out the value's one object.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(owners->get__NewEnum(unknown.Put()), S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put()));
  Variant items[2];
  std::uint32_t fetched = 0;
  // Two asked for and one there: S_FALSE with one fetched.
  EXPECT_EQ(walk->Next(2, items, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  // Read again because the request for "None" above left `read` without the value.
  ASSERT_EQ(model->get_Attribute(BString::FromUtf8("Owner"), read.Put()), S_OK);
  EXPECT_EQ(items[0].Dispatch(), static_cast<kv::com::IDispatch*>(read.Get()));
  // The walk stands at its end after the fetch, so there is nothing left to skip.
  EXPECT_EQ(walk->Skip(1), S_FALSE);
  ComPtr<kv::com::IEnumVARIANT> copy;
  EXPECT_EQ(walk->Clone(copy.Put()), kv::com::E_NOTIMPL);
}

}  // namespace
