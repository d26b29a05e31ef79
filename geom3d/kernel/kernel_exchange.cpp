// STEP files and the kernel's serialised form (the blob of the 3D model archive).
//
// Blob layout, little-endian:
//   "KVKB", u32 version (1)
//   u32 root item count, then each item (below)
//   u32 extra vertex count, then each: 3 f64 point, object record
// item: u32 type, u32 simple name, attributes, then by type
//   solid:    u64 shape length, shape bytes (the kernel's binary form), u64 FNV-1a of them,
//             u32 face count, u32 edge count, u32 vertex count, then an object record per
//             face, edge and vertex in the shell's order
//   instance: 12 f64 placement, u8 has item, item
//   assembly: u32 count, items
// object record: string name, attributes
// attributes: u32 count, each: i32 type, i32 subtype, string prompt, u8 changeable, i32 value
// string: u32 length, bytes

#include "geom3d/kernel/kernel.h"
#include "geom3d/kernel/occt_shapes.h"

#include <BinTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace kv::kernel {

namespace {

// ---- STEP ----

/// The STEP translators report to the kernel's messenger, which prints to standard output; the
/// program reports failures itself.
void quietTranslators() {
  // The static's initialiser runs once per process, at the first STEP operation. Removing the
  // printers also matters to the STEP program, whose answer goes to standard output: translator
  // messages there would mix with its bytes.
  static const bool quiet = [] {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    return true;
  }();
  (void)quiet;
}

// Turns a kernel shape into items. No Instance is made: the iterator applies a compound's location
// to its children, so placements stay inside the solids' shapes. Loose faces, edges, open shells
// and anything deeper than 64 levels give null, and the compound above leaves them out.
std::shared_ptr<Item> itemOf(const TopoDS_Shape& shape, int depth) {
  if (shape.IsNull() || depth > 64) return nullptr;
  switch (shape.ShapeType()) {
    case TopAbs_SOLID:
      return makeSolidOf(shape);
    case TopAbs_SHELL: {
      // Only a closed shell bounds a solid.
      if (!BRep_Tool::IsClosed(shape)) return nullptr;
      BRep_Builder builder;
      TopoDS_Solid solid;
      builder.MakeSolid(solid);
      builder.Add(solid, shape);
      return makeSolidOf(solid);
    }
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID: {
      auto assembly = std::make_shared<Assembly>();
      for (TopoDS_Iterator it(shape); it.More(); it.Next())
        if (auto child = itemOf(it.Value(), depth + 1)) assembly->items.push_back(std::move(child));
      return assembly;
    }
    default:
      return nullptr;
  }
}

// The reverse of itemOf, for writing. A null shape means that there is nothing to write at this
// point; an assembly gives a compound even when it has no usable children.
TopoDS_Shape shapeOfItem(const Item* item, int depth) {
  if (!item || depth > 64) return TopoDS_Shape();
  switch (item->type()) {
    case kSolidType:
      return shapeOf(*static_cast<const Solid*>(item));
    case kInstanceType: {
      const auto* inst = static_cast<const Instance*>(item);
      TopoDS_Shape inner = shapeOfItem(inst->item.get(), depth + 1);
      if (inner.IsNull() || inst->placement.isIdentity()) return inner;
      const double* m = inst->placement.m;
      gp_Trsf t;
      // Matrix3D stores its three rows of four in the same order as SetValues takes them, so the
      // elements pass straight through. Moved() changes only the location and leaves the inner
      // item's shape as it is.
      t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
      return inner.Moved(TopLoc_Location(t));
    }
    case kAssemblyType: {
      BRep_Builder builder;
      TopoDS_Compound c;
      builder.MakeCompound(c);
      for (const auto& child : static_cast<const Assembly*>(item)->items) {
        TopoDS_Shape s = shapeOfItem(child.get(), depth + 1);
        if (!s.IsNull()) builder.Add(c, s);
      }
      return c;
    }
    default:
      return TopoDS_Shape();
  }
}

}  // namespace

namespace {

/// The kernel's STEP reader on a file or a stream (`read` loads the reader), in this process.
template <class Read>
StepReadResult readStepWith(Read read) {
  // The result starts with code 1, and only the last step of a full read sets it to 0. Each early
  // return therefore already reports failure and needs to add only its message.
  StepReadResult result;
  try {
    quietTranslators();
    // This is a process-wide kernel setting. It must be in force before the file is read, so that
    // lengths in other units arrive as the millimetres that the kernel model uses.
    Interface_Static::SetCVal("xstep.cascade.unit", "MM");
    STEPControl_Reader reader;
    if (read(reader) != IFSelect_RetDone) {
      result.message = "the file is not a readable STEP file";
      return result;
    }
    const int roots = reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    if (roots <= 0 || shape.IsNull()) {
      result.message = "the STEP file holds no shape";
      return result;
    }
    result.content = itemOf(shape, 0);
    if (!result.content) {
      result.message = "the STEP file holds no solid";
      return result;
    }
    // A compound without usable solids still gives an Assembly, so an empty one at the top is
    // turned into the same refusal as a null item.
    if (auto* a = dynamic_cast<Assembly*>(result.content.get()); a && a->items.empty()) {
      result.content = nullptr;
      result.message = "the STEP file holds no solid";
      return result;
    }
    result.code = 0;
  } catch (const Standard_Failure& e) {
    result.content = nullptr;
    // GetMessageString() can be null, and building a std::string from null is undefined, hence the
    // fallback to an empty text.
    result.message = std::string("the STEP reader failed: ") + (e.GetMessageString() ? e.GetMessageString() : "");
  } catch (const std::exception& e) {
    result.content = nullptr;
    result.message = std::string("the STEP reader failed: ") + e.what();
  }
  return result;
}

}  // namespace

StepReadResult readStepHere(const std::string& path) {
  // The error code overload keeps a failed file query from throwing; such a failure counts as "not
  // a regular file". The check stands outside the try block of readStepWith.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    StepReadResult result;
    result.message = "the file does not exist or is not a regular file";
    return result;
  }
  return readStepWith([&](STEPControl_Reader& reader) { return reader.ReadFile(path.c_str()); });
}

StepReadResult readStepText(const std::string& text) {
  return readStepWith([&](STEPControl_Reader& reader) {
    // The stream lives only while the reader parses it. The transfer to shapes happens after this
    // lambda returns and works from what the reader has loaded. The name passed beside it is only
    // a label; no file of that name is opened.
    std::istringstream in(text);
    return reader.ReadStream("input.step", in);
  });
}

bool writeStep(const std::string& path, const Item* content, std::string& message) {
  try {
    quietTranslators();
    // Both settings are process-wide and are made before the writer exists. The second turns on
    // assembly mode, so that compounds are written as STEP assemblies instead of being flattened.
    Interface_Static::SetCVal("write.step.unit", "MM");
    Interface_Static::SetIVal("write.step.assembly", 1);
    STEPControl_Writer writer;
    TopoDS_Shape shape = shapeOfItem(content, 0);
    // Null content, or content without a shape, is written as an empty compound, so saving an
    // empty model still produces a file.
    if (shape.IsNull()) {
      BRep_Builder builder;
      TopoDS_Compound c;
      builder.MakeCompound(c);
      shape = c;
    }
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) {
      message = "the kernel cannot express the model in STEP";
      return false;
    }
    if (writer.Write(path.c_str()) != IFSelect_RetDone) {
      message = "the STEP file cannot be written";
      return false;
    }
    return true;
  } catch (const Standard_Failure& e) {
    message = std::string("the STEP writer failed: ") + (e.GetMessageString() ? e.GetMessageString() : "");
    return false;
  }
}

// ---- blob ----

namespace {

constexpr std::uint32_t kBlobVersion = 1;
// The deepest item level in a blob. writeItem stops at the same level at which readItem still
// accepts an item, so the two must change together: a writer that went deeper would make blobs
// that the reader refuses.
constexpr int kMaxDepth = 32;

// The constants and the order, xor before multiply, belong to the blob format: after a change,
// solids stored earlier fail their check. The loop variable is unsigned because a signed char
// would extend its sign into the upper bits and give another sum for bytes above 127.
std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Appends values without padding or type marks, so a reader has to ask for the same types in the
// same order. Each method here has its counterpart in Reader, and the pairs must be changed
// together.
class Writer {
public:
  std::vector<std::uint8_t> out;
  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  template <class T>
  void num(T v) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // the program runs on little-endian machines only
    raw(b, sizeof(T));
  }
  void str(const std::string& s) {
    num<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
    raw(s.data(), s.size());
  }
  void attributes(const Object& o) {
    num<std::uint32_t>(static_cast<std::uint32_t>(o.allAttributes().size()));
    for (const auto& a : o.allAttributes()) {
      num<std::int32_t>(a.type);
      num<std::int32_t>(a.subtype);
      str(a.prompt);
      num<std::uint8_t>(a.changeable ? 1 : 0);
      num<std::int32_t>(a.value);
    }
  }
  void record(const Object& o) {
    str(o.name());
    attributes(o);
  }
};

// Reads what Writer wrote, over bytes that it does not own and that must outlive it. The first
// failure sticks: later reads consume nothing and return zero or empty values. Callers can thus
// read several fields in a row and test failed() once, before they use them.
class Reader {
public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool failed() const { return !error.empty(); }
  std::size_t remaining() const { return n_ - at_; }
  std::string error;

  void fail(const std::string& what) {
    // Only the first error is kept, since later ones would merely follow from it.
    if (error.empty()) error = what + " at byte " + std::to_string(at_);
  }
  bool raw(void* dst, std::size_t n) {
    if (failed()) return false;
    // Comparing with the remaining bytes, rather than adding n to the position, cannot overflow.
    // It also keeps at_ from passing n_, on which remaining() relies.
    if (n > remaining()) {
      fail("the blob ends early");
      return false;
    }
    std::memcpy(dst, p_ + at_, n);
    at_ += n;
    return true;
  }
  template <class T>
  T num() {
    // The value starts at zero because raw() leaves it untouched on failure.
    T v{};
    raw(&v, sizeof(T));
    return v;
  }
  /// A count of records of at least minBytes each, bounded by the bytes that remain.
  std::uint32_t count(std::size_t minBytes) {
    const auto c = num<std::uint32_t>();
    // The product is taken in 64 bits so that a huge count cannot wrap. With 100 bytes left and 17
    // per record, a count of 5 needs 85 and passes, while 6 needs 102 and is refused before any
    // loop runs.
    if (!failed() && static_cast<std::uint64_t>(c) * minBytes > remaining()) {
      fail("a count exceeds the blob");
      return 0;
    }
    return failed() ? 0 : c;
  }
  std::string str() {
    const auto len = num<std::uint32_t>();
    if (failed()) return {};
    // The length is checked before the string is made, so a damaged length cannot cause a huge
    // allocation.
    if (len > remaining()) {
      fail("a text exceeds the blob");
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p_ + at_), len);
    at_ += len;
    return s;
  }
  void attributes(Object& o) {
    // The smallest attribute takes 17 bytes: type 4, subtype 4, the length of an empty prompt 4,
    // the changeable mark 1 and the value 4.
    const auto n = count(17);
    for (std::uint32_t i = 0; i < n && !failed(); ++i) {
      IntAttribute a;
      a.type = num<std::int32_t>();
      a.subtype = num<std::int32_t>();
      a.prompt = str();
      a.changeable = num<std::uint8_t>() != 0;
      a.value = num<std::int32_t>();
      if (!failed()) o.addAttribute(std::move(a));
    }
  }
  void record(Object& o) {
    o.setName(str());
    attributes(o);
  }

private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

// Writes the common head, then the part for the type; nested items follow in place by recursion.
// readItem must mirror every field here. At depth 32 an instance is written as holding no item and
// an assembly as empty.
void writeItem(Writer& w, const Item& item, int depth) {
  w.num<std::uint32_t>(static_cast<std::uint32_t>(item.type()));
  w.num<std::uint32_t>(item.simpleName);
  w.attributes(item);
  switch (item.type()) {
    case kSolidType: {
      const auto& solid = static_cast<const Solid&>(item);
      std::ostringstream os(std::ios::binary);
      // The two false flags leave triangulation and normals out of the bytes, so the blob carries
      // the exact shape only.
      BinTools::Write(shapeOf(solid), os, Standard_False, Standard_False, BinTools_FormatVersion_CURRENT);
      const std::string bytes = os.str();
      // The length goes first so that readItem can cut out the shape bytes and check their sum
      // without asking the kernel where they end.
      w.num<std::uint64_t>(bytes.size());
      w.raw(bytes.data(), bytes.size());
      w.num<std::uint64_t>(fnv1a(bytes));
      const Shell& shell = solid.shell();
      w.num<std::uint32_t>(static_cast<std::uint32_t>(shell.faces.size()));
      w.num<std::uint32_t>(static_cast<std::uint32_t>(shell.edges.size()));
      w.num<std::uint32_t>(static_cast<std::uint32_t>(shell.vertices.size()));
      // Records carry no identity: the n-th one belongs to the n-th face, edge or vertex of the
      // shell's lists. A change to the order in which those lists are built would attach stored
      // names to the wrong objects.
      for (const Face* f : shell.faces) w.record(*f);
      for (const Edge* e : shell.edges) w.record(*e);
      for (const Vertex* v : shell.vertices) w.record(*v);
      break;
    }
    case kInstanceType: {
      const auto& inst = static_cast<const Instance&>(item);
      for (double v : inst.placement.m) w.num<double>(v);
      w.num<std::uint8_t>(inst.item && depth < kMaxDepth ? 1 : 0);
      if (inst.item && depth < kMaxDepth) writeItem(w, *inst.item, depth + 1);
      break;
    }
    case kAssemblyType: {
      const auto& a = static_cast<const Assembly&>(item);
      const std::uint32_t n = depth < kMaxDepth ? static_cast<std::uint32_t>(a.items.size()) : 0;
      w.num<std::uint32_t>(n);
      for (std::uint32_t i = 0; i < n; ++i) writeItem(w, *a.items[i], depth + 1);
      break;
    }
    default:
      break;
  }
}

// Returns null exactly when the reader has failed, so callers that skip a null item lose nothing
// from a good blob. The depth limit bounds the recursion on damaged input.
std::shared_ptr<Item> readItem(Reader& r, int depth) {
  if (depth > kMaxDepth) {
    r.fail("items are nested too deeply");
    return nullptr;
  }
  const auto type = r.num<std::uint32_t>();
  const auto simpleName = r.num<std::uint32_t>();
  if (r.failed()) return nullptr;
  std::shared_ptr<Item> item;
  if (type == kSolidType) {
    auto solid = std::make_shared<Solid>();
    r.attributes(*solid);
    const auto len = r.num<std::uint64_t>();
    if (r.failed()) return nullptr;
    // Checked before the buffer is allocated. It also makes the cast to size_t below lossless, as
    // the length is then no larger than the bytes in memory.
    if (len > r.remaining()) {
      r.fail("the shape exceeds the blob");
      return nullptr;
    }
    std::string bytes(static_cast<std::size_t>(len), '\0');
    r.raw(bytes.data(), bytes.size());
    const auto sum = r.num<std::uint64_t>();
    if (r.failed()) return nullptr;
    // The sum is compared before the kernel parses the bytes, so accidental damage is reported
    // here and does not reach the kernel's reader.
    if (sum != fnv1a(bytes)) {
      r.fail("the shape's check sum does not match");
      return nullptr;
    }
    TopoDS_Shape shape;
    try {
      std::istringstream is(bytes, std::ios::binary);
      BinTools::Read(shape, is);
    } catch (const Standard_Failure&) {
      // Both handlers leave a null shape, so a throw and a wrong shape type end in the same
      // refusal below.
      shape.Nullify();
    } catch (const std::exception&) {
      shape.Nullify();
    }
    if (shape.IsNull() || shape.ShapeType() != TopAbs_SOLID) {
      r.fail("the kernel cannot read the shape");
      return nullptr;
    }
    solid->impl->shape = shape;
    // The faces, edges and vertices exist only after this call, and a rebuild discards their names
    // and attributes. It therefore has to come before the records are read.
    solid->rebuild();
    const auto nf = r.num<std::uint32_t>(), ne = r.num<std::uint32_t>(), nv = r.num<std::uint32_t>();
    const Shell& shell = solid->shell();
    // Records are matched by position alone, so differing counts mean that they cannot be
    // assigned. If a count itself could not be read, the test is skipped and the check at the end
    // of the function returns null.
    if (!r.failed() && (nf != shell.faces.size() || ne != shell.edges.size() || nv != shell.vertices.size())) {
      r.fail("the shape's topology does not match its records");
      return nullptr;
    }
    for (Face* f : shell.faces) r.record(*f);
    for (Edge* e : shell.edges) r.record(*e);
    for (Vertex* v : shell.vertices) r.record(*v);
    item = solid;
  } else if (type == kInstanceType) {
    auto inst = std::make_shared<Instance>();
    r.attributes(*inst);
    for (double& v : inst->placement.m) v = r.num<double>();
    if (r.num<std::uint8_t>() != 0) inst->item = readItem(r, depth + 1);
    item = inst;
  } else if (type == kAssemblyType) {
    auto a = std::make_shared<Assembly>();
    r.attributes(*a);
    // Any item takes at least 12 bytes: type, simple name and attribute count, 4 each.
    const auto n = r.count(12);
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i)
      if (auto child = readItem(r, depth + 1)) a->items.push_back(std::move(child));
    item = a;
  } else {
    r.fail("unknown item type " + std::to_string(type));
    return nullptr;
  }
  if (r.failed()) return nullptr;
  // Set last, once for all types; until then the item carries the default name.
  item->simpleName = simpleName;
  return item;
}

}  // namespace

std::string Face::nativeShapeBytes() const {
  if (!impl) return {};
  try {
    std::ostringstream os(std::ios::binary);
    // Triangulation is left out here as in the blob. Unlike a solid in the blob, these bytes carry
    // no length or check sum.
    BinTools::Write(impl->face, os, Standard_False, Standard_False, BinTools_FormatVersion_CURRENT);
    return os.str();
  } catch (const Standard_Failure&) {
    return {};
  }
}

// Only the items and the extra vertices are stored; a name or attributes set on the Model object
// itself are not. The pointers in extra must not be null.
std::vector<std::uint8_t> writeBlob(const Model& model, const std::vector<const Vertex*>& extra) {
  Writer w;
  w.raw("KVKB", 4);
  w.num<std::uint32_t>(kBlobVersion);
  w.num<std::uint32_t>(static_cast<std::uint32_t>(model.itemsCount()));
  for (const auto& item : model.items()) writeItem(w, *item, 0);
  w.num<std::uint32_t>(static_cast<std::uint32_t>(extra.size()));
  for (const Vertex* v : extra) {
    const Point p = v->point();
    w.num<double>(p.x);
    w.num<double>(p.y);
    w.num<double>(p.z);
    w.record(*v);
  }
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // blob would be copied.
  return std::move(w.out);
}

bool readBlob(const std::uint8_t* data, std::size_t size, Model& model,
              std::vector<std::unique_ptr<Vertex>>& extra, std::string& message) {
  // The targets are emptied first and filled only after the last check. Everything in between goes
  // into locals, so a failure halfway leaves both empty rather than partly filled.
  model.deleteItems();
  extra.clear();
  Reader r(data, size);
  char magic[4] = {};
  r.raw(magic, 4);
  if (!r.failed() && std::memcmp(magic, "KVKB", 4) != 0) r.fail("not a kernel blob");
  const auto version = r.num<std::uint32_t>();
  if (!r.failed() && version != kBlobVersion) r.fail("kernel blob version " + std::to_string(version) + " is unknown");
  Model read;
  const auto n = r.count(12);
  for (std::uint32_t i = 0; i < n && !r.failed(); ++i)
    if (auto item = readItem(r, 0)) read.addItem(item, item->simpleName);
  std::vector<std::unique_ptr<Vertex>> vertices;
  // An extra vertex takes at least 32 bytes: three coordinates of 8, then 4 each for an empty name
  // and an attribute count of zero. After an earlier failure count() gives 0 and the loop is
  // skipped.
  const auto nv = r.count(32);
  for (std::uint32_t i = 0; i < nv && !r.failed(); ++i) {
    Point p;
    p.x = r.num<double>();
    p.y = r.num<double>();
    p.z = r.num<double>();
    auto v = std::make_unique<Vertex>(p);
    r.record(*v);
    vertices.push_back(std::move(v));
  }
  // The blob must end exactly here, so a caller has to pass its exact size and not a larger
  // buffer.
  if (!r.failed() && r.remaining() != 0) r.fail("bytes follow the blob");
  if (r.failed()) {
    message = r.error;
    return false;
  }
  for (const auto& item : read.items()) model.addItem(item, item->simpleName);
  extra = std::move(vertices);
  return true;
}

// ---- the STEP program's answer ----
//
// "KVSA", i32 code, u32 message length, message, u8 has content, then the content as the one
// item of a blob (the rest of the bytes).

std::string stepAnswerOf(const StepReadResult& result) {
  Writer w;
  w.raw("KVSA", 4);
  w.num<std::int32_t>(result.code);
  w.str(result.message);
  w.num<std::uint8_t>(result.content ? 1 : 0);
  if (result.content) {
    Model model;
    // addItem overwrites the simple name, so the item's own is passed back in to keep it
    // unchanged.
    model.addItem(result.content, result.content->simpleName);
    const std::vector<std::uint8_t> blob = writeBlob(model, {});
    // The blob has no length of its own in the answer; it runs to the end, which is why nothing
    // may be appended after it.
    w.raw(blob.data(), blob.size());
  }
  return std::string(w.out.begin(), w.out.end());
}

bool readStepAnswer(const std::string& answer, StepReadResult& result, std::string& why) {
  // Reset first, so that after a false return the result holds code 1 and no content, whatever the
  // caller passed in.
  result = StepReadResult{};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.data());
  Reader r(bytes, answer.size());
  char magic[4] = {};
  r.raw(magic, 4);
  if (!r.failed() && std::memcmp(magic, "KVSA", 4) != 0) r.fail("not an answer");
  const auto code = r.num<std::int32_t>();
  std::string message = r.str();
  const auto has = r.num<std::uint8_t>();
  if (!r.failed() && has > 1) r.fail("a bad content mark");
  if (r.failed()) {
    why = r.error;
    return false;
  }
  if (has == 1) {
    Model model;
    std::vector<std::unique_ptr<Vertex>> extra;
    // The content starts where the header ended. With the message "abc" the header takes 4 + 4 + 4
    // + 3 + 1 = 16 bytes, so the blob begins at byte 16.
    const std::size_t at = answer.size() - r.remaining();
    if (!readBlob(bytes + at, r.remaining(), model, extra, why)) return false;
    // stepAnswerOf writes exactly one item and no extra vertices, so any other blob is refused
    // even though it reads well.
    if (model.itemsCount() != 1 || !extra.empty()) {
      why = "the answer holds " + std::to_string(model.itemsCount()) + " items";
      return false;
    }
    // The shared pointer keeps the item alive after the local model goes.
    result.content = model.item(0);
  } else if (r.remaining() != 0) {
    why = "bytes follow the answer";
    return false;
  }
  result.code = code;
  result.message = std::move(message);
  return true;
}

}  // namespace kv::kernel
