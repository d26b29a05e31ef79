/*
 * Each call extends the stored text, so the result depends on earlier calls as well as on elapsed.
 */
#include "kit/format/status_ticker.h"

const std::string& StatusTicker::Tick(long elapsed) {
  // A period of zero or less counts as 1, which keeps the divisions defined.
  const long p = period > 0 ? period : 1;
  const long e = elapsed >= 0 ? elapsed : 0;
  if (e % p == 0) text = baseText;
  if (!characters.empty()) {
    const long count = static_cast<long>(characters.size());
    text += characters[static_cast<size_t>((e / p) % count)];
  }
  return text;
}
