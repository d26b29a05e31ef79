#pragma once
// A solved AC magnetics problem shared by the fuzz target of the harmonic views' picture
// settings and the seed generator: made once per process, kept until the process ends.

namespace DavuZaduzEddy {
class ShowDoc;
}

namespace kv::fuzz {

/// The harmonic results of a copper square (AC magnetics, 50 Hz) drawn in metres, its left
/// side held at a potential, opened by the harmonic results document.
DavuZaduzEddy::ShowDoc& SolvedAcDocument();

}  // namespace kv::fuzz
