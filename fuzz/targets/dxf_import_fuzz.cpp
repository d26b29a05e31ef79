// The DXF import: any bytes are either refused with a message and the model left exactly as
// it was, or imported as one undo step that undo takes back whole, leaving a model whose
// every number the model file can hold (a save must write what its reader opens).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/small_model.h"
#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/edit/insert.h"
#include "model/exchange/dxf_import.h"
#include "model/file/model_file_records.h"
#include "model/records/coordinate_range.h"

namespace {

using namespace ModelSpace;

std::unique_ptr<CModelDocImpl> SmallModel() {
  auto doc = kv::fuzz::SmallSquareModel();
  doc->batchOpen = false;  // the import is an undo step of its own
  return doc;
}

/// Every node and edge within the range the model file's reader accepts.
bool InFileRange(CModelDocImpl& doc) {
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (!IsModelPoint(n->x, n->y) || !IsModelSpacing(n->spacing)) return false;
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (!e->FirstNode() || !e->SecondNode() || !IsArcCentreOrRadius(e->radius) || !IsArcCentreOrRadius(e->cx) ||
        !IsArcCentreOrRadius(e->cy))
      return false;
  return true;
}

/// Positions of the live nodes and the edges' ends and radii, in any pool order.
std::string Geometry(CModelDocImpl& doc) {
  std::vector<std::string> items;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    items.push_back(std::to_string(n->x) + "," + std::to_string(n->y));
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    items.push_back(std::to_string(e->FirstNode()->x) + "," + std::to_string(e->FirstNode()->y) + "-" +
                    std::to_string(e->SecondNode()->x) + "," + std::to_string(e->SecondNode()->y) + " r" +
                    std::to_string(e->radius));
  std::sort(items.begin(), items.end());
  std::string out;
  for (const std::string& i : items) out += i + ";";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size > (1u << 20)) return 0;
  auto doc = SmallModel();
  const std::string before = Geometry(*doc);
  const int entries = doc->History().total;
  DxfImportSettings settings;
  settings.ignoreExtents = size > 0 && (data[0] & 1);  // both ways of reading the header
  // Bounds that let an input of the largest kind finish within the run's time limit under the
  // sanitizers; the import's own are larger, and reached the same way.
  settings.maxGroupsRead = 2'000'000;
  settings.maxPrimitives = 20'000;
  settings.maxModelGrowth = 50'000;
  settings.maxSeconds = 5;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DxfImportResult r = ImportDxfText(*doc, text, "input.dxf", AutomationContext(), settings);
  if (!r.message.empty()) {
    if (r.imported || Geometry(*doc) != before || doc->History().total != entries)
      kv::fuzz::Broken("a refused drawing changed the model");
    return 0;
  }
  if (r.imported) {
    if (!InFileRange(*doc)) kv::fuzz::Broken("an import left a model its file cannot hold");
    doc->OnEditUndo();
    const std::string after = Geometry(*doc);
    if (after != before) kv::fuzz::Broken(("undo does not take the import back whole: " + before + " | " + after).c_str());
  }
  return 0;
}
