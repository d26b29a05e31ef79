// kv-fuzz-seeds <folder> [<source folder>]: writes the seed inputs of every fuzz target into
// <folder>/<target>/, each made by the program's own writers (the demo's coaxial model, small
// models, copy sets, data files, problem files, settings texts, formulas, archives, variant
// images); the interface files of the source tree seed the interface compiler.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "examples/generator/examples.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "fuzz/cases/linked_cases.h"
#include "fuzz/cases/model_cases.h"
#include "fuzz/cases/record_cases.h"
#include "fuzz/cases/solved_cases.h"
#include "fuzz/fuzz_support.h"
#include "variation/study/sample_studies.h"
#include "geom3d/archive/archive.h"
#include "model/attributes/level_table.h"
#include "model/document/model_doc.h"
#include "model/edit/copy_set_stream.h"
#include "model/exchange/dxf_export.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/file/model_file.h"
#include "model/document/edit_operations.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "platform/base/settings/hive.h"
#include "shell/help/help_compiler.h"
#include "shell/open_request.h"
#include "platform/com/remote/runtime_folder.h"
#include "platform/com/values/variant.h"
#include "platform/com/values/variant_image.h"
#include "post/generaldoc/general_document.h"
#include "post/values/picture_settings.h"
#include "post/acvaluesview/ac_picture_settings.h"
#include "fuzz/cases/ac_cases.h"
#include "problem/file/problem_file.h"
#include "common/problem_kind.h"

namespace fs = std::filesystem;

namespace kv::fuzz {
// The bar-state seeds come from the GUI half (fuzz/gui/bar_frame.h), declared here so that this
// engine file includes no GUI header.
void WriteBarStateSeeds(const std::function<void(const std::string& name, const std::uint8_t* data, std::size_t size)>& put);
}  // namespace kv::fuzz

namespace {

using namespace ModelSpace;

// Root of the seed tree. main sets it before the first seed function runs, and Put builds each
// path from it.
fs::path out;
// Counts seeds that could not be written or failed their check. Counting instead of stopping lets
// the other targets still get their seeds; main turns a count above zero into exit code 1.
int failures = 0;

// The other two overloads end here. The target folder is made on demand, and a second Put with the
// same target and name replaces the first file, so names must differ within a target. If the file
// cannot be opened, the write does nothing and the check after it reports that too; a folder that
// cannot be made throws and ends the run in main's catch.
void Put(const std::string& target, const std::string& name, const void* data, std::size_t size) {
  fs::create_directories(out / target);
  std::ofstream file(out / target / name, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!file) {
    std::fprintf(stderr, "kv-fuzz-seeds: cannot write %s/%s\n", target.c_str(), name.c_str());
    ++failures;
  }
}
// The length comes from the string, not from a terminator, so texts with zero bytes inside are
// written whole and no zero is added at the end.
void Put(const std::string& target, const std::string& name, const std::string& text) {
  Put(target, name, text.data(), text.size());
}
void Put(const std::string& target, const std::string& name, const kv::base::MemFile& file) {
  Put(target, name, file.Data().data(), file.Data().size());
}

// ---- models -------------------------------------------------------------------------------

std::unique_ptr<CModelDocImpl> NewModel() {
  auto doc = std::make_unique<CModelDocImpl>();
  doc->autoDelete = false;
  doc->Attributes().RegisterEntity(doc->AsAttributableEntity(), 0);
  // This has to be the first area allocated: ModelSeeds fetches it again with GetAt(0) as the
  // outer area.
  maArea* outside = doc->GetAreaPool().Alloc();
  outside->label = -1;
  return doc;
}

/// A square with an arc side, labels on an area, an edge and a node, and height levels.
std::unique_ptr<CModelDocImpl> LabelledSquare() {
  auto doc = NewModel();
  const SelectionContext& context = AutomationContext();
  // Opens one edit that EndOperation closes. The nodes, edges, spacing and labels all go in
  // between; the numbering and the level text follow once the edit is closed.
  doc->DoOperation(std::make_unique<AddEdgeOperation>(), context);
  ModelInsertion insertion(*doc);
  const double tolerance = doc->StoredTolerance();
  const V2D<float> corners[] = {{0, 0}, {0.1f, 0}, {0.1f, 0.1f}, {0, 0.1f}};
  maNode* nodes[4];
  for (int i = 0; i < 4; ++i) nodes[i] = insertion.FindOrAddNode(corners[i], tolerance, context);
  // The modulo closes the outline: edge 3 runs from node 3 back to node 0. Edge 1, the right side
  // from (0.1, 0) to (0.1, 0.1), gets an arc of 60 degrees and the others an angle of zero, which
  // is a straight side.
  for (int i = 0; i < 4; ++i)
    insertion.InsertEdge(nodes[i], nodes[(i + 1) % 4], i == 1 ? std::numbers::pi / 3 : 0.0, tolerance);
  nodes[0]->SetSpacing(0.01f);
  // The spacing value and the own-spacing flag are set as a pair; CopySetSeeds pairs them the same
  // way for its first node.
  nodes[0]->SetFlags(nodes[0]->flags | kNodeOwnSpacing);
  nodes[2]->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "pin")));
  // Two sides meet at node 0, edge 0 and edge 3, and the label goes to whichever its first tip
  // belongs to. Both are straight, so the arc side stays without a label.
  nodes[0]->FirstTip()->edge->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "wire")));
  // Walks the whole pool, which also holds the area NewModel allocated; IsAnnouncedArea picks the
  // ones that get the label.
  CMaAreaPool::Cursor cursor;
  for (maArea* a = cursor.First(doc->GetAreaPool()); a; a = cursor.Next())
    if (IsAnnouncedArea(a)) a->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "iron")));
  doc->EndOperation();
  NumberUnnumberedEntities(*doc);
  doc->WriteLevelText(nodes[2], u"0;0.5");
  return doc;
}

void ModelSeeds(const fs::path& scratch) {
  {
    // Empty means no nodes or edges: the area made by NewModel is still written.
    auto doc = NewModel();
    kv::base::MemFile file;
    ModelOwnFormatWriter(*doc, file, 1).Write();
    Put("model_file", "empty.mod", file);
  }
  {
    auto doc = LabelledSquare();
    kv::base::MemFile file;
    ModelOwnFormatWriter(*doc, file, 2).Write();
    Put("model_file", "labelled-square.mod", file);
  }
  {
    // An isolated node inside the outer area: a point area.
    auto doc = NewModel();
    // NewModel allocated this area first, so it sits at index 0.
    maArea* outer = doc->GetAreaPool().GetAt(0);
    // The node and its area are linked by hand, with no edit operation, so each link has to be set
    // in both directions: the area's start is the node and the node's first is the area, while the
    // area names its container and the container takes it into its list.
    maNode* lone = doc->GetNodePool().Alloc();
    lone->x = 3;
    lone->label = -1;
    maArea* point = doc->GetAreaPool().Alloc();
    point->label = -1;
    point->flags |= kAreaPoint | kAreaNoInterior;
    point->start = lone;
    point->container = outer;
    outer->InsertBefore(point);
    // No edge ends at this node, so its first link holds the point area, and the isolated flag
    // goes with that.
    lone->first = point;
    lone->flags |= kNodeIsolated;
    NumberUnnumberedEntities(*doc);
    kv::base::MemFile file;
    ModelOwnFormatWriter(*doc, file, 3).Write();
    Put("model_file", "point-area.mod", file);
  }
  // The coaxial-capacitor example: arcs, labels, spacings and a full mesh.
  std::vector<kv::examples::WrittenExample> written;
  // An empty error string means success, so the second test catches a run that reports no error
  // yet lists no example. Past this condition written.front() is known to exist.
  if (std::string error = kv::examples::WriteExamples(scratch / "examples", &written, "coaxial_capacitor");
      !error.empty() || written.empty()) {
    std::fprintf(stderr, "kv-fuzz-seeds: coaxial model: %s\n", error.empty() ? "not written" : error.c_str());
    ++failures;
  } else {
    // The example is written under the scratch folder, which main deletes at the end, so its bytes
    // are copied out as the seed.
    std::ifstream in(written.front().model, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Put("model_file", "coaxial.mod", bytes.str());
  }
}

// ---- copy sets ----------------------------------------------------------------------------

void LevelTableSeeds() {
  // The entries go in out of order (0, then 0.125, then -2.5e-7), and just the 0.125 one carries a
  // spacing and texts. Its layer text has a character outside ASCII, stored as two UTF-8 bytes, so
  // the formatted UTF-16 text has one too.
  ModelSpace::LevelTable table;
  table.insert(NewLevelEntry(0));
  ModelSpace::LevelEntry top = NewLevelEntry(0.125);
  top.spacing = 0.01;
  top.levelText = "top plate";
  top.layerText = "air gap \xc3\xa9";
  table.insert(top);
  table.insert(NewLevelEntry(-2.5e-7));
  const std::u16string texts[] = {FormatLevelTable(table), FormatLevelTable(ModelSpace::MakeTwoLevelTable(0, 0.5))};
  int i = 0;
  // The text is written as raw 16-bit units in the machine's byte order with no mark in front, so
  // the byte size is twice the number of units.
  for (const std::u16string& t : texts)
    Put("level_table", "levels-" + std::to_string(i++) + ".txt", t.data(), t.size() * sizeof(char16_t));
}

void CopySetSeeds() {
  {
    kv::base::MemFile file;
    WriteCopySet(file, CopySetData{});
    Put("copy_set", "empty.copyset", file);
  }
  // Four nodes and four edges of a square, one an arc, with labels and level texts.
  CopySetData set;
  // The highest id in the set: the nodes take 2 to 5 and the edges 6 to 9. Adding nodes or edges
  // means raising it.
  set.maxId = 9;
  const float xy[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    CopySetNode n;
    n.id = 2 + i;
    n.x = xy[i][0];
    n.y = xy[i][1];
    n.spacing = i == 0 ? 0.25f : 0.0f;
    n.flags = i == 0 ? kNodeOwnSpacing : 0;
    // Tips are counted two to an edge: 2e + 1 is the tip of edge e at its first node and 2e the
    // one at its second. Node i is the first node of edge i, so node 2 gets tip 5, which belongs
    // to edge 2.
    n.tipIndex = 2 * i + 1;
    if (i == 2) {
      n.label = "pin";
      n.heights = u"0;0.5";
    }
    set.nodes.push_back(n);
  }
  for (int i = 0; i < 4; ++i) {
    CopySetEdge e;
    e.id = 6 + i;
    e.flags = kCopySetFirstNodeMark | kCopySetSecondNodeMark;
    // Edges refer to nodes by position in the node list, not by id: edge 3 joins positions 3 and
    // 0, whose ids are 5 and 2.
    e.firstNodeIndex = i;
    e.secondNodeIndex = (i + 1) % 4;
    if (i == 1) {
      // The radius is the square root of 0.5, the distance from the centre (0.5, 0.5) to both ends
      // of this side, (1, 0) and (1, 1). The three values must agree, or the ends would not lie on
      // the circle. Here they make a quarter circle.
      e.radius = 0.7071068f;
      e.cx = 0.5f;
      e.cy = 0.5f;
    }
    e.edgeLabel = i == 0 ? "wire" : "";
    e.area0Label = "iron";
    e.edgeHeights = i == 0 ? u"0;1" : u"";
    set.edges.push_back(e);
  }
  kv::base::MemFile file;
  WriteCopySet(file, set);
  Put("copy_set", "square.copyset", file);
  // One loose edge (its own two nodes), as dragging a single edge gives.
  CopySetData edge;
  edge.maxId = 3;
  edge.nodes = {set.nodes[0], set.nodes[1]};
  // The tip indices have to be set again because the set now holds a single edge with tips 0 and
  // 1. Node 1 still carried tip 3, which belonged to edge 1 of the square.
  edge.nodes[0].tipIndex = 1;
  edge.nodes[1].tipIndex = 0;
  edge.edges = {set.edges[0]};
  edge.edges[0].secondNodeIndex = 1;
  kv::base::MemFile one;
  WriteCopySet(one, edge);
  Put("copy_set", "one-edge.copyset", one);
}

// ---- DXF drawings ---------------------------------------------------------------------------

/// Groups in the forms other drawing programs write.
struct DxfGroups {
  std::string eol;
  // When set, codes are padded on the left to three characters, so 0 becomes two blanks and a 0
  // while 230 stays as it is.
  bool alignCodes;
  std::string text;
  // Appends one group, the code on one line and the value on the next, and returns the object so
  // that the calls can be chained into a drawing.
  DxfGroups& G(int code, const std::string& value) {
    std::string c = std::to_string(code);
    if (alignCodes && c.size() < 3) c.insert(0, 3 - c.size(), ' ');
    text += c + eol + value + eol;
    return *this;
  }
};

void DxfSeeds() {
  // Our own writer: a square with an arc side, in metres and in millimetres.
  auto doc = LabelledSquare();
  // Must come before the unit change below, which alters this same document; the second export
  // then writes the converted model.
  Put("dxf_import", "square.dxf", DxfTextOf(*doc, true, AutomationContext()));
  doc->ChangeLengthUnit(1);
  Put("dxf_import", "square-mm.dxf", DxfTextOf(*doc, true, AutomationContext()));
  // Nested, scaled, rotated and mirrored inserts, polylines, LF and CR LF, aligned codes.
  for (int form = 0; form < 2; ++form) {
    // Form 0 has LF line ends and bare codes, form 1 CR LF and aligned codes. The drawing itself
    // is the same in both, so the two seeds differ just in layout.
    DxfGroups d{form ? "\r\n" : "\n", form == 1, {}};
    d.G(0, "SECTION").G(2, "HEADER").G(9, "$EXTMIN").G(10, "0").G(20, "0").G(9, "$EXTMAX").G(10, "100").G(20, "100");
    d.G(0, "ENDSEC").G(0, "SECTION").G(2, "BLOCKS");
    // LEAF is a line from (0, 0) to (1, 0) and a quarter arc of radius 1 about (1, 0). MID inserts
    // it twice, and the drawing inserts MID, so LEAF is reached through two levels of
    // transformation.
    d.G(0, "BLOCK").G(2, "LEAF").G(10, "0").G(20, "0");
    d.G(0, "LINE").G(10, "0").G(20, "0").G(11, "1").G(21, "0");
    d.G(0, "ARC").G(10, "1").G(20, "0").G(40, "1").G(50, "0").G(51, "90").G(0, "ENDBLK");
    // The base point (1, 1) is not the origin, so it has to be subtracted before MID's own insert
    // scales and turns it.
    d.G(0, "BLOCK").G(2, "MID").G(10, "1").G(20, "1");
    d.G(0, "INSERT").G(2, "LEAF").G(10, "3").G(20, "1").G(50, "90");
    // Mirrored twice: by the x scale of -1 and by the extrusion direction pointing down, which
    // under the DXF rules reverses x as well. The two cancel for the shape, but the second also
    // changes the sign of the insertion point's x.
    d.G(0, "INSERT").G(2, "LEAF").G(10, "1").G(20, "1").G(41, "-1").G(230, "-1").G(0, "ENDBLK");
    d.G(0, "ENDSEC").G(0, "SECTION").G(2, "ENTITIES");
    // Scale 2, then a turn of 30 degrees, then the move to (20, 20). As an example, the line end
    // (1, 0) of the first LEAF is turned to (0, 1) and moved to (3, 2) in MID; less the base point
    // that is (2, 1), scaled (4, 2), turned about (2.46, 3.73), and it ends near (22.46, 23.73).
    d.G(0, "INSERT").G(2, "MID").G(10, "20").G(20, "20").G(41, "2").G(42, "2").G(50, "30");
    d.G(0, "CIRCLE").G(10, "50").G(20, "50").G(40, "3");
    // A closed polyline in the older form, with its vertices as separate entities up to SEQEND.
    // The bulge in group 42 is the tangent of a quarter of the arc's angle, so the 1 on the second
    // vertex makes a half circle from (70, 40) to (70, 50).
    d.G(0, "POLYLINE").G(66, "1").G(70, "1").G(0, "VERTEX").G(10, "60").G(20, "40");
    d.G(0, "VERTEX").G(10, "70").G(20, "40").G(42, "1").G(0, "VERTEX").G(10, "70").G(20, "50").G(0, "SEQEND");
    // The newer form keeps its vertices inside the entity, and group 90 gives their number, 3; the
    // third one is in the next statement. The bulge of 0.4 on the first vertex is an arc of about
    // 87 degrees.
    d.G(0, "LWPOLYLINE").G(90, "3").G(70, "1").G(10, "80").G(20, "80").G(42, "0.4").G(10, "90").G(20, "90");
    d.G(10, "95").G(20, "90").G(0, "POINT").G(10, "5").G(20, "5");
    d.G(0, "ENDSEC").G(0, "EOF");
    Put("dxf_import", form ? "blocks-crlf.dxf" : "blocks-lf.dxf", d.text);
  }
}

// ---- data files ---------------------------------------------------------------------------

void DataSeeds() {
  // Whatever the kind, a library gets one default record from each of the record classes below:
  // blocks go into list 0, edges into list 1 and vertices into list 2. A file of one kind
  // therefore also holds records meant for other kinds.
  for (int kind : {0, 1, 2, 4, 5, 6, 8, 9}) {
    auto library = DataLabels::Open(kind, nullptr, ("seed " + std::to_string(kind)).c_str());
    { BlockDataES r; r.StoreToLabel(library->GetList(0).Add("es block")); }
    { BlockDataMS r; r.StoreToLabel(library->GetList(0).Add("ms block")); }
    { BlockDataHE r; r.StoreToLabel(library->GetList(0).Add("he block")); }
    { BlockDataHT r; r.StoreToLabel(library->GetList(0).Add("ht block")); }
    { BlockDataSA r; r.StoreToLabel(library->GetList(0).Add("sa block"), false); }
    { BlockDataCF r; r.StoreToLabel(library->GetList(0).Add("cf block")); }
    { BlockDataTV r; r.StoreToLabel(library->GetList(0).Add("tv block")); }
    { EdgeDataES r; r.StoreToLabel(library->GetList(1).Add("es edge")); }
    { EdgeDataHT r; r.StoreToLabel(library->GetList(1).Add("ht edge")); }
    { EdgeDataHE r; r.StoreToLabel(library->GetList(1).Add("he edge")); }
    { EdgeDataSA r; r.StoreToLabel(library->GetList(1).Add("sa edge")); }
    { VertexDataSA r; r.StoreToLabel(library->GetList(2).Add("sa vertex")); }
    { VertexDataHE r; r.StoreToLabel(library->GetList(2).Add("he vertex")); }
    kv::base::MemFile file;
    const std::uint8_t kindByte = static_cast<std::uint8_t>(kind);
    file.Write(&kindByte, 1);  // the target's first byte chooses the kind
    library->Write(file);
    Put("data_file", "kind-" + std::to_string(kind) + ".dat", file);
  }
}

// ---- problem files ------------------------------------------------------------------------

void ProblemSeeds() {
  // Just a text to build paths from; no folder of this name is made here. Each case gives the same
  // problem path to the properties and to the memory file.
  const std::string folder = "/fuzz/problems/";
  {
    ProblemProps props(folder + "input.pbm", "input.pbm");
    props.kind = KindCode(ProblemKind::Electrostatics);
    props.lengthUnit = 1;
    props.files[kModelSlot] = folder + "coaxial.mod";
    props.files[kDataSlot] = folder + "coaxial.des";
    kv::base::MemFile file;
    file.SetFilePath(folder + "input.pbm");
    WriteProblemFile(file, props);
    Put("problem_file", "electrostatics-300.pbm", file);
  }
  {
    ProblemProps props(folder + "input.pbm", "input.pbm");
    props.kind = KindCode(ProblemKind::TransientMagnetics);
    // The name is 84 characters long with its extension.
    props.files[kModelSlot] = folder + std::string(80, 'm') + ".mod";  // a long name: version 400
    props.files[kCircuitSlot] = folder + "c.kcr";
    props.initialTemperature = "20,C";
    ProblemLink link;
    link.SetType(4, 1);
    link.file = folder + "m.pbm";
    link.option = 1;
    props.SetLink(link, 0);
    kv::base::MemFile file;
    file.SetFilePath(folder + "input.pbm");
    WriteProblemFile(file, props);
    Put("problem_file", "transient-magnetic-400.pbm", file);
  }
}

// ---- settings, formulas, interfaces -------------------------------------------------------

void SettingsSeeds() {
  using namespace kv::base::hive;
  Key root;
  Key& settings = EnsurePath(root, {"Software", "Kelvane", "Settings"});
  // The fields of a Value are its name, its type, then the number, the text and the bytes; the
  // type tells which of the last three is filled.
  settings.SetValue(Value{"Units", ValueType::Dword, 3, {}, {}});
  settings.SetValue(Value{"Stamp", ValueType::Qword, 0x0123456789ABCDEFull, {}, {}});
  // The text holds quotation marks and a backslash, so the seed has characters that a quoted text
  // form has to escape.
  settings.SetValue(Value{"", ValueType::String, 0, "default \"quoted\" \\ text", {}});
  settings.SetValue(Value{"Window", ValueType::Binary, 0, {}, {1, 2, 0xFF, 0}});
  // Goes through Software and Kelvane again, so this key becomes a sibling of Settings and not a
  // second tree.
  Key& recent = EnsurePath(root, {"Software", "Kelvane", "Recent File List"});
  recent.SetValue(Value{"File1", ValueType::String, 0, "/home/user/models/coaxial.mod", {}});
  EnsurePath(root, {"Classes", "Kelvane.Application", "CLSID"})
      .SetValue(Value{"", ValueType::String, 0, "{6B29FC40-CA47-1067-B31D-00DD010662DA}", {}});
  Put("settings", "user.kvreg", Serialize(root));
  Put("settings", "empty.kvreg", Serialize(Key{}));
}

void OpenRequestSeeds() {
  // The second path has a blank in it, so a reader that splits at blanks would get three paths
  // instead of two.
  Put("open_request", "two.txt", kv::shell::FormatOpenRequest({"/home/user/coaxial.pbm", "/home/user/a b/fin.mod"}));
  Put("open_request", "none.txt", kv::shell::FormatOpenRequest({}));
}

// The user guide's help file as the build makes it, and a file of one page.
void HelpFileSeeds(const fs::path& source) {
  kv::shell::HelpFileWriter guide;
  std::vector<std::string> errors;
  // A guide that does not build is thrown rather than counted, so it ends the whole run through
  // main's catch, and the seeds of later targets are not written.
  if (kv::shell::CollectHelp(source / "docs/guide", guide, errors)) Put("help_file", "guide.help", guide.Bytes());
  else throw std::runtime_error("the guide does not build: " + (errors.empty() ? std::string() : errors[0]));
  kv::shell::HelpFileWriter one;
  // The first link names a page that is not in this file, the second uses the examplepath scheme;
  // the reader meets both forms in a file of one page.
  one.AddStream("index.htm", "<a href=\"a.htm#x\">a</a> <a href=\"examplepath:c.pbm\">c</a>");
  // The explicit lengths matter in this call and the next: built from a plain literal, the string
  // would stop at the first zero byte. Here 10 is the nine characters of the name and its closing
  // zero.
  one.AddStream(kv::shell::kStringsStream, std::string("index.htm\0", 10));
  one.AddStream(kv::shell::kTopicMapStream, std::string("\x08\0\0\0\x80\0\x07\0\0\0\0\0", 12));
  Put("help_file", "one.help", one.Bytes());
}

void RuntimeEntrySeeds(const fs::path& scratch) {
  // Published by the runtime's own writer, then read back as bytes.
  const kv::com::remote::EntryFile entries[] = {{"kelvane-1234-1.sock", 1234, 98765432, 7},
                                                {"a.sock", 2147483647, 0, 0xFFFFFFFFFFFFFFFFull}};
  fs::create_directories(scratch / "entries");
  int i = 0;
  for (const auto& entry : entries) {
    // The number is used up even when the entry cannot be published, so a failure does not rename
    // the seeds after it.
    const std::string name = "entry" + std::to_string(i++);
    if (kv::com::remote::WriteEntryExclusive(scratch / "entries", name, entry) != kv::com::S_OK) {
      std::fprintf(stderr, "kv-fuzz-seeds: cannot publish a runtime entry\n");
      ++failures;
      continue;
    }
    std::ifstream in(scratch / "entries" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Put("runtime_entry", name + ".txt", bytes.str());
  }
}

void FormulaSeeds() {
  // The first two depend on how operators bind: 2^3^2 is 512 grouped from the right and 64 from
  // the left, and -2^2 is -4 or 4 depending on whether the power or the sign comes first.
  const char* texts[] = {"2^3^2", "-2^2", "sqrt(x^2+y^2)", "300+20*sin(90)", "exp(-t/5)*y",
                         "step(t-1)*x", "max(x,y,1,2)", "impulse(t,0,1)", "saw(t,0.02)", "pow(r,2)*cos(phi)",
                         "abs(sign(x))+log(e)", "atan(y/x)+asin(0.5)-acos(0.5)+tan(pi/8)", "temp-273.15"};
  int i = 0;
  for (const char* text : texts) Put("formula", "f" + std::to_string(i++) + ".txt", std::string(text));
}

void InterfaceSeeds(const fs::path& source) {
  for (const char* file : {"platform/com/tests/idl/test.kvidl", "platform/com/tests/idl/derived.kvidl",
                           "platform/com/tests/plugin/plugin.kvidl", "bench/dispatch_bench.kvidl"}) {
    std::ifstream in(source / file, std::ios::binary);
    // A missing interface file is skipped without a message and without counting as a failure, so
    // a moved file shows up just as a seed that is no longer there.
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    // The seed keeps the file name alone, without its folders, so the names in the list above must
    // stay different or one would overwrite another.
    Put("kvidl", fs::path(file).filename().string(), text.str());
  }
}

// ---- archives and variant images ----------------------------------------------------------

void ArchiveSeeds() {
  // The framework archive; the first byte is the target's plan of reads (two bits a step:
  // 0 string, 1 wide string, 2 count and int32 values, 3 double, uint16 and count).
  for (std::uint8_t plan : {std::uint8_t{0xE4}, std::uint8_t{0x1B}, std::uint8_t{0x00}}) {
    kv::base::MemFile file;
    // The plan goes in front of the archive's own data, because the target has to know it before
    // the first read.
    file.Write(&plan, 1);
    kv::base::Archive archive(file, kv::base::Archive::store);
    for (int step = 0; step < 4; ++step) {
      // The lowest two bits are step 0. 0xE4 gives the steps 0, 1, 2, 3, 0x1B gives 3, 2, 1, 0,
      // and 0x00 gives four strings. The cases must match the target's reads, or the seed would be
      // read with the wrong types.
      switch ((plan >> (step * 2)) & 3) {
        // With 300 characters the length does not fit in one byte.
        case 0: archive.WriteString(std::string(300, 's')); break;
        case 1: archive.WriteWideString(std::u16string(u"wide text \u00e9")); break;
        case 2:
          archive.WriteCount(3);
          // One of the values is negative and 70000 needs more than 16 bits.
          archive << std::int32_t{1} << std::int32_t{-2} << std::int32_t{70000};
          break;
        default:
          archive << 2.5 << std::uint16_t{0xFFFF};
          archive.WriteCount(0x12345678);
          break;
      }
    }
    Put("archive", "framework-" + std::to_string(plan) + ".bin", file);
  }
  // The program's 3D archive.
  std::ostringstream stream;
  {
    // The inner block ends the archive's life before the stream's text is taken, so whatever it
    // writes on closing is in the seed.
    kv::archive::ArchiveO archive(stream);
    kv::archive::WriteHeader(kv::archive::Header{3, 1700000000}, archive);
    const std::string name = "solid";
    const std::vector<double> values{1.0, -2.5, 1e300};
    // A map is kept sorted by key, so edges, with its empty list, is written before faces although
    // it is listed second.
    const std::map<std::string, std::vector<std::int32_t>> table{{"faces", {1, 2, 3}}, {"edges", {}}};
    archive << name << values << table;
  }
  Put("archive", "program.bin", stream.str());
}

void VariantSeeds() {
  using namespace kv::com;
  Decimal decimal{};
  // Four decimal places on 123456789 make the value 12345.6789.
  decimal.scale = 4;
  decimal.lo = 123456789;
  // One value for each type listed, from empty and null on. Currency counts ten-thousandths, so
  // 123456 is 12.3456; the fraction .25 of the date is six in the morning; and the error code is
  // the one COM uses for an optional argument left out.
  const Variant values[] = {Variant(), Variant::Null(), Variant::FromI4(-7), Variant::FromR8(2.5),
                            Variant::FromBool(true), Variant::FromI2(300), Variant::FromR4(1.5f),
                            Variant::FromUI8(0xFFFFFFFFFFFFull), Variant::FromDate(45000.25),
                            Variant::FromCurrency(Currency{123456}), Variant::FromDecimal(decimal),
                            Variant::FromError(DISP_E_PARAMNOTFOUND)};
  int i = 0;
  for (const Variant& v : values) {
    const auto image = EncodeVariantImage(v);
    Put("variant_image", "v" + std::to_string(i++) + ".bin", image.data(), image.size());
  }
}

// ---- picture settings ---------------------------------------------------------------------

/// A field view with every setting away from its default and a contour of a drawn straight
/// part, a drawn arc and a part along a model edge (x = 0.5 of the solved square).
kv::post::values::FieldViewState PictureView(const kv::post::ResultsDocument& doc, bool stress) {
  using namespace kv::post::values;
  FieldViewState v;
  v.settings = stress ? PictureSettings::Stress() : PictureSettings::General();
  PictureSettings& s = v.settings;
  s.displayFlags = 0x15, s.colourQuantity = 3, s.vectorKind = 1, s.tensorKind = 2, s.colourCount = 16;
  // Each range differs from the others, so one stored in the wrong place can be told apart: index
  // 2 runs from -1 to 5.
  for (std::size_t i = 0; i < s.range.size(); ++i) s.range[i] = {-0.5f * static_cast<float>(i), 2.0f * static_cast<float>(i) + 1};
  s.gridStep = 0.0625f;
  for (std::size_t i = 0; i < s.vectorScale.size(); ++i) s.vectorScale[i] = 0.5f + static_cast<float>(i);
  s.isolineStep = 0.125f, s.firstIsoline = -0.25f;
  s.tensorScale = {2, 4}, s.deformationScale = 8;
  // The visible part lies inside the model extent set next and does not equal it.
  v.visible = {0.125f, 0.25f, 0.875f, 0.75f};
  v.modelExtent = {0, 0, 1, 1};
  v.pickStep = 0.01;
  v.greyScale = stress;
  // b gets all its parts before the second AddBranch, so the reference need not outlive that call.
  // Keep this order when adding parts.
  Branch& b = v.contour.AddBranch();
  // Each part starts where the one before ended: up to (0.5, 1), by a 60 degree arc to (0.25,
  // 0.5), and straight back to (0.5, 0), which closes the branch.
  v.contour.AddPart(b, {0.5f, 0}, {}, {0.5f, 1}, {}, 0);
  v.contour.AddPart(b, {0.5f, 1}, {}, {0.25f, 0.5f}, {}, std::numbers::pi / 3);
  v.contour.AddPart(b, {0.25f, 0.5f}, {}, {0.5f, 0}, {}, 0);
  // A single part whose ends do not meet, so the contour also has a branch that is not closed.
  Branch& open = v.contour.AddBranch();
  v.contour.AddPart(open, {0.75f, 0.25f}, {}, {0.875f, 0.75f}, {}, 0);
  // Comes after the last part, so that what it works out covers both branches.
  v.contour.Recalc();
  (void)doc;
  return v;
}

void PictureSeeds() {
  using namespace kv::post::values;
  for (int which : {0, 1}) {
    const kv::post::ResultsDocument& doc = kv::fuzz::SolvedDocument(which);
    for (bool stress : {false, true}) {
      std::vector<std::string> warnings;
      std::vector<std::uint8_t> bytes = BuildPictureSettingsFile(doc, PictureView(doc, stress), {}, warnings);
      // The target's choice byte: bit 0 is the solved document and bit 1 the stress view, so
      // document 1 with stress gives 3. It is put in front after the file is built and is not part
      // of the settings format.
      bytes.insert(bytes.begin(), static_cast<std::uint8_t>(which | (stress ? 2 : 0)));
      Put("picture_settings", "view-" + std::to_string(which) + (stress ? "-stress.kps" : ".kps"), bytes.data(), bytes.size());
    }
  }
  // One file with the records of both kinds: the second save keeps the first kind's record.
  std::vector<std::string> warnings;
  const auto& es = kv::fuzz::SolvedDocument(0);
  const auto& ms = kv::fuzz::SolvedDocument(1);
  const std::vector<std::uint8_t> first = BuildPictureSettingsFile(es, PictureView(es, false), {}, warnings);
  FieldViewState plain;
  plain.settings = PictureSettings::General();
  // The first file's bytes go in as the existing file, in the place where the calls above pass an
  // empty one.
  std::vector<std::uint8_t> merged = BuildPictureSettingsFile(ms, plain, first, warnings);
  // Choice 0 is document 0 with the general view, so the record to be found is the one from the
  // first save, not the last.
  merged.insert(merged.begin(), std::uint8_t{0});
  Put("picture_settings", "two-kinds.kps", merged.data(), merged.size());

  // The harmonic view's file: every setting away from its default, a phase, a contour of a
  // part along the square's bottom side, a drawn arc and a drawn straight part; and the same
  // saved over a file of the general views, whose records it keeps.
  const DavuZaduzEddy::ShowDoc& ac = kv::fuzz::SolvedAcDocument();
  DavuZaduzEddy::AcPictureState v;
  v.settings = PictureSettings::General();
  PictureSettings& s = v.settings;
  // Sets the number of ranges to 60 whatever the general settings came with; the loop below then
  // fills every one, the last with -29.5 to 119.
  s.range.assign(60, {0, 0});
  for (std::size_t i = 0; i < 60; ++i) s.range[i] = {-0.5f * static_cast<float>(i), 2.0f * static_cast<float>(i) + 1};
  s.vectorScale = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  s.displayFlags = 0x1D, s.colourQuantity = 23, s.vectorKind = 2, s.colourCount = 12;
  s.gridStep = 0.00625f, s.isolineStep = 0.125f, s.firstIsoline = -0.25f;
  v.visible = {0.0125f, 0.025f, 0.0875f, 0.075f};
  v.modelExtent = {0, 0, 0.1f, 0.1f};
  v.pickStep = 0.0005;
  v.phase = 120;
  Branch& b = v.contour.AddBranch();
  v.contour.AddPart(b, {0, 0}, {}, {0.1f, 0}, {}, 0);
  v.contour.AddPart(b, {0.1f, 0}, {}, {0.05f, 0.05f}, {}, std::numbers::pi / 4);
  v.contour.AddPart(b, {0.05f, 0.05f}, {}, {0, 0}, {}, 0);
  // Clears that one flag of the part from (0, 0) to (0.1, 0) and keeps its others. It is done
  // before Recalc, so the recalculation already sees the changed part.
  b.parts.front().flags &= ~PartFlags::kDrawn;  // stored as a part along the model edge
  v.contour.Recalc();
  // This target's seeds are the bare file, with no choice byte in front as picture_settings has.
  const std::vector<std::uint8_t> acBytes = DavuZaduzEddy::BuildAcPictureSettingsFile(ac, v, {}, warnings);
  Put("ac_picture_settings", "view.kps", acBytes.data(), acBytes.size());
  const std::vector<std::uint8_t> general = BuildPictureSettingsFile(es, PictureView(es, false), {}, warnings);
  const std::vector<std::uint8_t> both = DavuZaduzEddy::BuildAcPictureSettingsFile(ac, v, general, warnings);
  Put("ac_picture_settings", "with-general.kps", both.data(), both.size());
}

// ---- linked inputs ------------------------------------------------------------------------

void LinkedSeeds() {
  for (int which = 0; which < kv::fuzz::kLinkedCaseCount; ++which) {
    // The bytes are taken before the case is solved, so they are the input as prepared.
    std::vector<std::uint8_t> bytes = kv::fuzz::PrepareLinkedCase(which);
    // The target's solver takes the input as written, so the seeds reach past the refusals.
    std::string failure;
    // Zero means solved. A case that fails is reported and counted, yet its seed is still written.
    if (kv::fuzz::SolveLinkedCase(which, failure) != 0) {
      std::fprintf(stderr, "kv-fuzz-seeds: linked case %s does not solve: %s\n", kv::fuzz::LinkedCaseName(which).c_str(),
                   failure.c_str());
      ++failures;
    }
    // The case number takes one byte, so it has to stay below 256.
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(which));
    Put("linked_input", "case-" + std::to_string(which) + ".res", bytes.data(), bytes.size());
  }
}

// ---- the model file as the solver reads it --------------------------------------------------

void SolverModelSeeds() {
  for (int which = 0; which < kv::fuzz::kSolverModelCaseCount; ++which) {
    std::vector<std::uint8_t> bytes = kv::fuzz::SolverModelBytes(which);
    std::string failure;
    bool left = false;
    if (kv::fuzz::SolveModelCase(which, failure, left) != 0) {
      std::fprintf(stderr, "kv-fuzz-seeds: solver model %d does not solve: %s\n", which, failure.c_str());
      ++failures;
    }
    // Added after the solver check; the model file itself starts at the second byte.
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(which));
    Put("solver_model", "case-" + std::to_string(which) + ".mod", bytes.data(), bytes.size());
  }
}

// ---- results records ----------------------------------------------------------------------

void ResultsRecordSeeds() {
  // Every record family; circuit sections and layers where the kind has them; AC records with
  // no and with two conductors.
  for (int family = 0; family < 8; ++family)
    for (int circuit : {0, 8})
      for (int layered : {0, 16})
        for (int conductors : {0, 2 << 5}) {
          // The family is in bits 0 to 2, the circuit in bit 3, the layers in bit 4 and the
          // conductor count from bit 5 up. Family 5 with a circuit and two conductors is 5 + 8 +
          // 64 = 77. The loops give 64 different values, the largest 95, so the file names do not
          // collide.
          const auto choice = static_cast<std::uint8_t>(family | circuit | layered | conductors);
          std::vector<std::uint8_t> bytes = kv::fuzz::WriteResultsRecord(choice);
          // Each record is read back with the same choice before the choice byte is put in front,
          // since the reader takes it as a separate argument.
          if (!kv::fuzz::ReadResultsRecord(choice, bytes.data(), bytes.size(), nullptr)) {
            std::fprintf(stderr, "kv-fuzz-seeds: results record %d is refused by its reader\n", choice);
            ++failures;
          }
          bytes.insert(bytes.begin(), choice);
          Put("results_records", "record-" + std::to_string(choice) + ".bin", bytes.data(), bytes.size());
        }
}

void StudySeeds() {
  // Each study kind as written, the kind in the first byte; and the serial study read as the others.
  for (int kind = 0; kind < 3; ++kind) {
    std::unique_ptr<tvl::CTVLDoc> study = tvl::MakeSampleStudy(kind, "/studies/");
    std::vector<std::uint8_t> bytes = tvl::StudyBytes(*study, "/studies/");
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(kind));
    Put("study_file", "study-" + std::to_string(kind) + ".bin", bytes.data(), bytes.size());
    // Just the kind byte changes: 0 becomes 1, 1 becomes 2 and 2 becomes 0. The body stays that of
    // the original kind, so the reader meets data that does not fit the kind it was told. This is
    // done for all three kinds.
    bytes[0] = static_cast<std::uint8_t>((kind + 1) % 3);
    Put("study_file", "study-" + std::to_string(kind) + "-as-other.bin", bytes.data(), bytes.size());
  }
}

}  // namespace

// Exit codes: 2 for a missing folder argument, 1 for an exception or any counted failure, 0 when
// every step went through.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv-fuzz-seeds <folder> [<source folder>]\n");
    return 2;
  }
  kv::fuzz::SetUpProcess();
  out = argv[1];
  // Without a second argument the source folder is the one fixed by KV_SOURCE_DIR when the program
  // was built. The help guide and the interface files are read from it.
  const fs::path source = argc > 2 ? fs::path(argv[2]) : fs::path(KV_SOURCE_DIR);
  // Working space for ModelSeeds and RuntimeEntrySeeds, which use different subfolders. It lies
  // inside the output folder, so it has to be removed before the tree is used as seeds.
  const fs::path scratch = out / "scratch";
  fs::create_directories(scratch);
  try {
    // The steps pass nothing to one another except the failure count, but an exception in one
    // skips all that follow.
    ModelSeeds(scratch);
    CopySetSeeds();
    DxfSeeds();
    LevelTableSeeds();
    DataSeeds();
    ProblemSeeds();
    SettingsSeeds();
    OpenRequestSeeds();
    HelpFileSeeds(source);
    RuntimeEntrySeeds(scratch);
    FormulaSeeds();
    InterfaceSeeds(source);
    ArchiveSeeds();
    VariantSeeds();
    PictureSeeds();
    LinkedSeeds();
    SolverModelSeeds();
    ResultsRecordSeeds();
    StudySeeds();
    // The bar-state writer knows neither the folder nor the target name; this callback supplies
    // both, and write failures are counted as for the other seeds.
    kv::fuzz::WriteBarStateSeeds([](const std::string& name, const std::uint8_t* data, std::size_t size) {
      Put("bar_state", name, data, size);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kv-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  // Reached when no exception ended the run, also if some failures were counted; after an
  // exception the scratch folder stays.
  fs::remove_all(scratch);
  return failures == 0 ? 0 : 1;
}
