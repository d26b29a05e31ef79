#pragma once
// Esc polling of long operations on the user-interface thread.

namespace kv::lib {

/// Asks whether Esc was pressed since the last query; if so tells the user that the operation
/// was cancelled and answers true.
bool IsEscapePressed();

}  // namespace kv::lib
