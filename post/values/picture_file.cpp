/*
 * Reads and writes a file made of nested length-prefixed records. LoadFile and SaveFile check the
 * header first; LoadFile then passes each top-level record to a callback, while SaveFile lets a
 * callback build the new bytes from the old ones. ReadHeader is the single place where record
 * framing is decoded, and contour reading, record copying and loading all step through it.
 * CopyOtherRecords serves such a build callback by carrying over records it does not rewrite;
 * neither it nor WriteContour writes the closing zero length.
 */
#include "post/values/picture_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/base/io/atomic_file.h"

namespace kv::post::values::picture_file {

// Writes 2 + 4 + 1 + 2 + 17 = 26 bytes, which must stay equal to kHeaderBytes + kPrologBytes,
// because the readers skip exactly that many to reach the first record.
void Out::Head(bool greyScale) {
  Raw(Layout::kSignature, 2);
  Raw(Layout::kVersion, 4);
  U8(greyScale ? 'g' : 'c');
  U16(0);
  for (int i = 0; i < 17; ++i) U8(0);
}

HeaderRead ReadHeader(In& in, RecordHeader& h) {
  if (!in.Has(2)) return HeaderRead::kCut;
  const int length = in.I16();
  if (length <= 0) return HeaderRead::kEnd;
  if (!in.Has(2)) return HeaderRead::kCut;
  h.tagWord = in.U16();
  // The length counts the tag word, so 20 means 18 payload bytes. A length of 1 is taken as an
  // empty payload instead of wrapping around to a huge size.
  h.payload = static_cast<std::size_t>(length) < 2 ? 0 : static_cast<std::size_t>(length) - 2;
  // On success `in` stands at the payload, which the caller must consume with Sub or Skip before
  // the next header is read.
  if (!in.Has(h.payload)) return HeaderRead::kTooLong;
  return HeaderRead::kRecord;
}

std::optional<float> Finite(double value) {
  // The check follows the narrowing to float, so a finite double beyond float range, such as
  // 1e300, is refused as well.
  const float f = static_cast<float>(value);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

bool WriteContour(Out& o, const Contour& k, double m) {
  for (const Branch& b : k.Branches()) {
    // Records nest: the header and part records lie inside the branch record, whose length is
    // filled in last by End and so covers them all.
    const std::size_t branch = o.Begin(Layout::kBranch, 0);
    const std::size_t header = o.Begin(Layout::kBranchHeader, 0);
    o.U16(static_cast<std::uint16_t>(((b.flags & BranchFlags::kHasDrawn) ? 1 : 0) | (b.Closed() ? 2 : 0)));
    o.F64(b.length * m);
    o.F64(b.Closed() ? b.area * m * m : 0.0);
    o.End(header);
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
      const LinePart& p = b.parts[i];
      // An edge chain is stored as one part from its first start to its last end.
      std::size_t last = i;
      // A drawn part is stored alone. An edge part runs on to the one flagged kChainLast, or stops
      // before a drawn part or the end of the branch. With edge, edge (last), drawn, the first
      // record spans parts 0 and 1, and the loop goes on at part 2.
      if (!p.IsDrawn())
        while (!(b.parts[last].flags & PartFlags::kChainLast) && last + 1 < b.parts.size() && !b.parts[last + 1].IsDrawn())
          ++last;
      const std::size_t at = o.Begin(Layout::kPart, 0);
      o.U16(static_cast<std::uint16_t>((p.IsDrawn() ? 1 : 0) | (p.Clockwise() ? 2 : 0)));
      const Vec2f end = b.parts[last].end;
      // Flags, centre and radius come from the chain's first part; only the end point is taken
      // from its last.
      for (double f : {p.start.x * m, p.start.y * m, end.x * m, end.y * m, p.centre.x * m, p.centre.y * m, p.radius * m})
        o.F32(static_cast<float>(f));
      o.End(at);
      i = last;
    }
    // A part takes 34 bytes and the tag word with the branch header 24, so 963 stored parts (32766
    // bytes) still fit and 964 do not. On failure o already holds the unfinished record, so the
    // caller has to discard it.
    if (!o.End(branch)) return false;
  }
  return true;
}

bool ReadContour(In in, double u, Contour& k, const ContourPartReader& addPart) {
  // An empty payload returns before Clear, so the contour keeps what it held.
  if (in.Left() == 0) return true;
  k.Clear();
  while (in.Left() > 0) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    if (r != HeaderRead::kRecord) return false;
    In branch = in.Sub(h.payload);
    // Sub has already moved `in` past the payload, so skipping an unknown tag leaves the reader at
    // the next record.
    if (h.Tag() != Layout::kBranch) continue;
    Branch* current = nullptr;
    while (branch.Left() > 0) {
      RecordHeader s;
      const HeaderRead rs = ReadHeader(branch, s);
      if (rs == HeaderRead::kEnd) break;
      if (rs != HeaderRead::kRecord) return false;
      In p = branch.Sub(s.payload);
      if (s.Tag() == Layout::kBranchHeader) {
        // Only a payload that is too short is refused; extra bytes at its end are ignored. The
        // reads below are unchecked and depend on this test.
        if (p.Left() < Layout::kBranchHeaderPayload) return false;
        const std::uint16_t f = p.U16();
        const double length = p.F64() * u, area = p.F64() * u * u;
        if (!std::isfinite(length) || !std::isfinite(area)) return false;
        // The branch is added only once its numbers have proved finite. Parts that follow go to it
        // until another header starts a new one.
        current = &k.AddBranch();
        current->length = length;
        current->area = area;
        if (f & 1) current->flags |= BranchFlags::kHasDrawn;
        if (f & 2) current->flags |= BranchFlags::kClosed;
      } else if (s.Tag() == Layout::kPart) {
        if (p.Left() < Layout::kPartPayload) return false;
        const std::uint16_t f = p.U16();
        float g[7];
        for (float& x : g) {
          const auto c = Finite(p.F32() * u);
          if (!c) return false;
          x = *c;
        }
        // A part ahead of any branch header has no branch to join and is dropped, though its
        // numbers have been checked.
        if (!current) continue;
        LinePart part;
        part.start = {g[0], g[1]}, part.end = {g[2], g[3]}, part.centre = {g[4], g[5]}, part.radius = g[6];
        if (f & 2) part.flags |= PartFlags::kClockwise;
        addPart(k, *current, part, (f & 1) != 0);
        k.stepCode = Contour::kStepDrawn;
      }
    }
  }
  // Runs only after a complete read. A false return above leaves the contour cleared and partly
  // filled, without this step.
  k.Recalc();
  return true;
}

void CopyOtherRecords(Out& o, const std::vector<std::uint8_t>& old, int kind, bool dropContours,
                      std::vector<std::string>& warnings) {
  // A file without a record area, including the empty bytes of a file that did not exist, has
  // nothing to copy and gives no warning.
  if (old.size() <= Layout::kHeaderBytes + Layout::kPrologBytes) return;
  In in(old.data() + Layout::kHeaderBytes + Layout::kPrologBytes, old.size() - Layout::kHeaderBytes - Layout::kPrologBytes);
  for (;;) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    if (r != HeaderRead::kRecord) {
      warnings.push_back("the old file is damaged; its records from here on were dropped");
      break;
    }
    // The payload's address must be taken before Skip moves the reader on.
    const std::uint8_t* payload = in.Here();
    in.Skip(h.payload);
    if (h.High() == kind || (h.Tag() == Layout::kContour && dropContours)) continue;
    // The cast cannot overflow, since the payload came from a 16-bit length of at most 32767 that
    // included these two bytes.
    o.I16(static_cast<std::int16_t>(h.payload + 2));
    o.U16(h.tagWord);
    o.Raw(payload, h.payload);
  }
}

namespace {

std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& path, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  return bytes;
}

/// Checks signature and version ("ES", a version text not greater than " 321").
bool CheckHeader(const std::vector<std::uint8_t>& b, const std::filesystem::path& path, std::string& error) {
  if (b.size() < Layout::kHeaderBytes) {
    error = "end of file in " + path.string();
    return false;
  }
  // The comparison is true when the file's version text sorts after ours: \" 322\" is refused,
  // while \" 321\" and \" 320\" pass.
  if (b[0] != 'E' || b[1] != 'S' ||
      std::lexicographical_compare(Layout::kVersion, Layout::kVersion + 4, b.begin() + 2, b.begin() + 6)) {
    error = "not a picture-settings file of this version: " + path.string();
    return false;
  }
  return true;
}

}  // namespace

PictureFileResult SaveFile(const std::filesystem::path& path,
                           const std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& old,
                                                                         std::vector<std::string>& warnings)>& build) {
  PictureFileResult result;
  std::vector<std::uint8_t> old;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto bytes = ReadAll(path, result.error);
    if (!bytes) return result;
    if (!CheckHeader(*bytes, path, result.error)) return result;  // another file is never replaced
    old = std::move(*bytes);
  }
  // build sees an empty vector when there is no file yet, otherwise the whole old file with its
  // header. Its warnings reach the caller even if the write then fails.
  const std::vector<std::uint8_t> bytes = build(old, result.warnings);
  result.error = kv::base::WriteFileAtomically(path, bytes);
  result.ok = result.error.empty();
  return result;
}

PictureFileResult LoadFile(const std::filesystem::path& path,
                           const std::function<bool(const RecordHeader& header, In payload)>& apply) {
  PictureFileResult result;
  auto bytes = ReadAll(path, result.error);
  if (!bytes) return result;
  if (!CheckHeader(*bytes, path, result.error)) return result;
  // CheckHeader vouches for the first 6 bytes only; without this test a file of 6 to 25 bytes
  // would make the subtraction below wrap around.
  if (bytes->size() < Layout::kHeaderBytes + Layout::kPrologBytes) {
    result.error = "end of file in " + path.string();
    return result;
  }
  In in(bytes->data() + Layout::kHeaderBytes + Layout::kPrologBytes,
        bytes->size() - Layout::kHeaderBytes - Layout::kPrologBytes);
  for (;;) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    // Running out of bytes is an error here: only a length of 0 or less ends the file properly.
    if (r != HeaderRead::kRecord) {
      result.error = (r == HeaderRead::kCut ? "a record header is cut short in " : "a record runs past the end of ") +
                     path.string();
      return result;
    }
    // apply gets a reader limited to this payload. Records before a damaged one have already been
    // handed over when the error is returned.
    if (!apply(h, in.Sub(h.payload))) {
      result.error = "a damaged record in " + path.string();
      return result;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace kv::post::values::picture_file
