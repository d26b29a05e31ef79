#include "variation-cli/client/console_client.h"

#include <cinttypes>

#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/values/bstring.h"
#include "variation/idl/tvl.h"

namespace tvlcall {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::size_t words = arguments.size();
  if (words > 0) {
    const std::string& last = arguments.back();
    if (!last.empty() && (last[0] == '>' || last[0] == '}')) {
      Redirection redirection;
      redirection.append = last.size() > 1 && last[1] == '>';
      redirection.file = last.substr(redirection.append ? 2 : 1);
      line.redirection = redirection;
      --words;
    }
  }
  for (std::size_t i = 0; i < words; ++i) line.command += arguments[i] + ' ';
  return line;
}

std::string FailureText(kv::com::HRESULT hr) {
  std::string text = kv::com::SystemMessage(hr);
  if (!text.empty()) return text;
  const auto bits = static_cast<std::uint32_t>(hr);
  char buffer[48];
  // An object's own numbers lie above 0x200 in the interface facility.
  if ((bits & 0xFFFF0000u) == 0x80040000u && (bits & 0xFFFFu) >= 0x200u)
    std::snprintf(buffer, sizeof buffer, "IDispatch error #%u", static_cast<unsigned>((bits & 0xFFFFu) - 0x200u));
  else
    std::snprintf(buffer, sizeof buffer, "Unknown error 0x%" PRIX32, bits);
  return buffer;
}

namespace {

// The reply of the tool, or the text of its failure.
struct Outcome {
  bool done = false;
  std::string text;
};

Outcome SendCommand(const std::string& command) {
  kv::com::Apartment::Initialize();
  // A pure client: it only connects (an unsafe runtime folder makes the creation fail below).
  kv::com::InitializeRemote({"TVLCall", false});
  // The interface's proxies register when its library loads: a use of the library keeps it
  // linked although the program names the interface only in its header.
  (void)TVL::TVLTypeLibrary();
  Outcome outcome;
  {
    kv::com::ComPtr<TVL::ITVLSimpleInterface> tool;
    kv::com::HRESULT hr = kv::com::CreateInstance("TVL.SimpleInterface", nullptr, kv::com::CtxAll,
                                                  TVL::ITVLSimpleInterface::iid, reinterpret_cast<void**>(tool.Put()));
    // An identifier nobody registered means the tool's class is not registered.
    if (hr == kv::com::CO_E_CLASSSTRING) hr = kv::com::REGDB_E_CLASSNOTREG;
    if (kv::com::Failed(hr) || !tool) {
      outcome.text = FailureText(kv::com::Failed(hr) ? hr : kv::com::E_POINTER) + "\n";
    } else {
      kv::com::BString reply;
      hr = tool->Command(kv::com::BString::FromUtf8(command), &reply);
      if (kv::com::Succeeded(hr)) {
        outcome.done = true;
        outcome.text = reply.ToUtf8();
      } else {
        const std::optional<kv::com::ErrorInfo> info = kv::com::GetErrorInfo();
        outcome.text = info && !info->description.empty() ? info->description : FailureText(hr);
      }
    }
  }
  kv::com::ShutdownRemote();
  return outcome;
}

}  // namespace

int Run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  if (arguments.empty()) {
    std::fputs(kUsage, err);
    return 0;
  }
  const CommandLine line = ParseCommandLine(arguments);
  std::FILE* file = nullptr;
  if (line.redirection) {
    file = line.redirection->file.empty() ? nullptr
                                          : std::fopen(line.redirection->file.c_str(), line.redirection->append ? "a" : "w");
    if (!file) {
      // Nothing was sent: a script must not read this as a command carried out.
      std::fprintf(err, "TVLCall: can not open output file %s", line.redirection->file.c_str());
      return 1;
    }
    out = file;
  }
  const Outcome outcome = SendCommand(line.command);
  std::fwrite(outcome.text.data(), 1, outcome.text.size(), out);
  std::fflush(out);
  if (file) std::fclose(file);
  return outcome.done ? 0 : 1;
}

}  // namespace tvlcall
