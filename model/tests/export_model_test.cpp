// The export entry point: who is asked, the path an empty name becomes, the formats written,
// and a cancel or an unknown format writing nothing.

#include "model/exchange/export_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/document/selection_state.h"
#include "model/exchange/dxf_export.h"
#include "model/exchange/mesh_text.h"
#include "model/tests/topology_fixture.h"
#include "testing/temp_folder.h"

namespace model_test {
namespace {

using namespace ModelSpace;

// Binary mode keeps line ends as written, so the result can be compared with the exporter's text
// character by character. A file that cannot be opened gives an empty string, not an error.
std::string Read(const std::filesystem::path& p) {
  std::stringstream s;
  s << std::ifstream(p, std::ios::binary).rdbuf();
  return s.str();
}

class ExportModelTest : public TopologyTest {
protected:
  void SetUp() override {
    // Two edges, so that one can be selected while the other stays out and the two DXF texts
    // differ.
    Edge(0, 0, 1, 0);
    Edge(1, 0, 1, 1);
    // The document's path supplies what an empty request path lacks: the folder and the stem
    // "model", to which the format adds .dxf or .txt.
    doc->SetPathName(folder / "model.kvm", false);
  }
  kv::test::TempFolder folder;
};

TEST_F(ExportModelTest, AnEmptyPathTakesTheModelsNameAndTheFormatsExtension) {
  struct Case {
    std::int32_t format;
    const char* file;  ///< nullptr: nothing written
  };
  const Case cases[] = {{kExportDxf, "model.dxf"}, {kExportMeshText, "model.txt"}, {kExportNotChosen, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ExportRequest request;
    request.format = c.format;
    // No asker is passed, so an unchosen format stays unchosen and the export reports nothing
    // written.
    const ExportResult r = ExportModel(*doc, request, AutomationContext());
    EXPECT_EQ(r.written, c.file != nullptr);
    if (c.file) {
      const std::string text = Read(folder / c.file);
      EXPECT_EQ(text, c.format == kExportDxf ? DxfTextOf(*doc, true, AutomationContext()) : MeshTextOf(*doc));
    }
  }
}

TEST_F(ExportModelTest, TheUserChoosesFileFormatAndSelection) {
  SetEdgeSelected(*doc, EdgeBetween(0, 0, 1, 0), true, viewContext);
  const std::string selectionText = DxfTextOf(*doc, false, viewContext);
  int asked = 0;
  bool offered = false;
  auto ask = [&](ExportRequest& r, bool& selectionOnly) {
    ++asked;
    // Taken before anything is changed: selectionOnly arrives true here, with an edge selected,
    // and leaving it alone accepts the offer.
    offered = selectionOnly;
    r.path = (folder / "chosen.dxf").string();
    r.format = kExportDxf;
    return true;  // the selection only, as offered
  };
  ASSERT_TRUE(ExportModel(*doc, ExportRequest{}, viewContext, ask).written);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(offered);
  EXPECT_EQ(Read(folder / "chosen.dxf"), selectionText);
  // Without this difference the comparison above would also pass if the whole model had been
  // written.
  EXPECT_NE(selectionText, DxfTextOf(*doc, true, viewContext));

  // Cancel writes nothing, and the automation is never asked.
  const ExportResult cancelled =
      ExportModel(*doc, ExportRequest{}, viewContext, [](ExportRequest&, bool&) { return false; });
  EXPECT_FALSE(cancelled.written);
  EXPECT_TRUE(cancelled.message.empty());
  ExportRequest automation{(folder / "auto.dxf").string(), kExportDxf, true};
  EXPECT_TRUE(ExportModel(*doc, automation, AutomationContext(), ask).written);
  EXPECT_EQ(asked, 1);
}

TEST_F(ExportModelTest, ImportAsksOnlyWithoutAName) {
  // The temporary stream is closed at the end of its statement, so the drawing is complete on disk
  // before the import opens it.
  const auto drawing = folder / "in.dxf";
  { std::ofstream(drawing, std::ios::binary) << DxfTextOf(*doc, true, AutomationContext()); }
  int asked = 0;
  // An empty path makes the import ask once; the empty path that comes back ends it with false.
  EXPECT_FALSE(ImportDxf(*doc, {}, AutomationContext(), [&] {
    ++asked;
    return std::filesystem::path();
  }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(ImportDxf(*doc, drawing, AutomationContext(), [&] {
    ++asked;
    return std::filesystem::path();
  }));
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace model_test
