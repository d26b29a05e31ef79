// The settings file ("KVREG 1" text): the parser takes any bytes without throwing, and the
// text written of what it read parses with no damaged line and writes the same text again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/base/settings/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size > kv::base::hive::kMaxFileBytes) return 0;  // the store refuses larger files unread
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = kv::base::hive::Parse(text, "input.kvreg");
  const std::string written = kv::base::hive::Serialize(first.root);
  const auto second = kv::base::hive::Parse(written, "written.kvreg");
  if (second.damagedLines != 0 || !second.hasHeader) kv::fuzz::Broken("the written settings text has damaged lines");
  if (kv::base::hive::Serialize(second.root) != written)
    kv::fuzz::Broken("the settings text changes on a second round trip");
  // Key paths typed by users and programs go through the same checks.
  if (const auto path = kv::base::hive::SplitKeyPath(text.substr(0, 512)))
    (void)kv::base::hive::FindPath(first.root, *path);
  return 0;
}
