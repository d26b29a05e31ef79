// The DXF import: any bytes are either refused with a message and the model left exactly as
// it was, or imported as one undo step that undo takes back whole.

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

namespace {

using namespace ModelSpace;

std::unique_ptr<CModelDocImpl> SmallModel() {
  auto doc = kv::fuzz::SmallSquareModel();
  doc->batchOpen = false;  // the import is an undo step of its own
  return doc;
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
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DxfImportResult r = ImportDxfText(*doc, text, "input.dxf", AutomationContext(), settings);
  if (!r.message.empty()) {
    if (r.imported || Geometry(*doc) != before || doc->History().total != entries)
      kv::fuzz::Broken("a refused drawing changed the model");
    return 0;
  }
  if (r.imported) {
    doc->OnEditUndo();
    const std::string after = Geometry(*doc);
    if (after != before) kv::fuzz::Broken(("undo does not take the import back whole: " + before + " | " + after).c_str());
  }
  return 0;
}
