#pragma once
// The framing of the picture-settings file that every postprocessor's field views share:
// signature "ES", version " 321", a 20-byte prolog, records of a 16-bit length (tag word plus
// payload), a tag word (tag in bits 0-7, kind or index in bits 8-13) and a payload, ended by a
// length of 0. The contour record is the same in every postprocessor. Each postprocessor's
// view-settings record is its own; its tags live in Layout below, with the payload sizes the
// reader and the writer both take from there.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "post/values/contour.h"

namespace kv::post::values {

struct PictureFileResult {
  bool ok = false;
  std::string error;  ///< why it failed, naming the file
  std::vector<std::string> warnings;
};

namespace picture_file {

namespace Layout {
inline constexpr char kSignature[2] = {'E', 'S'};
inline constexpr char kVersion[4] = {' ', '3', '2', '1'};
inline constexpr std::size_t kHeaderBytes = 6, kPrologBytes = 20;
inline constexpr std::uint8_t kViewSettings = 10, kContour = 20, kBranch = 21, kBranchHeader = 22, kPart = 23;
inline constexpr std::uint8_t kFrame = 5, kFrameSquares = 6, kPickStep = 7, kVisible = 8, kDisplayFlags = 50,
                              kColourQuantity = 51, kColourCount = 57, kRange = 60, kGridStep = 70, kVectorScale = 71,
                              kVectorKind = 55, kTensorKind = 56, kIsolineStep = 72, kFirstIsoline = 75,
                              kTensorScale = 73, kDeformationScale = 74, kPhase = 80, kComponent = 81;
inline constexpr std::size_t kBranchHeaderPayload = 18, kPartPayload = 30;
/// Payloads of the view-settings sub-records: a 16-bit word, a double, a pair of doubles, a
/// rectangle of four floats, the frame's two squares, a direction of two floats.
inline constexpr std::size_t kWordPayload = 2, kDoublePayload = 8, kRangePayload = 16, kRectPayload = 16,
                             kSquaresPayload = 32, kDirectionPayload = 8;
}  // namespace Layout

/// Little-endian writer.
class Out {
public:
  std::vector<std::uint8_t> bytes;
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U16(std::uint16_t v) { U8(static_cast<std::uint8_t>(v)), U8(static_cast<std::uint8_t>(v >> 8)); }
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v) { U16(static_cast<std::uint16_t>(v)), U16(static_cast<std::uint16_t>(v >> 16)); }
  void F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void F64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    U32(static_cast<std::uint32_t>(u)), U32(static_cast<std::uint32_t>(u >> 32));
  }
  void Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  /// Starts a record: length placeholder and tag word; returns its position.
  std::size_t Begin(std::uint8_t tag, int high) {
    const std::size_t at = bytes.size();
    I16(2);
    U16(static_cast<std::uint16_t>(tag | ((high & 0x3F) << 8)));
    return at;
  }
  /// Ends the record begun at `at`: false when its payload does not fit the int16 length.
  bool End(std::size_t at) {
    const std::size_t length = bytes.size() - at - 2;
    if (length > 32767) return false;
    bytes[at] = static_cast<std::uint8_t>(length), bytes[at + 1] = static_cast<std::uint8_t>(length >> 8);
    return true;
  }
  /// Signature, version and the prolog ('g' grey or 'c' colour, a zero flag word, 17 zeros).
  void Head(bool greyScale);
};

/// Bounded little-endian reader over a span of bytes; callers check Has before reading.
class In {
public:
  In(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::size_t Left() const { return n_ - at_; }
  bool Has(std::size_t k) const { return Left() >= k; }
  std::uint16_t U16() {
    const std::uint16_t v = static_cast<std::uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  float F32() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += 4;
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  double F64() {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(p_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += 8;
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  In Sub(std::size_t n) {
    In s(p_ + at_, n);
    at_ += n;
    return s;
  }
  const std::uint8_t* Here() const { return p_ + at_; }
  void Skip(std::size_t n) { at_ += n; }

private:
  const std::uint8_t* p_;
  std::size_t n_, at_ = 0;
};

struct RecordHeader {
  std::size_t payload = 0;  ///< bytes after the tag word
  std::uint16_t tagWord = 0;
  std::uint8_t Tag() const { return static_cast<std::uint8_t>(tagWord & 0xFF); }
  int High() const { return (tagWord >> 8) & 0x3F; }
};

enum class HeaderRead { kRecord, kEnd, kCut, kTooLong };

/// Reads a record header: the end at a length of 0 or less, kCut when fewer than the four
/// header bytes are left, kTooLong when the payload runs past the bytes left.
HeaderRead ReadHeader(In& in, RecordHeader& h);

/// A stored number as the views keep it: nullopt when it is not finite there (a damaged
/// record; the writers never store one).
std::optional<float> Finite(double value);

/// Appends a contour record's branches (lengths divided by the unit's metres); false when a
/// branch is too long for the format.
bool WriteContour(Out& o, const Contour& k, double metresPerUnit);

/// What a reader does with a stored contour part (converted to document units): `drawn` is
/// the stored flag; an edge part (not drawn) is looked up in the model by the reader.
using ContourPartReader = std::function<void(Contour& contour, Branch& branch, LinePart part, bool drawn)>;
/// Reads one contour record into the contour (cleared first); false on a damaged sub-record.
bool ReadContour(In in, double unitsPerMetre, Contour& k, const ContourPartReader& addPart);

/// The old file's records in their order, leaving out those of the kind and, when
/// `dropContours`, every contour record; a damaged tail is dropped with a warning.
void CopyOtherRecords(Out& o, const std::vector<std::uint8_t>& old, int kind, bool dropContours,
                      std::vector<std::string>& warnings);

/// Saves atomically what `build` makes of the existing file's bytes (empty when there is
/// none); an existing file that is not a picture-settings file of this or an older version is
/// refused and left as it is.
PictureFileResult SaveFile(const std::filesystem::path& path,
                           const std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& old,
                                                                         std::vector<std::string>& warnings)>& build);

/// Reads the file and hands every top-level record to `apply` (false: a damaged record). The
/// file is read whole and checked before anything is handed on, so a caller that applies to a
/// copy loses nothing of a damaged file.
PictureFileResult LoadFile(const std::filesystem::path& path,
                           const std::function<bool(const RecordHeader& header, In payload)>& apply);

}  // namespace picture_file
}  // namespace kv::post::values
