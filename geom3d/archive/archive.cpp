/*
 * Supplies the compiled half of the binary archives: the Boost template code for both archive
 * classes, the string encoding and the program header. Loading and saving mirror each other byte
 * for byte, so a change to one side needs the same change on the other. Lengths and counts taken
 * from a stream are treated as claims, and memory is committed only as the bytes prove to be there
 * or after a bound is checked.
 */
#include "geom3d/archive/archive.h"

#include <algorithm>
#include <limits>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>

namespace boost::archive {
// The Boost library holds these members only for its own archive types; without the instantiations
// here, users of ArchiveI and ArchiveO would fail to link.
template class basic_binary_iprimitive<kv::archive::ArchiveI, char, std::char_traits<char>>;
template class basic_binary_iarchive<kv::archive::ArchiveI>;
template class binary_iarchive_impl<kv::archive::ArchiveI, char, std::char_traits<char>>;
template class detail::archive_serializer_map<kv::archive::ArchiveI>;
template class basic_binary_oprimitive<kv::archive::ArchiveO, char, std::char_traits<char>>;
template class basic_binary_oarchive<kv::archive::ArchiveO>;
template class binary_oarchive_impl<kv::archive::ArchiveO, char, std::char_traits<char>>;
template class detail::archive_serializer_map<kv::archive::ArchiveO>;
}  // namespace boost::archive

namespace kv::archive {
namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;
// No program header signature is longer than this; a longer stored one is refused unread.
constexpr std::uint32_t kLongestSignature = 64;

// Lowest byte first: 10 01 00 00 (hex) gives 0x10 + 0x100 = 272. The casts come before the shifts
// because a byte promotes to signed int, where a high byte of 0x80 or more shifted by 24 would not
// fit.
std::uint32_t DecodeLength(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

// init reads the library's signature through this class's own string load, unless flags hold
// no_header.
ArchiveI::ArchiveI(std::streambuf& buffer, unsigned int flags) : Base(buffer, flags) { init(flags); }
ArchiveI::ArchiveI(std::istream& stream, unsigned int flags) : Base(stream, flags) { init(flags); }

void ArchiveI::load(std::string& text) {
  unsigned char bytes[4];
  load_binary(bytes, 4);
  const std::uint32_t length = DecodeLength(bytes);
  text.clear();
  std::size_t done = 0;
  // A length of 150000 is read as 65536, 65536 and 18928 bytes. If the stream ends early,
  // load_binary throws with at most one piece allocated beyond the bytes received.
  while (done < length) {
    std::size_t piece = std::min<std::size_t>(kPieceBytes, length - done);
    text.resize(done + piece);
    load_binary(text.data() + done, piece);
    done += piece;
  }
}

void ArchiveI::load_override(boost::serialization::collection_size_type& count) {
  Base::load_override(count);
  // Every element of a collection takes at least one byte of the stream.
  std::streambuf& buffer = this->m_sb;
  const std::streampos here = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  if (here == std::streampos(-1)) return;  // not seekable: the reads themselves will fail
  const std::streampos end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
  // Finding the end moved the read position; without this the elements would be read from the end
  // of the stream.
  buffer.pubseekpos(here, std::ios::in);
  if (end == std::streampos(-1) || end < here) return;
  // With 10 bytes left, a count of 10 passes and 11 is refused.
  if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(end - here))
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

ArchiveO::ArchiveO(std::streambuf& buffer, unsigned int flags) : Base(buffer, flags) { init(flags); }
ArchiveO::ArchiveO(std::ostream& stream, unsigned int flags) : Base(stream, flags) { init(flags); }

void ArchiveO::save(const std::string& text) {
  // Checked before the narrowing cast, which would otherwise store a wrapped length; nothing has
  // been written yet when this throws.
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error));
  const auto length = static_cast<std::uint32_t>(text.size());
  const unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  save_binary(bytes, 4);
  save_binary(text.data(), text.size());
}

// The archive must already stand behind the library's header. The signature's length is decoded
// here rather than by load, so that the limit applies before the text is allocated. header stays
// untouched until the signature matches.
Header& ReadHeader(Header& header, ArchiveI& archive) {
  unsigned char bytes[4];
  archive.load_binary(bytes, 4);
  const std::uint32_t length = DecodeLength(bytes);
  if (length > kLongestSignature) throw KelvaneFileException("The file has no program header.");
  std::string signature(length, '\0');
  if (length > 0) archive.load_binary(signature.data(), length);
  if (signature != kHeaderSignature) throw KelvaneFileException("The file has no program header.");
  archive.load_binary(bytes, 4);
  header.version = DecodeLength(bytes);
  archive.load_binary(bytes, 4);
  header.timeStamp = DecodeLength(bytes);
  return header;
}

void WriteHeader(const Header& header, ArchiveO& archive) {
  archive.save(std::string(kHeaderSignature));
  // Version first, then time stamp: ReadHeader tells them apart by position alone.
  for (std::uint32_t value : {header.version, header.timeStamp}) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    archive.save_binary(bytes, 4);
  }
}

}  // namespace kv::archive
