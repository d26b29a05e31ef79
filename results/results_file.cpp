/*
 * Reads and writes the fixed front part of a results file and derives the names such files go by.
 * A reader calls ReadResultsFrame and then ReadLayerTable, each starting where the one before left
 * the file position; a writer does both steps with WriteFrameAndLayerTable. The header fields are
 * put together byte by byte at fixed offsets, so neither struct padding nor the machine's byte
 * order affects them. The path functions at the end give the final, staged and temporary names.
 */
#include "results/results_file.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file_exception.h"
#include "kit/format/file_signature.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

namespace {

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutI32(std::uint8_t* p, std::int32_t value) {
  // The conversion to unsigned keeps the bit pattern, so negative values survive the round trip:
  // -2 is stored as FE FF FF FF.
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t GetI32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of 0x80
  // or more would run into the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

}  // namespace

void ResultsFileHeader::Encode(std::uint8_t out[kResultsHeaderBytes]) const {
  // Clearing first gives every byte between the named fields a defined value. The offsets count
  // from the header, so in the file the time stamp is at 6, the layer count at 12 and the layer
  // size at 22.
  std::memset(out, 0, kResultsHeaderBytes);
  PutI32(out + 0, timeStamp);
  PutU16(out + 6, layerCount);
  PutI32(out + 16, layerSize);
}

ResultsFileHeader ResultsFileHeader::Decode(const std::uint8_t in[kResultsHeaderBytes]) {
  ResultsFileHeader h;
  h.timeStamp = GetI32(in + 0);
  h.layerCount = GetU16(in + 6);
  h.layerSize = GetI32(in + 16);
  return h;
}

std::int32_t CurrentResultsTimeStamp() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // Keeps the low 32 bits, so the stamp turns negative once the seconds pass 2147483647:
  // 2147483648 becomes -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
}

ResultsFileHeader ReadResultsFrame(File& file) {
  FileSignature signature{kResultsMagic, kResultsVersionText, 0};
  ReadFileSignature(file, signature);
  std::uint8_t bytes[kResultsHeaderBytes];
  // A short read is an error here, so Decode only ever gets 38 bytes that came from the file.
  if (file.Read(bytes, sizeof bytes) != sizeof bytes) FileException::ThrowEndOfFile(file.PathText());
  return ResultsFileHeader::Decode(bytes);
}

void WriteResultsFrame(File& file, const ResultsFileHeader& header) {
  std::uint8_t bytes[kResultsBodyOffset];
  // Copies 2 and 4 characters, leaving out the terminating zeros of both constants.
  std::memcpy(bytes, kResultsMagic, 2);
  std::memcpy(bytes + 2, kResultsVersionText, 4);
  header.Encode(bytes + kResultsSignatureBytes);
  file.Seek(0, File::begin);
  file.Write(bytes, sizeof bytes);
}

// The strict comparison keeps the earlier index on a tie: for times 0, 1, 2 and t = 0.5 the result
// is 0. An empty table, or a t that is not a number, gives 0 as well.
std::size_t LayerTable::NearestLayer(double t) const {
  std::size_t best = 0;
  double bestDistance = INFINITY;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double d = std::fabs(static_cast<double>(times[i]) - t);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

LayerTable ReadLayerTable(File& file, const ResultsFileHeader& header, bool layered) {
  LayerTable table;
  table.layered = layered;
  if (!layered) return table;
  const std::size_t n = header.layerCount;
  if (n == 0 || header.layerSize <= 0) throw ArchiveException(ArchiveException::badIndex, file.PathText());
  // Counted in 64 bits, as 65535 layers of a large size exceed 32. With 3 layers of 1000 bytes, 12
  // + 3000 = 3012 bytes must remain; otherwise the end-of-file exception is raised before anything
  // is read.
  const std::uint64_t need = 4 * static_cast<std::uint64_t>(n) + n * static_cast<std::uint64_t>(header.layerSize);
  if (file.BytesLeft() < need) FileException::ThrowEndOfFile(file.PathText());
  table.times.resize(n);
  std::vector<std::uint8_t> bytes(4 * n);
  file.ReadExact(bytes.data(), bytes.size());
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&table.times[i], bytes.data() + 4 * i, 4);
  table.layerSize = header.layerSize;
  return table;
}

void WriteFrameAndLayerTable(File& file, const ResultsFileHeader& header, const std::vector<float>& times) {
  WriteResultsFrame(file, header);
  // The frame leaves the position at 44, so the times follow without a seek. An empty list stands
  // for results that are not layered.
  if (!times.empty()) file.Write(times.data(), 4 * times.size());
}

std::string ResultsPathOf(const std::string& problemPath) { return MergePath(".res", problemPath, "pn"); }

// The suffix is appended to the whole name, as in "a.res.part", so the staged file lies in the
// same folder as the results.
std::string StagedResultsPathOf(const std::string& problemPath) { return ResultsPathOf(problemPath) + ".part"; }

std::filesystem::path MoveToTemporaryName(const std::filesystem::path& path) {
  const unsigned long thread = static_cast<unsigned long>(gettid());
  const std::string source = path.string();
  for (long counter = 1; counter < 1000000; ++counter) {
    char text[64];
    // The precision pads to four digits and lets larger numbers grow: thread 812 gives "812_0007"
    // and later "812_12345".
    std::snprintf(text, sizeof text, "%lu_%.4ld", thread, counter);
    const std::filesystem::path target = MergePath(text, source, "pe");
    // This test only skips names that are plainly taken; the rename, which refuses to replace a
    // file, has the final say.
    if (File::Exists(target)) continue;
    const int error = kv::base::RenameNoReplace(path, target);
    if (error == 0) return target;
    if (error == EEXIST) continue;  // taken between the test and the move: try the next name
    // Any error other than a taken name would come back with the next name too, so it ends the
    // search and is reported for the source file.
    FileException::ThrowErrno(error, source);
  }
  FileException::ThrowErrno(EEXIST, source);
}

}  // namespace kv::post
