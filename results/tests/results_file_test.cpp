/*
 * Checks the results-file code by writing files and comparing their bytes, sizes and decoded
 * values. The usual path builds a small model, saves and loads it as a mesh, derives a layout from
 * the mesh and the facts of its labels, then passes layers through the record writers and readers.
 * Expected sizes come from the layout, while expected bytes are either put together value by value
 * in the test or taken from a plain file. Other tests feed in wrong layouts, cut records and
 * random damage, and expect the library's own exception types. The fixture gives each test a
 * folder of its own for these files.
 */
#include "results/results_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <type_traits>
#include <unistd.h>

#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file_exception.h"
#include "results/results_layout.h"
#include "results/results_records.h"
#include "results/testing/model_builder.h"

namespace {

using namespace kv::post;
using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;
namespace fs = std::filesystem;

// Holds the scratch folder and the helpers the tests share. The models are built anew for each
// call, so a test that needs both a model path and its mesh keeps the path from one call.
class ResultsFileTest : public ::testing::Test {
protected:
  // The process id and the test name together keep test processes that run side by side apart. The
  // name can be asked for here because googletest constructs the fixture while its test is already
  // the current one.
  ResultsFileTest() {
    folder = fs::temp_directory_path() / ("kv-results-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left a folder of this name, and files in it
    // would disturb tests that count on free names.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~ResultsFileTest() override { fs::remove_all(folder); }

  void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the method returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces become the end-of-stream iterator. A file that can't be opened gives an
    // empty vector, so a missing file shows up as a difference in size or bytes.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  /// Writes with `written` to a memory file, a plain file and a durable save, and expects the
  /// bytes `want` in each; returns the durable save's path.
  fs::path ExpectTheBytesOnEveryKindOfFile(const std::function<void(File&)>& written, const std::vector<std::uint8_t>& want) {
    // The writer runs three times, once per kind of file, so it must not change the layers it
    // writes from.
    kv::base::MemFile memory;
    written(memory);
    EXPECT_EQ(memory.Detach(), want) << "memory file";
    const fs::path plain = folder / "plain.res", saved = folder / "saved.res";
    {
      // The inner block closes the file before it is read back; otherwise the comparison could run
      // ahead of bytes not yet written out.
      File file(plain, File::modeCreate | File::modeWrite);
      written(file);
    }
    EXPECT_EQ(ReadBytes(plain), want) << "plain file";
    {
      kv::base::AtomicSaveFile save(saved, 0644, kv::base::SaveLinks::replace);
      written(save);
      // The saved file is compared after the commit, the step that puts the new content in place
      // under the final name.
      save.Commit();
    }
    EXPECT_EQ(ReadBytes(saved), want) << "durable save";
    return saved;
  }

  /// Two unit squares side by side, labelled A (left) and B (right), meshed at the spacing.
  fs::path TwoSquares(float spacing = 0.25f) {
    post_test::ModelBuilder b;
    // The points (1, 0) and (1, 1) are corners of the outline although they lie on straight sides,
    // so the dividing edge has nodes to end on.
    b.Polygon({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, spacing);
    b.Edge({1, 0}, {1, 1}, spacing);
    // The labels come after the dividing edge, when each point lies in an area of its own, and
    // before the meshing, which takes labelled areas.
    b.LabelAreaAt({0.5f, 0.5f}, "A");
    b.LabelAreaAt({1.5f, 0.5f}, "B");
    b.Mesh();
    const fs::path path = folder / "squares.mod";
    b.Save(path);
    return path;
  }
  /// Two columns of 80 thin strips (left A, right B), finely meshed: 160 blocks of many nodes
  /// (an area's mesh grows coarser away from its edges, so the strips are thin).
  fs::path Strips() {
    post_test::ModelBuilder b;
    constexpr int kStrips = 80;
    // A strip is five spacings high (0.02 / 0.004), and the 80 strips together reach a height of
    // 1.6.
    constexpr float kSpacing = 0.004f, kStrip = 0.02f;
    b.Polygon({{0, 0}, {1, 0}, {2, 0}, {2, kStrips * kStrip}, {1, kStrips * kStrip}, {0, kStrips * kStrip}}, kSpacing);
    b.Edge({1, 0}, {1, kStrips * kStrip}, kSpacing);
    // The loop starts at 1 and stops at 79 because the outline already supplies the bottom and top
    // lines: 79 inner lines make 80 strips. Each line crosses the middle edge at x = 1, which
    // doubles the strips to 160 areas.
    for (int k = 1; k < kStrips; ++k) b.Edge({0, k * kStrip}, {2, k * kStrip}, kSpacing);
    // Adding a half puts the label point at mid-height of its strip, for example at y = 0.01 for k
    // = 0 and y = 0.03 for k = 1, away from the edges that bound it.
    for (int k = 0; k < kStrips; ++k) {
      b.LabelAreaAt({0.5f, (k + 0.5f) * kStrip}, "A");
      b.LabelAreaAt({1.5f, (k + 0.5f) * kStrip}, "B");
    }
    b.Mesh();
    const fs::path path = folder / "strips.mod";
    b.Save(path);
    return path;
  }
  /// Facts per model label: the named labels give the main material.
  static std::vector<BlockLabelFacts> Facts(const ResultsMesh& mesh, std::initializer_list<const char*> material) {
    // The facts are matched to the mesh's labels by index, so the list has the same length and
    // order. A label with none of the given names keeps the default facts, which is how the tests
    // leave B out of use.
    std::vector<BlockLabelFacts> facts(mesh.labels.size());
    for (std::size_t i = 0; i < mesh.labels.size(); ++i)
      for (const char* name : material)
        if (mesh.labels[i].name == name) facts[i].material = true;
    return facts;
  }

  fs::path folder;
};

// Writes five layer times behind a frame and looks at the raw bytes first, so that a mistake made
// alike in writer and reader can't cancel out. The reader is checked afterwards on the same file.
TEST_F(ResultsFileTest, FrameHasTheSignatureAndTheHeaderFieldsAtTheirOffsets) {
  const fs::path path = folder / "frame.res";
  {
    File file(path, File::modeCreate | File::modeWrite);
    ResultsFileHeader h;
    h.timeStamp = 0x01020304;
    h.layerCount = 5;
    h.layerSize = 0x1234;
    WriteFrameAndLayerTable(file, h, {0.5f, 1, 1.5f, 2, 2.5f});
  }
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  // The frame is 44 bytes, 6 of signature and 38 of header; five floats of 4 bytes follow, which
  // makes 64 in total.
  ASSERT_EQ(bytes.size(), 44u + 20u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ER 310");
  // The expected header starts as zeros and only the set fields are filled in, lowest byte first,
  // so the comparison also proves that the bytes between those fields are 0.
  std::vector<std::uint8_t> header(38, 0);
  header[0] = 0x04, header[1] = 0x03, header[2] = 0x02, header[3] = 0x01;  // time stamp
  header[6] = 5;                                                          // layer count
  header[16] = 0x34, header[17] = 0x12;                                   // layer size
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 6, bytes.begin() + 44), header);
  float second;
  // Offset 48 is the second float of the table: 44 for the frame plus 4 for the first time. The
  // copy avoids reading a float through a byte pointer that may not be aligned.
  std::memcpy(&second, bytes.data() + 48, 4);
  EXPECT_EQ(second, 1.0f);

  File in(path, File::modeRead);
  const ResultsFileHeader h = ReadResultsFrame(in);
  EXPECT_EQ(h.timeStamp, 0x01020304);
  EXPECT_EQ(h.layerCount, 5);
  EXPECT_EQ(h.layerSize, 0x1234);
}

// Each case is a file start with the outcome it must give. A wrong signature and a file that ends
// too early are told apart by exception type, and both must name the file.
TEST_F(ResultsFileTest, SignatureCheckAcceptsOlderVersionsAndRefusesNewerOnesAndShortFiles) {
  struct Case {
    std::string start;
    int outcome;  // 0 accepted, 1 archive badIndex, 2 end of file
  } cases[] = {
      {"ER 310", 0}, {"ER 300", 0}, {"ER 311", 1}, {"EM 310", 1}, {"ER 3", 2},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / "v.res";
    std::vector<std::uint8_t> bytes(c.start.begin(), c.start.end());
    // Whole signatures get a zero header up to the 44 bytes of a frame, so that their outcome
    // depends on the signature alone. The four characters of the short case stay as they are, and
    // reading runs into the end of the file.
    if (c.start.size() == 6) bytes.resize(44, 0);
    WriteBytes(path, bytes);
    File file(path, File::modeRead);
    try {
      ReadResultsFrame(file);
      // Reached when nothing was thrown, so a case that should have been refused fails here with
      // its signature in the message.
      EXPECT_EQ(c.outcome, 0) << c.start;
    } catch (const ArchiveException& e) {
      EXPECT_EQ(c.outcome, 1) << c.start;
      EXPECT_EQ(e.cause, ArchiveException::badIndex);
      EXPECT_EQ(e.fileName, path.string());
    } catch (const FileException& e) {
      EXPECT_EQ(c.outcome, 2) << c.start;
      EXPECT_EQ(e.cause, FileException::endOfFile);
      EXPECT_EQ(e.fileName, path.string());
    }
  }
  // A whole signature with a header cut short.
  const fs::path path = folder / "short.res";
  // Six signature bytes and three header bytes: the signature passes, and the read then fails on
  // the 35 header bytes that are not there.
  WriteBytes(path, {'E', 'R', ' ', '3', '1', '0', 0, 0, 0});
  File file(path, File::modeRead);
  try {
    ReadResultsFrame(file);
    ADD_FAILURE();
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::endOfFile);
    EXPECT_EQ(e.fileName, path.string());
  }
}

// Compares the layout's answers with what can be worked out by hand for two squares. The same mesh
// is laid out three times, with a plain kind, with a kind that adds values, and with one square
// out of use.
TEST_F(ResultsFileTest, LayoutWalksInUseEntitiesWithInterfacesAndSectors) {
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares().string());
  const ResultsLayout layout(mesh, {0, false, false, false}, Facts(mesh, {"A", "B"}));
  int interfaces = 0, sectorVertices = 0;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (layout.IsInterface(e)) {
      ++interfaces;
      // The shared edge x = 1.
      EXPECT_EQ(mesh.vertices[static_cast<std::size_t>(mesh.edges[e].vertex[0])].x, 1.0f);
      EXPECT_EQ(mesh.vertices[static_cast<std::size_t>(mesh.edges[e].vertex[1])].x, 1.0f);
      // An edge of length 1 at a spacing of 0.25 has four segments and so three nodes between its
      // ends.
      EXPECT_EQ(mesh.edges[e].InnerNodes(), 3);
    }
  }
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    // Vertices out of use are passed over, since the sector counts and sizes expected below hold
    // for those in use.
    if (!layout.VertexInUse(v)) continue;
    // The two ends of the shared edge touch both A and B and need a vector for each side; the
    // other vertices in use see a single material.
    const bool onShared = mesh.vertices[v].x == 1.0f && (mesh.vertices[v].y == 0 || mesh.vertices[v].y == 1);
    EXPECT_EQ(layout.SectorCount(v), onShared ? 2 : 1) << v;
    if (onShared) ++sectorVertices;
    // kind 0: U and one vector per sector
    EXPECT_EQ(layout.VertexBytes(v, true), 4u + 8u * static_cast<unsigned>(layout.SectorCount(v)));
    // The raw form has no vectors, so one double per vertex is expected whatever the sector count.
    EXPECT_EQ(layout.VertexBytes(v, false), 8u);
  }
  EXPECT_EQ(interfaces, 1);
  EXPECT_EQ(sectorVertices, 2);
  // An inner node of an edge follows the same sum as a vertex: 4 + 8 = 12 bytes, or 4 + 8 + 8 = 20
  // where the edge is an interface with a vector on each side.
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    if (layout.EdgeInUse(e)) { EXPECT_EQ(layout.EdgeNodeBytes(e, true), layout.IsInterface(e) ? 20u : 12u); }

  // Transient electric: X everywhere, W beside every V.
  const ResultsLayout tv(mesh, {9, false, false, false}, Facts(mesh, {"A", "B"}));
  // With one sector this gives 4 + 16 + 4 = 24 bytes, with two 4 + 32 + 4 = 40, the same totals as
  // the edge nodes below.
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (tv.VertexInUse(v)) { EXPECT_EQ(tv.VertexBytes(v, true), 4u + 16u * static_cast<unsigned>(tv.SectorCount(v)) + 4u); }
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    if (tv.EdgeInUse(e)) { EXPECT_EQ(tv.EdgeNodeBytes(e, true), tv.IsInterface(e) ? 40u : 24u); }

  // Only A in use: the shared edge bounds the region, no interface, its vertices keep one vector
  // each but see a block out of use.
  const ResultsLayout left(mesh, {0, false, false, false}, Facts(mesh, {"A"}));
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) { EXPECT_FALSE(left.IsInterface(e)); }
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    // At this spacing the vertices beyond x = 1.5 are the right-hand corners at x = 2, which touch
    // B alone and so drop out with it.
    if (mesh.vertices[v].x > 1.5f) {
      EXPECT_FALSE(left.VertexInUse(v));
    }
    if (left.VertexInUse(v)) { EXPECT_EQ(left.SectorCount(v), 1); }
  }
}

// Vertices carry X throughout, while edges and blocks carry it according to whether a conducting
// block is involved. The test works out that condition from the mesh and compares it with the
// layout's answer.
TEST_F(ResultsFileTest, TransientMagneticRatesOnlyBesideConductingBlocks) {
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares().string());
  std::vector<BlockLabelFacts> facts = Facts(mesh, {"A", "B"});
  for (std::size_t i = 0; i < mesh.labels.size(); ++i)
    if (mesh.labels[i].name == "A") facts[i].conducting = true;
  const ResultsLayout layout(mesh, {7, false, false, false}, facts);
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (layout.VertexInUse(v)) {
      EXPECT_EQ(layout.VertexBytes(v, false), 16u);  // U and X at every vertex in use
    }
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    bool besideA = false;
    for (int side = 0; side < 2; ++side) {
      // An edge on the outline has a block on one side only. The test for a negative face comes
      // first, so that it is never turned into a huge unsigned index.
      const std::int32_t b = mesh.edges[e].face[side];
      besideA |= b >= 0 && layout.BlockConducting(static_cast<std::size_t>(b));
    }
    EXPECT_EQ(layout.EdgeHasX(e), besideA);
    // The sum is one double for U and a second one for X where the edge lies beside A.
    EXPECT_EQ(layout.EdgeNodeBytes(e, false), besideA ? 16u : 8u);
  }
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    // The expected sizes depend on the number of inner nodes. With 10 of them a conducting block
    // takes 168 raw and 164 final bytes, another block 80 and 120.
    const std::uint64_t n = static_cast<std::uint64_t>(mesh.blocks[b].innerCount);
    const bool conducting = layout.BlockConducting(b);
    EXPECT_EQ(layout.BlockBytes(b, false), conducting ? 8 + 16 * n : 8 * n);       // Q first, then U and X
    EXPECT_EQ(layout.BlockBytes(b, true), conducting ? 4 + 16 * n : 12 * n);       // Q, then U, V and X
  }
}

// Raw values must come back exactly, final ones as the nearest float. The file sizes are checked
// as well, so a value too many or too few is noticed even where the values happen to agree.
TEST_F(ResultsFileTest, RecordsRoundTripAndFinalRecordEndsWithThePermeabilityFlag) {
  const fs::path model = TwoSquares();
  const ResultsMesh mesh = ResultsMesh::Load(model.string());
  const ResultsLayout layout(mesh, {0, false, false, false}, Facts(mesh, {"A", "B"}));
  GeneralRawLayer raw;
  raw.Resize(layout);
  // The small addend keeps the value at index 0 away from zero, since the comparison below takes a
  // zero as a place that was not in the record. Being doubles, the values must survive bit for
  // bit.
  for (std::size_t i = 0; i < raw.U.size(); ++i) raw.U[i] = 0.1 * static_cast<double>(i) + 1e-12;
  const fs::path rawPath = folder / "raw.res";
  {
    File file(rawPath, File::modeCreate | File::modeWrite);
    WriteResultsFrame(file, {7, 1, 0});
    WriteGeneralRawLayer(file, layout, raw);
  }
  // 44 bytes of frame, 4 of permeability flag and then the raw values of the entities in use.
  EXPECT_EQ(fs::file_size(rawPath), 44u + 4u + layout.EntityBytes(false));
  GeneralRawLayer back;
  {
    File file(rawPath, File::modeRead);
    ReadResultsFrame(file);
    ReadGeneralRawLayer(file, layout, back, file.GetLength());
  }
  for (std::size_t i = 0; i < raw.U.size(); ++i) {
    // Entities in use carry their values; the places of those out of use stay 0.
    if (back.U[i] != 0) { EXPECT_EQ(back.U[i], raw.U[i]); }
  }

  GeneralFinalLayer final;
  final.Resize(layout);
  for (std::size_t i = 0; i < final.U.size(); ++i) final.U[i] = raw.U[i];
  // One third has no exact float, so the comparison after reading shows that vectors are narrowed
  // on the way to the file.
  for (std::size_t i = 0; i < final.V.size(); ++i) final.V[i] = {1.0 / 3.0 + static_cast<double>(i), -2.0};
  const fs::path finalPath = folder / "final.res";
  {
    File file(finalPath, File::modeCreate | File::modeWrite);
    WriteResultsFrame(file, {7, 1, 0});
    WriteGeneralFinalLayer(file, layout, final);
  }
  const std::vector<std::uint8_t> bytes = ReadBytes(finalPath);
  ASSERT_EQ(bytes.size(), 44u + layout.EntityBytes(true) + 4u);
  // The layer's permeability was left at its default, so the four bytes that close the record must
  // be zero.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()), std::vector<std::uint8_t>(4, 0));
  GeneralFinalLayer read;
  File file(finalPath, File::modeRead);
  ReadResultsFrame(file);
  ReadGeneralFinalLayer(file, layout, read, file.GetLength());
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (layout.VertexInUse(v)) {
      // The expected value goes through float and back, as a value does on its way through the
      // file. Comparing with the original double would fail for values such as 0.1.
      EXPECT_EQ(read.U[v], static_cast<double>(static_cast<float>(final.U[v])));
      // The base is the slot of the vertex's first sector; further sectors would follow directly
      // behind it.
      const std::size_t s = layout.VertexVectorBase(v);
      EXPECT_EQ(read.V[s].x, static_cast<double>(static_cast<float>(final.V[s].x)));
    }
}

TEST_F(ResultsFileTest, SizingALayerAgainSetsEveryValueToZero) {
  // A layer that held values is sized again for a layout of the same, fewer and more slots:
  // every array has the layout's length and only zeros, the second vectors only for kind 9.
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares().string());
  std::vector<BlockLabelFacts> facts = Facts(mesh, {"A", "B"});
  for (std::size_t i = 0; i < mesh.labels.size(); ++i)
    if (mesh.labels[i].name == "A") facts[i].conducting = true;
  // The two layouts differ in both respects that matter for sizing: the first has second vectors
  // and both squares, the second has neither second vectors nor B.
  const ResultsLayout both(mesh, {9, false, false, false}, facts), left(mesh, {0, false, false, false}, Facts(mesh, {"A"}));
  const ResultsLayout ac(mesh, {6, false, false, false}, Facts(mesh, {"A", "B"}));
  // One lambda serves lists of numbers and of vectors. The branch is chosen at compile time
  // because a double has no x or y, so the vector branch would not compile for it.
  const auto zeros = [](const auto& list) {
    for (const auto& v : list)
      if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Vec2d>) {
        if (v.x != 0 || v.y != 0) return false;
      } else if (v != 0) {
        return false;
      }
    return true;
  };
  // The two loops give four pairs: the same layout twice over, from more slots to fewer, and from
  // fewer to more.
  for (const ResultsLayout* first : {&both, &left})
    for (const ResultsLayout* second : {&both, &left}) {
      GeneralFinalLayer layer;
      layer.Resize(*first);
      ASSERT_GT(layer.V.size(), 0u);
      // Marks element 0 of each scalar list, which needs all three lists to have at least one
      // element for both layouts.
      for (double* list : {layer.U.data(), layer.X.data(), layer.Q.data()}) list[0] = 3;
      for (Vec2d& v : layer.V) v = {1, -1};
      for (Vec2d& w : layer.W) w = {2, -2};
      layer.Resize(*second);
      EXPECT_EQ(layer.U.size(), second->NodeCount());
      EXPECT_EQ(layer.V.size(), second->VectorCount());
      // A layer that goes from the kind with second vectors to one without must end with an empty
      // list, not with a zeroed one of the old length.
      EXPECT_EQ(layer.W.size(), second->HasW() ? second->VectorCount() : 0u);
      EXPECT_TRUE(zeros(layer.U) && zeros(layer.X) && zeros(layer.Q) && zeros(layer.V) && zeros(layer.W));
    }
  AcFinalLayer layer;
  // The AC layer is sized with a conductor count as well. Here the layout stays the same, the case
  // in which no list changes its length and old values could survive.
  layer.Resize(ac, 1);
  ASSERT_GT(layer.Fre.size(), 0u);
  for (Vec2d& v : layer.Fre) v = {1, 1};
  for (Vec2d& v : layer.Fim) v = {-1, 1};
  layer.Resize(ac, 1);
  EXPECT_EQ(layer.Fre.size(), ac.VectorCount());
  EXPECT_EQ(layer.Fim.size(), ac.VectorCount());
  EXPECT_TRUE(zeros(layer.Fre) && zeros(layer.Fim));
}

// Both records go into one file without a frame, so the test also shows that the raw reader stops
// exactly where the final record starts. Each entry gets a value of its own, which makes a shifted
// index visible.
TEST_F(ResultsFileTest, BlockRecordsRoundTripWithTheirRatesChargesAndSecondVectors) {
  // Static, transient magnetic (rates and charges beside the conducting block A) and transient
  // electric (second vectors): every block value of both layers comes back where it was.
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares().string());
  std::vector<BlockLabelFacts> facts = Facts(mesh, {"A", "B"});
  for (std::size_t i = 0; i < mesh.labels.size(); ++i)
    if (mesh.labels[i].name == "A") facts[i].conducting = true;
  for (const int kind : {0, 7, 9}) {
    const ResultsLayout layout(mesh, {kind, false, false, false}, facts);
    GeneralRawLayer raw;
    raw.Resize(layout);
    GeneralFinalLayer final;
    final.Resize(layout);
    for (std::size_t i = 0; i < raw.U.size(); ++i) {
      // Raw and final layers share the same numbers, so one index gives the expected value for
      // both forms. These steps of one from 1.5 are exact in float for the small indexes used
      // here.
      raw.U[i] = final.U[i] = 1.5 + static_cast<double>(i);
      if (!raw.X.empty()) raw.X[i] = final.X[i] = -0.25 - static_cast<double>(i);
    }
    for (std::size_t b = 0; b < raw.Q.size(); ++b) raw.Q[b] = final.Q[b] = 100.0 + static_cast<double>(b);
    for (std::size_t i = 0; i < final.V.size(); ++i) final.V[i] = {0.5 + static_cast<double>(i), -static_cast<double>(i)};
    for (std::size_t i = 0; i < final.W.size(); ++i) final.W[i] = {2.0 * static_cast<double>(i), 0.75};
    const fs::path path = folder / "layers.res";
    {
      File file(path, File::modeCreate | File::modeWrite);
      WriteGeneralRawLayer(file, layout, raw);
      WriteGeneralFinalLayer(file, layout, final);
    }
    // The permeability flag before the raw record and after the final one.
    EXPECT_EQ(fs::file_size(path), 4u + layout.EntityBytes(false) + layout.EntityBytes(true) + 4u) << "kind " << kind;
    GeneralRawLayer rawBack;
    GeneralFinalLayer finalBack;
    {
      File file(path, File::modeRead);
      // The file's length is passed as the limit although the final record still follows: the raw
      // reader takes what its layout asks for and leaves the rest.
      ReadGeneralRawLayer(file, layout, rawBack, file.GetLength());
      ReadGeneralFinalLayer(file, layout, finalBack, file.GetLength());
      // The final reader must use up the rest of the file, so nothing was left over or read twice.
      EXPECT_EQ(file.GetPosition(), file.GetLength()) << "kind " << kind;
    }
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    std::size_t checked = 0;
    for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
      if (!layout.BlockInUse(b)) continue;
      // A block without a charge has no place for it in the record, so the value set before
      // writing is lost and the reader's zero must remain.
      EXPECT_EQ(rawBack.Q[b], layout.BlockHasQ(b) ? raw.Q[b] : 0.0) << "kind " << kind;
      EXPECT_EQ(finalBack.Q[b], layout.BlockHasQ(b) ? single(final.Q[b]) : 0.0) << "kind " << kind;
      for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.blocks[b].innerCount); ++k, ++checked) {
        // Scalars and vectors are numbered separately. Vertices and edge nodes can have several
        // vector slots, so a block's vectors start at another index than its scalars, though both
        // advance by one per inner node.
        const std::size_t n = layout.BlockNodeBase(b) + k, s = layout.BlockVectorBase(b) + k;
        ASSERT_EQ(rawBack.U[n], raw.U[n]) << "kind " << kind;
        ASSERT_EQ(finalBack.U[n], single(final.U[n])) << "kind " << kind;
        ASSERT_EQ(finalBack.V[s].x, single(final.V[s].x)) << "kind " << kind;
        ASSERT_EQ(finalBack.V[s].y, single(final.V[s].y)) << "kind " << kind;
        // Rates are compared where the block has them; elsewhere the written numbers never reach
        // the file.
        if (layout.BlockHasX(b)) {
          ASSERT_EQ(rawBack.X[n], raw.X[n]) << "kind " << kind;
          ASSERT_EQ(finalBack.X[n], single(final.X[n])) << "kind " << kind;
        }
        if (layout.HasW()) {
          ASSERT_EQ(finalBack.W[s].x, single(final.W[s].x)) << "kind " << kind;
          ASSERT_EQ(finalBack.W[s].y, single(final.W[s].y)) << "kind " << kind;
        }
      }
    }
    // Guards against a pass without content: if no block were in use or none had inner nodes, the
    // comparisons above would not run at all.
    EXPECT_GT(checked, 0u);
  }
}

// Follows the order in which a file of several layers is made: the frame, a gap for the table, the
// records, and at the end the frame again with the table, once the size of a layer is known.
TEST_F(ResultsFileTest, LayeredFinalFilePlacesRecordsBehindTheLayerTable) {
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares().string());
  const ResultsLayout layout(mesh, {3, false, true, false}, Facts(mesh, {"A", "B"}));
  const fs::path path = folder / "layered.res";
  const std::vector<float> times = {0.1f, 0.2f, 0.3f};
  {
    File file(path, File::modeCreate | File::modeWrite);
    ResultsFileHeader h{11, 3, 0};
    WriteResultsFrame(file, h);
    // Leaves room for three floats of 4 bytes. The first record therefore starts at 44 + 12 = 56.
    file.Seek(4 * 3, File::current);
    const std::uint64_t p0 = file.GetPosition();
    GeneralFinalLayer layer;
    layer.Resize(layout);
    for (int i = 0; i < 3; ++i) {
      // Fills each layer with its own number, 1 to 3, so a record read from the wrong offset gives
      // itself away.
      std::fill(layer.U.begin(), layer.U.end(), i + 1.0);
      WriteGeneralFinalLayer(file, layout, layer);
      // One measurement is enough because the three records are written with the same layout and
      // have equal lengths. It includes the flag behind the entities.
      if (i == 0) h.layerSize = static_cast<std::int32_t>(file.GetPosition() - p0);
    }
    WriteFrameAndLayerTable(file, h, times);
  }
  File file(path, File::modeRead);
  const ResultsFileHeader h = ReadResultsFrame(file);
  const LayerTable table = ReadLayerTable(file, h, true);
  EXPECT_EQ(table.times, times);
  EXPECT_EQ(table.FirstRecordOffset(), 44u + 12u);
  EXPECT_EQ(static_cast<std::uint64_t>(h.layerSize), layout.EntityBytes(true) + 4u);
  // 0.26 lies 0.06 from the second time and 0.04 from the third, so the answer is index 2, counted
  // from zero.
  EXPECT_EQ(table.NearestLayer(0.26), 2u);
  // Transient with a computation step of 0: no table, the one record at 44.
  File again(path, File::modeRead);
  // The last argument says whether a table is expected. The header still counts three layers, yet
  // without a table a single record directly behind the frame is assumed.
  const LayerTable single = ReadLayerTable(again, ReadResultsFrame(again), false);
  EXPECT_EQ(single.Count(), 1u);
  EXPECT_EQ(single.FirstRecordOffset(), 44u);
  GeneralFinalLayer layer;
  file.Seek(static_cast<std::int64_t>(table.RecordOffset(2)), File::begin);
  // The offset one past the last layer serves as the end of the third record: 56 plus three layer
  // sizes.
  ReadGeneralFinalLayer(file, layout, layer, table.RecordOffset(3));
  // The first inner node of the last block lies late in the record, so a correct 3 there also
  // shows that the sections before it were read in step.
  EXPECT_EQ(layer.U[layout.BlockNodeBase(mesh.blocks.size() - 1)], 3.0);
}

// Nothing in the record says which labels it was written for, so a mismatch shows in its length.
// The test tries a record that is too long for the layout and one that is too short.
TEST_F(ResultsFileTest, RecordOfOtherLabelsIsRefusedInsteadOfReadOutOfStep) {
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares().string());
  const ResultsLayout both(mesh, {0, false, false, false}, Facts(mesh, {"A", "B"}));
  const ResultsLayout left(mesh, {0, false, false, false}, Facts(mesh, {"A"}));
  const fs::path path = folder / "both.res";
  {
    File file(path, File::modeCreate | File::modeWrite);
    WriteResultsFrame(file, {1, 1, 0});
    GeneralFinalLayer layer;
    layer.Resize(both);
    WriteGeneralFinalLayer(file, both, layer);
  }
  for (const ResultsLayout* layout : {&left}) {
    File file(path, File::modeRead);
    ReadResultsFrame(file);
    GeneralFinalLayer layer;
    try {
      // The layout with A alone asks for fewer bytes than the record of both squares holds.
      // Without the check of the length the values of B would be taken for those of later
      // sections.
      ReadGeneralFinalLayer(file, *layout, layer, file.GetLength());
      ADD_FAILURE() << "a record of other labels was read";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.cause, ArchiveException::badIndex);
      EXPECT_EQ(e.fileName, path.string());
    }
  }
  // The other way round: a record too short for the layout ends before its sections.
  const fs::path shortPath = folder / "left.res";
  {
    File file(shortPath, File::modeCreate | File::modeWrite);
    WriteResultsFrame(file, {1, 1, 0});
    GeneralFinalLayer layer;
    layer.Resize(left);
    WriteGeneralFinalLayer(file, left, layer);
  }
  File file(shortPath, File::modeRead);
  ReadResultsFrame(file);
  GeneralFinalLayer layer;
  // Here the layout asks for more than the file has left, and that too must end in an archive
  // error, not in one of reaching the end of the file.
  EXPECT_THROW(ReadGeneralFinalLayer(file, both, layer, file.GetLength()), ArchiveException);
}

// Compares a record gathered as a whole with the same record passed on in pieces. The fill is
// repeated identically for each run, so the bytes may differ only through the way they were split.
TEST_F(ResultsFileTest, RecordWrittenInPiecesHasTheBytesOfTheWholeRecord) {
  // Floats, doubles and bytes mixed, so that pieces end inside values; a piece smaller than a
  // value grows to hold it. Written after a header in plain files and in durable saves.
  const auto fill = [](RecordOut& out) {
    for (int i = 0; i < 5000; ++i) {
      out.Put(static_cast<float>(i) * 0.25f);
      out.Put(static_cast<double>(i) - 0.5);
      out.Put(static_cast<std::uint8_t>(i));
    }
  };
  const std::vector<std::uint8_t> head{7, 8, 9};
  const fs::path whole = folder / "whole.bin";
  {
    File file(whole, File::modeCreate | File::modeWrite);
    file.Write(head.data(), head.size());
    // Made without a file, the record gathers everything until it is written out; made with a file
    // and a piece size, as below, it passes its bytes on as it goes.
    RecordOut out;
    fill(out);
    out.WriteTo(file);
  }
  const std::vector<std::uint8_t> expected = ReadBytes(whole);
  // Each round of the fill adds 4 + 8 + 1 = 13 bytes, so 5000 rounds make 65000 bytes behind the
  // three of the header.
  ASSERT_EQ(expected.size(), head.size() + 5000u * 13u);
  // A piece of 3 bytes is smaller than a float. One of 4096 holds 315 rounds and one byte of the
  // next, so it ends inside a value. The largest has room for the complete record.
  for (const std::size_t piece : {std::size_t{3}, std::size_t{4096}, std::size_t{1} << 20})
    for (const bool durable : {false, true}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + (durable ? ", durable save" : ", plain file"));
      const fs::path path = folder / "pieces.bin";
      if (durable) {
        kv::base::AtomicSaveFile save(path, 0644, kv::base::SaveLinks::replace);
        save.Write(head.data(), head.size());
        RecordOut out(save, piece);
        fill(out);
        // The record must be finished before the save is committed, since bytes still held back
        // would otherwise be missing from the committed file.
        out.Finish();
        save.Commit();
      } else {
        File file(path, File::modeCreate | File::modeWrite);
        file.Write(head.data(), head.size());
        RecordOut out(file, piece);
        fill(out);
        // The same step for the plain file, taken while the file is still open; the record only
        // refers to it.
        out.Finish();
      }
      EXPECT_EQ(ReadBytes(path), expected);
    }
}

// The plain file supplies the expected bytes, so this test shows that the ways of saving agree;
// whether those bytes are right is checked by the tests that build them value by value.
TEST_F(ResultsFileTest, LargeFinalRecordSavedDurablyHasTheBytesOfAPlainFile) {
  // The blocks' records run to several megabytes and go to a durable save in pieces; a plain
  // file and a save that is not durable get them at once.
  const fs::path model = Strips();
  const ResultsMesh mesh = ResultsMesh::Load(model.string());
  const ResultsLayout layout(mesh, {0, false, false, false}, Facts(mesh, {"A", "B"}));
  // The limit is 2621440 bytes (5 times 2 to the 19th). A mesh that turned out coarser would make
  // the record too small for this test, so it stops here.
  ASSERT_GT(layout.EntityBytes(true), 5u << 19);
  GeneralFinalLayer final;
  final.Resize(layout);
  for (std::size_t i = 0; i < final.U.size(); ++i) final.U[i] = 0.125 * static_cast<double>(i);
  for (std::size_t i = 0; i < final.V.size(); ++i) final.V[i] = {static_cast<double>(i), -0.5 * static_cast<double>(i)};
  // Five bytes in front make the record start at an odd offset, so code that counted positions
  // from the start of the file would go wrong.
  const std::vector<std::uint8_t> head{1, 2, 3, 4, 5};
  const fs::path plain = folder / "plain.res";
  {
    File file(plain, File::modeCreate | File::modeWrite);
    file.Write(head.data(), head.size());
    WriteGeneralFinalLayer(file, layout, final);
  }
  const std::vector<std::uint8_t> expected = ReadBytes(plain);
  ASSERT_EQ(expected.size(), head.size() + layout.EntityBytes(true) + 4u);
  // Both saves go to the same path. The second one has to replace the file the first one
  // committed.
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable save" : "save that is not durable");
    const fs::path path = folder / "saved.res";
    kv::base::AtomicSaveFile save(path, 0644, kv::base::SaveLinks::replace);
    save.SetDurable(durable);
    save.Write(head.data(), head.size());
    WriteGeneralFinalLayer(save, layout, final);
    save.Commit();
    EXPECT_EQ(ReadBytes(path), expected);
  }
}

TEST_F(ResultsFileTest, RawRecordOfManyBlocksReadsBackBehindTheOtherSections) {
  // Many blocks of different record sizes (rates and charges in the conducting blocks A of the
  // transient magnetic kind); the record sits between other bytes and the reading ends right
  // behind it, from a file on disk and from one in memory.
  const ResultsMesh mesh = ResultsMesh::Load(Strips().string());
  std::vector<BlockLabelFacts> facts = Facts(mesh, {"A", "B"});
  for (std::size_t i = 0; i < mesh.labels.size(); ++i)
    if (mesh.labels[i].name == "A") facts[i].conducting = true;
  // In the static kind the blocks differ by their node counts alone; the other kind adds a charge
  // and rates to the blocks of A, so a block's place can't be had by multiplying one size.
  for (const int kind : {0, 7}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    const ResultsLayout layout(mesh, {kind, false, false, false}, facts);
    ASSERT_GT(mesh.blocks.size(), 100u);
    GeneralRawLayer raw;
    raw.Resize(layout);
    for (std::size_t i = 0; i < raw.U.size(); ++i) {
      raw.U[i] = 0.75 + static_cast<double>(i);
      // The rate is never zero, so a rate that was dropped can't be mistaken for the 0 expected in
      // blocks that have none.
      if (!raw.X.empty()) raw.X[i] = -1.0 / (1.0 + static_cast<double>(i));
    }
    for (std::size_t b = 0; b < raw.Q.size(); ++b) raw.Q[b] = 10.0 + static_cast<double>(b);
    const fs::path path = folder / "raw.res";
    const std::vector<std::uint8_t> before{9, 8, 7}, after{6, 5, 4, 3};
    {
      File file(path, File::modeCreate | File::modeWrite);
      file.Write(before.data(), before.size());
      WriteGeneralRawLayer(file, layout, raw);
      file.Write(after.data(), after.size());
    }
    File disk(path, File::modeRead);
    // The memory file gets a copy of the bytes on disk, so the two reads differ in the kind of
    // file and in nothing else.
    kv::base::MemFile memory;
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    memory.Write(bytes.data(), bytes.size());
    // The casts bring both objects to one pointer type, which the braced list needs to be usable
    // in the loop.
    for (File* file : {static_cast<File*>(&disk), static_cast<File*>(&memory)}) {
      // Skips the three bytes in front. It is needed for the memory file too, which stands at its
      // end after being filled.
      file->Seek(static_cast<std::int64_t>(before.size()), File::begin);
      GeneralRawLayer back;
      ReadGeneralRawLayer(*file, layout, back, file->GetLength());
      // The four bytes behind the record must stay unread even though the limit passed in would
      // allow taking them.
      EXPECT_EQ(file->GetPosition(), file->GetLength() - after.size());
      std::size_t checked = 0;
      for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
        if (!layout.BlockInUse(b)) continue;
        // Blocks without a charge must show the zero from sizing, which also proves that no
        // neighbour's value slipped into their place.
        ASSERT_EQ(back.Q[b], layout.BlockHasQ(b) ? raw.Q[b] : 0.0) << "block " << b;
        for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.blocks[b].innerCount); ++k, ++checked) {
          const std::size_t n = layout.BlockNodeBase(b) + k;
          ASSERT_EQ(back.U[n], raw.U[n]) << "block " << b;
          ASSERT_EQ(back.X[n], layout.BlockHasX(b) ? raw.X[n] : 0.0) << "block " << b;
        }
      }
      // Makes sure the mesh was fine enough for the comparison to cover a large record.
      EXPECT_GT(checked, 50000u);
      // Every vertex and edge node too.
      for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        if (!layout.VertexInUse(v)) continue;
        ASSERT_EQ(back.U[v], raw.U[v]);
      }
    }
    // A record cut short is refused before any of it is taken.
    GeneralRawLayer cut;
    disk.Seek(static_cast<std::int64_t>(before.size()), File::begin);
    // The limit lies 8 bytes, one double, before the end of the record. The file itself has the
    // bytes, so it is the limit that must cause the refusal.
    EXPECT_THROW(ReadGeneralRawLayer(disk, layout, cut, disk.GetLength() - after.size() - 8), ArchiveException);
  }
}

// Builds the expected bytes from single values in the documented order and compares them with what
// the writers produce. Reading them back then shows that the readers use the same order and sizes.
TEST_F(ResultsFileTest, AcRecordsHaveTheirEntitiesBytesInRecordOrderOnEveryKindOfFile) {
  // Fine enough for the records to be made in many groups; with an interface and shared
  // vertices (A and B differ), and with B out of use.
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares(0.02f).string());
  const ResultsProblem ac{6, false, false, false};
  struct Case {
    const char* name;
    std::vector<BlockLabelFacts> facts;
  };
  const Case cases[] = {{"A and B", Facts(mesh, {"A", "B"})}, {"only A", Facts(mesh, {"A"})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResultsLayout layout(mesh, ac, c.facts);
    AcRawLayer raw;
    // Two conductors take four floats in the list, two for each, which is where the 8 bytes per
    // conductor in the record's length come from.
    raw.Resize(layout, 2);
    raw.conductors = {1.5f, -2.5f, 3.25f, 0.125f};
    for (std::size_t i = 0; i < raw.re.size(); ++i) {
      // Real and imaginary parts follow different formulas, so that swapping them changes the
      // bytes.
      raw.re[i] = 0.1 * static_cast<double>(i) + 1e-12;
      raw.im[i] = -1.0 / (1.0 + static_cast<double>(i));
    }
    AcFinalLayer final;
    final.Resize(layout, 2);
    final.conductors = raw.conductors;
    final.re = raw.re;
    final.im = raw.im;
    for (std::size_t s = 0; s < final.Fre.size(); ++s) {
      final.Fre[s] = {1.0 / 3.0 + static_cast<double>(s), -2.0 * static_cast<double>(s)};
      final.Fim[s] = {0.7 * static_cast<double>(s), 5.0 + static_cast<double>(s)};
    }
    // The records as their order states them, value by value.
    RecordOut rawOut, finalOut;
    for (float v : raw.conductors) rawOut.Put(v);
    // The two parts of a node stand side by side in the record, not as one list behind the other.
    ForEachNodeInUse(layout, [&](std::size_t i) {
      rawOut.Put(raw.re[i]);
      rawOut.Put(raw.im[i]);
    });
    for (float v : final.conductors) finalOut.Put(v);
    // The empty last callback belongs to slots that merely repeat another one. They have no bytes
    // in the record, so a writer has nothing to put for them.
    ForEachFinalEntity(
        layout,
        [&](std::size_t i) {
          finalOut.F(final.re[i]);
          finalOut.F(final.im[i]);
        },
        [&](std::size_t s) {
          finalOut.V(final.Fre[s]);
          finalOut.V(final.Fim[s]);
        },
        [](std::size_t, std::size_t) {});
    kv::base::MemFile expected;
    // The raw record has its permeability section in front and the final record has it behind, so
    // in the joined bytes the two sections enclose the values of both records.
    WritePermeabilitySection(expected, raw.blocks);
    rawOut.WriteTo(expected);
    finalOut.WriteTo(expected);
    WritePermeabilitySection(expected, final.permeability);
    const std::vector<std::uint8_t> want = expected.Detach();
    ASSERT_GT(want.size(), std::size_t{100000});

    // Both records are written by one function in the order of the expected bytes, and that
    // function is then run on each kind of file.
    const auto written = [&](File& file) {
      WriteAcRawLayer(file, layout, raw);
      WriteAcFinalLayer(file, layout, final);
    };
    const fs::path saved = ExpectTheBytesOnEveryKindOfFile(written, want);

    // And they read back.
    File in(saved, File::modeRead);
    // The raw record starts at 0, so its end equals its length: 4 bytes of flag, 16 for the two
    // conductors, then the entities.
    const std::uint64_t rawEnd = 4 + 8 * 2 + layout.EntityBytes(false);
    AcRawLayer rawBack;
    ReadAcRawLayer(in, layout, rawBack, 2, rawEnd);
    std::size_t inUse = 0;
    // Compares just the nodes in use, as the others were given values that are not part of the
    // record.
    ForEachNodeInUse(layout, [&](std::size_t i) {
      ++inUse;
      EXPECT_EQ(rawBack.re[i], raw.re[i]);
      EXPECT_EQ(rawBack.im[i], raw.im[i]);
    });
    EXPECT_GT(inUse, std::size_t{1000});
    AcFinalLayer finalBack;
    // Continues where the raw reader stopped, so its start depends on that reader having used up
    // its record exactly.
    ReadAcFinalLayer(in, layout, finalBack, 2, in.GetLength());
    EXPECT_EQ(finalBack.conductors, final.conductors);
  }
}

// Spells out the record order by walking vertices, edges and blocks itself instead of using the
// layout's visitors, so a mistake in their order would show as different bytes.
TEST_F(ResultsFileTest, GeneralRecordsHaveTheirEntitiesBytesInRecordOrderOnEveryKindOfFile) {
  // Fine enough for the records to be made in many groups; with an interface and shared
  // vertices, and with B out of use. Static, transient magnetic (rates and charges beside the
  // conducting block A) and transient electric (second vectors).
  const ResultsMesh mesh = ResultsMesh::Load(TwoSquares(0.02f).string());
  struct Case {
    const char* name;
    int kind;
    std::vector<BlockLabelFacts> facts;
  };
  std::vector<Case> cases;
  for (const int kind : {0, 7, 9}) {
    cases.push_back({"A and B", kind, Facts(mesh, {"A", "B"})});
    cases.push_back({"only A", kind, Facts(mesh, {"A"})});
  }
  // A is made conducting in each case, whatever the kind, and the layout decides whether this adds
  // charges and rates.
  for (Case& c : cases)
    for (std::size_t i = 0; i < mesh.labels.size(); ++i)
      if (mesh.labels[i].name == "A") c.facts[i].conducting = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(c.kind));
    const ResultsLayout layout(mesh, {c.kind, false, false, false}, c.facts);
    GeneralRawLayer raw;
    raw.Resize(layout);
    GeneralFinalLayer final;
    final.Resize(layout);
    for (std::size_t i = 0; i < raw.U.size(); ++i) {
      raw.U[i] = final.U[i] = 0.1 * static_cast<double>(i) + 1e-12;
      if (!raw.X.empty()) raw.X[i] = final.X[i] = -1.0 / (1.0 + static_cast<double>(i));
    }
    for (std::size_t k = 0; k < raw.Q.size(); ++k) raw.Q[k] = final.Q[k] = 100.0 + static_cast<double>(k);
    for (std::size_t s = 0; s < final.V.size(); ++s) final.V[s] = {1.0 / 3.0 + static_cast<double>(s), -2.0 * static_cast<double>(s)};
    for (std::size_t s = 0; s < final.W.size(); ++s) final.W[s] = {0.7 * static_cast<double>(s), 5.0 + static_cast<double>(s)};
    // The records as their order states them, value by value: vertices, edges' inner nodes,
    // blocks (each its charge, then its inner nodes).
    RecordOut rawOut, finalOut;
    const bool w = layout.HasW();
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
      if (!layout.VertexInUse(v)) continue;
      rawOut.Put(raw.U[v]);
      if (layout.HasX()) rawOut.Put(raw.X[v]);
      finalOut.F(final.U[v]);
      // At a vertex each second vector directly follows the first vector of its sector, and the
      // rate closes the entry after the last sector.
      for (int s = 0; s < layout.SectorCount(v); ++s) {
        finalOut.V(final.V[layout.VertexVectorBase(v) + static_cast<std::size_t>(s)]);
        if (w) finalOut.V(final.W[layout.VertexVectorBase(v) + static_cast<std::size_t>(s)]);
      }
      if (layout.HasX()) finalOut.F(final.X[v]);
    }
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
      if (!layout.EdgeInUse(e)) continue;
      const bool x = layout.EdgeHasX(e), two = layout.IsInterface(e);
      for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.edges[e].InnerNodes()); ++k) {
        // Two vector slots are set aside for each edge node, interface or not: node 3 has slots 6
        // and 7 behind the edge's base. The second one is written for interfaces alone.
        const std::size_t n = layout.EdgeNodeBase(e) + k, s = layout.EdgeVectorBase(e) + 2 * k;
        rawOut.Put(raw.U[n]);
        if (x) rawOut.Put(raw.X[n]);
        finalOut.F(final.U[n]);
        finalOut.V(final.V[s]);
        if (two) finalOut.V(final.V[s + 1]);
        // Unlike at a vertex, the rate comes before the second vectors here, and these follow as a
        // group behind the first vectors of both sides.
        if (x) finalOut.F(final.X[n]);
        if (w) {
          finalOut.V(final.W[s]);
          if (two) finalOut.V(final.W[s + 1]);
        }
      }
    }
    for (std::size_t k = 0; k < mesh.blocks.size(); ++k) {
      if (!layout.BlockInUse(k)) continue;
      // The charge stands once per block in front of its nodes, and a block without one leaves no
      // gap.
      if (layout.BlockHasQ(k)) {
        rawOut.Put(raw.Q[k]);
        finalOut.F(final.Q[k]);
      }
      for (std::size_t i = 0; i < static_cast<std::size_t>(mesh.blocks[k].innerCount); ++i) {
        // Inside a block a node has a single vector slot, so the slot advances with the node and
        // not by two as on edges.
        const std::size_t n = layout.BlockNodeBase(k) + i, s = layout.BlockVectorBase(k) + i;
        rawOut.Put(raw.U[n]);
        if (layout.BlockHasX(k)) rawOut.Put(raw.X[n]);
        finalOut.F(final.U[n]);
        finalOut.V(final.V[s]);
        if (layout.BlockHasX(k)) finalOut.F(final.X[n]);
        if (w) finalOut.V(final.W[s]);
      }
    }
    kv::base::MemFile expected;
    WritePermeabilitySection(expected, raw.permeability);
    rawOut.WriteTo(expected);
    finalOut.WriteTo(expected);
    WritePermeabilitySection(expected, final.permeability);
    const std::vector<std::uint8_t> want = expected.Detach();
    // The 8 bytes are the two permeability flags of 4 bytes, one per record. This ties the
    // hand-made record to the sizes the layout reports.
    ASSERT_EQ(want.size(), 8u + layout.EntityBytes(false) + layout.EntityBytes(true));
    ASSERT_GT(want.size(), std::size_t{50000});  // a dozen groups or more

    const auto written = [&](File& file) {
      WriteGeneralRawLayer(file, layout, raw);
      WriteGeneralFinalLayer(file, layout, final);
    };
    ExpectTheBytesOnEveryKindOfFile(written, want);
  }
}

// The names are made of the thread's id and a counter, so the test can foretell them as long as it
// makes the call on its own thread.
TEST_F(ResultsFileTest, TemporaryNameMoveSkipsTakenNamesAndNeverReplaces) {
  const fs::path results = folder / "problem.res";
  WriteBytes(results, {1, 2, 3});
  const std::string thread = std::to_string(static_cast<unsigned long>(gettid()));
  const fs::path taken = folder / (thread + "_0001.res");
  // Occupies the first name, which forces the move on to the second one. The content is compared
  // later to show that this file was left alone.
  WriteBytes(taken, {9});
  const fs::path moved = MoveToTemporaryName(results);
  EXPECT_EQ(moved, folder / (thread + "_0002.res"));
  // The old name must be gone, as the file is moved and not copied.
  EXPECT_FALSE(fs::exists(results));
  EXPECT_EQ(ReadBytes(taken), std::vector<std::uint8_t>{9});
  EXPECT_EQ(ReadBytes(moved), (std::vector<std::uint8_t>{1, 2, 3}));

  // A long folder name is not cut.
  fs::path deep = folder;
  // Six nested folders of 60 characters add 366 characters with their separators, while each
  // single name stays well below the usual limit of 255.
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const fs::path longResults = deep / "p.res";
  ASSERT_GT(longResults.string().size(), 300u);
  WriteBytes(longResults, {4});
  const fs::path longMoved = MoveToTemporaryName(longResults);
  EXPECT_EQ(longMoved.parent_path(), deep);
  // The results path keeps the folder and the name of the problem file and changes the extension,
  // for long paths as well.
  EXPECT_EQ(ResultsPathOf((deep / "p.pbm").string()), longResults.string());
}

// Damages valid files at random and accepts two results: the file is read anyway, or one of the
// two known exception types is thrown. Another exception type would leave the loop and fail the
// test.
TEST_F(ResultsFileTest, DamagedFilesGiveFileOrArchiveErrorsOnly) {
  const fs::path model = TwoSquares();
  const ResultsMesh mesh = ResultsMesh::Load(model.string());
  const ResultsLayout layout(mesh, {7, false, false, true}, Facts(mesh, {"A", "B"}));
  const fs::path path = folder / "good.res";
  {
    File file(path, File::modeCreate | File::modeWrite);
    WriteResultsFrame(file, {1, 1, 0});
    GeneralFinalLayer layer;
    layer.Resize(layout);
    // Fills the optional sections too, so that damage can also hit their counts and entries and
    // not just the plain values.
    layer.circuit.count = 2;
    layer.circuit.values.assign(16, 1);
    layer.permeability.flag = 1;
    // One entry for each block in use, the number that belongs to this layout.
    layer.permeability.entries.resize(layout.BlocksInUse().size());
    WriteGeneralFinalLayer(file, layout, layer);
  }
  const std::vector<std::uint8_t> good = ReadBytes(path);
  const std::vector<std::uint8_t> goodModel = ReadBytes(model);
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(5);
  const fs::path bad = folder / "bad.res";
  const fs::path badModel = folder / "bad.mod";
  for (int round = 0; round < 300; ++round) {
    // Odd rounds damage the results file and even ones the model file, 150 rounds for each.
    std::vector<std::uint8_t> bytes = round % 2 ? good : goodModel;
    // Every third round also cuts the file, to between 0 bytes and one less than its full length.
    // As 3 is odd, the cuts fall on both kinds of file in turn.
    if (round % 3 == 0) bytes.resize(random() % bytes.size());
    // Up to four bytes are overwritten; a place can be hit twice or get its old value back. The
    // check for an empty file avoids a remainder by zero after a cut to length 0.
    for (int k = 0; k < 4; ++k)
      if (!bytes.empty()) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    try {
      if (round % 2) {
        WriteBytes(bad, bytes);
        File file(bad, File::modeRead);
        ReadResultsFrame(file);
        // A new layer per round keeps values from an earlier, partly read file out of this one.
        GeneralFinalLayer layer;
        ReadGeneralFinalLayer(file, layout, layer, file.GetLength());
      } else {
        WriteBytes(badModel, bytes);
        const ResultsMesh damaged = ResultsMesh::Load(badModel.string());
        // A damaged model that still loads goes on into a layout, since wrong indexes or counts
        // may come to light only when the mesh is walked.
        const ResultsLayout l(damaged, {0, false, false, false}, Facts(damaged, {"A", "B"}));
        (void)l.EntityBytes(true);
      }
    } catch (const ArchiveException&) {
    } catch (const FileException&) {
    }
  }
}

}  // namespace
