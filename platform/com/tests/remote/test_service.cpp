// The objects of the test stand-in server, in a library of their own so that other test
// programs (the GUI's) can serve them too.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/services/modal_scope.h"
#include "platform/base/services/prompt.h"
#include "platform/com/core/enumerator.h"
#include "platform/com/core/error_info.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/running_objects.h"
#include "platform/com/remote/remote.h"
#include "platform/com/tests/remote/test_service.h"

namespace kv::comtest::remote {

using namespace kv::com;

std::atomic<bool> ServerControl::quit{false};
std::atomic<bool> ServerControl::modalRequested{false};
std::atomic<int> ServerControl::modalEnd{0};
std::atomic<int> CoTestValue::live{0};
// Record skips an empty hook. It reads the hook without a lock, so set it while no call can be
// recording.
std::function<void(const std::string&)> ServerControl::recordHook;

namespace {
// Guards g_records alone; the held value and the modal scope below are used without it.
std::mutex g_recordsMutex;
std::vector<std::string> g_records;
// Keeps one value alive on the server's side, from DisconnectValue until ReleaseHeld or the next
// DisconnectValue.
ComPtr<ITestValue> g_held;
std::unique_ptr<kv::base::ModalScope> g_modal;
}  // namespace

// Does nothing when the variable is unset or the file cannot be opened, so a server also runs
// without a record.
void ServerControl::RecordLine(const std::string& line) {
  const char* path = std::getenv("KV_TEST_SERVER_RECORD");
  if (!path) return;
  // O_APPEND puts each write at the current end, so several processes can share one record without
  // overwriting each other's lines.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // Text and line end go out in one write, so lines of different processes do not mix.
  const std::string text = line + "\n";
  [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

void ServerControl::EndModal() { g_modal.reset(); }

void ServerControl::ReleaseHeld() { g_held.Reset(); }

HRESULT CoTestService::Add(std::int32_t a, std::int32_t b, std::int32_t* sum) {
  if (!sum) return E_POINTER;
  *sum = a + b;
  return S_OK;
}
// Plain assignments with no normalising: a VariantBool of 0x0100 leaves as 0x0100 and does not
// become VARIANT_TRUE.
HRESULT CoTestService::EchoScalars(std::int16_t s, std::int32_t l, std::int64_t h, float f, double d, VariantBool b,
                                   std::int16_t* os, std::int32_t* ol, std::int64_t* oh, float* of, double* od,
                                   VariantBool* ob) {
  *os = s;
  *ol = l;
  *oh = h;
  *of = f;
  *od = d;
  *ob = b;
  return S_OK;
}
HRESULT CoTestService::EchoString(const BString& text, VariantBool* isNull, BString* copy) {
  *isNull = text.IsNull() ? VARIANT_TRUE : VARIANT_FALSE;
  *copy = text;
  return S_OK;
}
HRESULT CoTestService::EchoVariant(const Variant& value, Variant* copy) {
  *copy = value;
  return S_OK;
}
// A null array is a valid argument and comes back as null with S_OK.
HRESULT CoTestService::EchoArray(const SafeArray* values, SafeArrayPtr* copy) {
  *copy = values ? values->Clone() : nullptr;
  return S_OK;
}
HRESULT CoTestService::Twice(Variant* value, std::int32_t* counter) {
  // The result depends on the tag: the double 1.5 becomes 3, the text "ab" becomes "abab", and
  // another type, such as a 32-bit integer, becomes Null. The counter rises in all three cases.
  if (value->Type() == VT_R8) *value = Variant::FromR8(2 * value->R8());
  else if (value->Type() == VT_BSTR) *value = Variant::FromUtf8(value->String().ToUtf8() + value->String().ToUtf8());
  else *value = Variant::Null();
  *counter += 1;
  return S_OK;
}
HRESULT CoTestService::Optional(const Variant& given, std::int32_t withDefault, BString* seen) {
  // An omitted argument travels as an error variant with this one code; another error code counts
  // as given. A 32-bit integer with default 1 yields "tag 3, 1", an omitted one "missing, 1".
  const bool missing = given.Type() == VT_ERROR && given.Error() == DISP_E_PARAMNOTFOUND;
  *seen = BString::FromUtf8((missing ? std::string("missing") : "tag " + std::to_string(given.Type())) + ", " +
                            std::to_string(withDefault));
  return S_OK;
}
HRESULT CoTestService::SucceedFalse() { return S_FALSE; }
HRESULT CoTestService::Fail(std::int32_t code, const BString& description) {
  // The information is set before the return so that it can travel with the code, which is passed
  // on exactly as the caller gave it.
  ErrorInfo info;
  info.iid = ITestService::iid;
  info.source = "KvTest.RemoteService";
  info.description = description.ToUtf8();
  info.helpFile = "kvtest.hlp";
  info.helpContext = 4711;
  SetErrorInfo(info);
  return code;
}
HRESULT CoTestService::Throw() { throw std::runtime_error("the test service throws"); }
HRESULT CoTestService::MakeValue(double v, ITestValue** value) {
  // The local pointer owns the new object until Detach hands that reference to the caller; on
  // failure the caller's pointer is left untouched.
  ComPtr<ITestValue> made;
  const HRESULT hr = CoTestValue::CreateInstance(&made);
  if (Failed(hr)) return hr;
  made->put_Value(v);
  *value = made.Detach();
  return S_OK;
}
// True when the pointer leads to a CoTestValue of this process, which shows that a reference sent
// back by a client was resolved to the object itself.
HRESULT CoTestService::IsOriginal(ITestValue* value, VariantBool* original) {
  *original = ImplementationOf<CoTestValue>(value) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
// Calls back into the client count times while its own call is still open. A failing callback ends
// the loop with its code, leaving sum unset and "end" unrecorded. A callback that returns 2x gets
// 0, 0.5, 1 and 1.5 for a count of 4 and adds up to 6.
HRESULT CoTestService::Integrate(ITestCallback* callback, std::int32_t count, double* sum) {
  if (!callback) return E_INVALIDARG;
  Record(BString::FromUtf8("begin"));
  double total = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    double y = 0;
    const HRESULT hr = callback->Evaluate(i, 0.5 * i, &y);
    if (Failed(hr)) return hr;
    total += y;
  }
  Record(BString::FromUtf8("end"));
  *sum = total;
  return S_OK;
}
HRESULT CoTestService::get_LiveValues(std::int32_t* count) {
  *count = CoTestValue::live.load();
  return S_OK;
}
HRESULT CoTestService::Record(const BString& text) {
  {
    // The lock ends before the hook runs: a hook that called Record or get_Records under it would
    // deadlock on this non-recursive mutex.
    std::lock_guard lock(g_recordsMutex);
    g_records.push_back(text.ToUtf8());
  }
  if (ServerControl::recordHook) ServerControl::recordHook(text.ToUtf8());
  return S_OK;
}
// Joins the texts in the order they were recorded, such as "begin,end"; commas inside a text are
// not escaped.
HRESULT CoTestService::get_Records(BString* all) {
  std::lock_guard lock(g_recordsMutex);
  std::string joined;
  for (const std::string& r : g_records) joined += (joined.empty() ? "" : ",") + r;
  *all = BString::FromUtf8(joined);
  return S_OK;
}
HRESULT CoTestService::BeginModal() {
  // Raised before the reply leaves, so no call that follows can slip in first.
  g_modal = std::make_unique<kv::base::ModalScope>();
  // The main loop leaves its normal wait on this flag, waits again until modalEnd is set, and then
  // destroys the scope through EndModal.
  ServerControl::modalRequested = true;
  return S_OK;
}
HRESULT CoTestService::DisconnectValue(ITestValue* value) {
  // Taken before the disconnect, so the object outlives the loss of its remote references and
  // get_HeldValue can still read it.
  g_held = ComPtr<ITestValue>(value);
  return DisconnectObject(value);
}
HRESULT CoTestService::get_HeldValue(double* value) {
  // Nothing is held before DisconnectValue has run or after ReleaseHeld.
  if (!g_held) return E_UNEXPECTED;
  return g_held->get_Value(value);
}
HRESULT CoTestService::Quit() {
  DisconnectAll();
  Module::SetLockCount(0);
  // Set before the wake, so the main loop finds it true when it tests its condition again.
  ServerControl::quit = true;
  WakeApartment();
  return S_OK;
}
HRESULT CoTestService::get_ProcessId(std::int32_t* pid) {
  *pid = static_cast<std::int32_t>(::getpid());
  return S_OK;
}
HRESULT CoTestService::get_QueuedCalls(std::int32_t* count) {
  *count = static_cast<std::int32_t>(QueuedRequestCount());
  return S_OK;
}
// Never returns. The line is written first, so a test can tell from the record that the call is
// being served before it acts on this process.
HRESULT CoTestService::Block() {
  ServerControl::RecordLine("blocked " + std::to_string(::getpid()));
  for (;;) ::pause();
}
HRESULT CoTestService::MakeValue2(double v, ITestValue2** value) {
  ComPtr<ITestValue2> made;
  const HRESULT hr = CoTestValue::CreateInstance(&made);
  if (Failed(hr)) return hr;
  made->put_Value(v);
  *value = made.Detach();
  return S_OK;
}
HRESULT CoTestService::MakeCounter(ITestCounter** counter) { return CoTestCounter::CreateInstance(counter); }
// The caller gets a reference of its own, hence the AddRef; a null object comes back as null with
// S_OK.
HRESULT CoTestService::EchoObject(IUnknown* object, IUnknown** same) {
  *same = object;
  if (object) object->AddRef();
  return S_OK;
}
HRESULT CoTestService::get_Exported(std::int32_t* count) {
  *count = static_cast<std::int32_t>(ExportedObjectCount());
  return S_OK;
}

// A string, a number and an object, so one walk carries plain values as well as a reference.
HRESULT CoTestService::get__NewEnum(IUnknown** enumerator) {
  ComPtr<ITestValue> value;
  MakeValue(9, value.Put());
  std::vector<Variant> items = {Variant::FromUtf8("one"), Variant::FromI4(2), Variant::FromDispatch(value.Get())};
  return VariantEnumerator::FromSnapshot(std::move(items), reinterpret_cast<IEnumVARIANT**>(enumerator));
}

HRESULT CoTestService::PublishActive(BString* itemName) {
  std::uint32_t cookie = 0;
  HRESULT hr = RegisterActiveObject(Identity(), CLSID_TestService, ActiveObjectFlags::Strong, &cookie);
  if (Failed(hr)) return hr;
  // The pid makes the name differ between servers that run at the same time.
  const std::string item = "KvTest.RemoteService:" + std::to_string(::getpid());
  hr = GetRunningObjectTable()->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, Identity(), ItemName{'!', item}, &cookie);
  *itemName = BString::FromUtf8(item);
  return hr;
}

HRESULT CoTestService::Ask(std::int32_t* answer) {
  // The server's prompts are scripted to answer No; under a remote caller the default (Yes) wins.
  kv::base::Prompt prompt;
  prompt.text = "Replace the problem?";
  prompt.buttons = kv::base::Buttons::YesNo;
  // Yes differs from the scripted No, so the answer shows which of the two sources was used.
  prompt.defaultAnswer = kv::base::IDYES;
  *answer = kv::base::AskPrompt(prompt);
  return S_OK;
}

}  // namespace kv::comtest::remote
