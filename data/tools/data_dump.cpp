// Prints a data file: header, list table, and each label with its items (code, flags, length).
#include <cstdio>
#include <exception>

#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "platform/base/io/file.h"

// Returns 2 for a wrong number of arguments, 1 when reading fails and 0 on success, so a script
// can tell them apart.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <data file>\n", argv[0]);
    return 2;
  }
  // Covers opening, reading and printing; an exception ends the dump with the file's name and the
  // reason.
  try {
    kv::base::File file(argv[1], kv::base::File::modeRead);
    DataFileSummary summary = ReadDataFileSummary(file);
    std::printf("version %d, stamp %d, kind %d, %d lists\n", summary.version, summary.stamp,
                summary.kind, summary.listCount);
    // The lists and their stored offsets share one index.
    for (int i = 0; i < summary.listCount; ++i) {
      const LabelList& list = summary.lists[i];
      std::printf("list %d: %zu labels (stored offset %d)\n", i, list.Count(),
                  summary.offsets[i]);
      for (const LabelData& r : list.Labels()) {
        std::printf("  \"%s\" %zu item bytes\n", r.name, r.items.size());
        // The cursor steps from item to item; only their headers are printed, not the payloads.
        for (LabelItemCursor c(r); c.HasItem(); c.Next())
          std::printf("    code %3d tag 0x%04X length %d\n", c.Code(), c.Tag(), c.Length());
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
