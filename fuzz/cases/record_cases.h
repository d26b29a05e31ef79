#pragma once
// The records of the results files that the post-processing and the linked-input step read
// (raw records of every family, final records with a circuit section), over the mesh of a
// meshed model of two squares. The input's first byte chooses the record:
//   bits 0-2: 0 general raw (electrostatics), 1 general raw (transient magnetics: X and Q),
//             2 stress raw, 3 AC raw (AC magnetics), 4 AC raw (AC conduction),
//             5 general final (transient magnetics), 6 stress final, 7 AC final (AC magnetics);
//   bit 3: with a circuit section (kinds 6 and 7); bit 4: layered (transient kinds);
//   bits 5-7: conductor count of AC records.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::fuzz {

/// Reads the record at the start of the bytes (which bound it); true when it was taken, false
/// when the reader refused it (with the reader's exception). A record taken is written again
/// into *written, and *read is the number of bytes the reader took.
bool ReadResultsRecord(std::uint8_t choice, const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* written,
                       std::size_t* read = nullptr);
/// A record of the choice written by its writer, with values that vary from node to node.
std::vector<std::uint8_t> WriteResultsRecord(std::uint8_t choice);

}  // namespace kv::fuzz
