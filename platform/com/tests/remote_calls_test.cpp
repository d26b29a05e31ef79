// Calls between processes through the generated proxies: activation, parameter kinds, errors,
// identity, callbacks and lifetime.

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/base/services/prompt.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/running_objects.h"
#include "platform/com/remote/proxy.h"
#include "platform/com/tests/remote_support.h"
#include "platform/com/values/safe_array.h"

namespace kv::comtest::remote {
namespace {

using namespace kv::com;

using RemoteActivation = RemoteFixture;
using RemoteCalls = RemoteFixture;
using RemoteIdentity = RemoteFixture;
using RemoteCallbacks = RemoteFixture;
using RemoteLifetime = RemoteFixture;
using RemoteSecurity = RemoteFixture;

// The server writes one line beginning "start " each time it is launched, so this is the number of
// processes started. rfind at position 0 tests the prefix alone.
int CountStarts(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind("start ", 0) == 0;
  return n;
}

TEST_F(RemoteActivation, StartsTheServerWithItsSwitchAndReturnsAWorkingProxy) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  // A proxy behind the pointer proves that the calls below cross to another process and do not
  // reach a local object.
  EXPECT_NE(com::remote::ProxyOf(service.Get()), nullptr);
  std::int32_t sum = 0;
  EXPECT_EQ(service->Add(2, 40, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  const auto lines = RecordLines();
  // Fatal on purpose, because lines[0] is read next.
  ASSERT_EQ(CountStarts(lines), 1);
  // A start line is "start", the pid and then the arguments, each after a space.
  EXPECT_NE(lines[0].find(" -Automation"), std::string::npos) << lines[0];
  // A second activation reaches the same server.
  ComPtr<ITestService> again = MustActivate();
  std::int32_t first = 0, second = 0;
  service->get_ProcessId(&first);
  again->get_ProcessId(&second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(CountStarts(RecordLines()), 1);
}

TEST_F(RemoteActivation, TwoClientsActivatingAtOnceStartOneServer) {
  // Each client waits for a byte before it activates, so neither can start the server until both
  // processes have been created.
  Child a({KV_TEST_SERVER, "-Client", "pid"});
  Child b({KV_TEST_SERVER, "-Client", "pid"});
  a.Write("g");
  b.Write("g");
  // Both answers are read before either client is let go. Otherwise the first could drop the last
  // reference, the server could end, and the second client would rightly start another.
  const std::string fromA = a.ReadLine(), fromB = b.ReadLine();
  ASSERT_EQ(fromA.rfind("pid ", 0), 0u) << fromA;
  EXPECT_EQ(fromA, fromB);
  EXPECT_EQ(CountStarts(RecordLines()), 1);
  a.Write("x");
  b.Write("x");
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
}

TEST_F(RemoteActivation, AStaleEntryIsRemovedAndANewServerStarted) {
  ASSERT_EQ(com::remote::PrepareRuntimeFolder(nullptr), S_OK);
  // A program that exits at once; after Wait its process is reaped, which leaves a pid that no
  // longer names a running process.
  Child gone({"/bin/true"});
  const pid_t dead = gone.Pid();
  gone.Wait();
  com::remote::EntryFile stale{"KvTestServer-" + std::to_string(dead) + ".sock", dead, 1, 0};
  // The name under which activation looks for a server of this class; with another name the
  // planted entry would never be met.
  const std::string name = "class-" + CLSID_TestService.ToString();
  ASSERT_EQ(com::remote::WriteEntryExclusive(Folder(), name, stale), S_OK);
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  std::int32_t pid = 0;
  service->get_ProcessId(&pid);
  const auto entry = com::remote::ReadEntry(Folder(), name);
  ASSERT_TRUE(entry);
  // The entry now names the new server, so the stale one was replaced and not just passed over.
  EXPECT_EQ(entry->pid, pid);
  EXPECT_EQ(CountStarts(RecordLines()), 1);
}

// A socket file left bound, as a process that was killed leaves it.
void LeaveSocket(const fs::path& path) {
  // bind creates the file and close does not remove it, so the path stays behind with nobody
  // listening.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // A fatal assertion leaves just this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the array is copied, and the zeroed structure supplies the terminating NUL.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

TEST_F(RemoteActivation, FilesOfEndedProcessesAreRemovedAtTheNextStart) {
  ASSERT_EQ(com::remote::PrepareRuntimeFolder(nullptr), S_OK);
  Child gone({"/bin/true"});
  const pid_t dead = gone.Pid();
  gone.Wait();
  // This process's own pid, so the second socket belongs to an owner that is running.
  const std::string alive = std::to_string(::getpid());
  const fs::path deadSocket = Folder() / ("KelvaneFennic-" + std::to_string(dead) + ".sock");
  const fs::path liveSocket = Folder() / ("KvOther-" + alive + ".sock");
  ASSERT_NO_FATAL_FAILURE(LeaveSocket(deadSocket));
  ASSERT_NO_FATAL_FAILURE(LeaveSocket(liveSocket));
  const std::string deadEntry = "active-" + CLSID_TestService.ToString();
  ASSERT_EQ(com::remote::WriteEntryExclusive(Folder(), deadEntry, {deadSocket.filename().string(), dead, 1, 0}), S_OK);
  // Shaped like a temporary file whose writer died before it was finished; the pid in the name
  // marks its owner.
  const fs::path halfWritten = Folder() / (".class-x." + std::to_string(dead) + ".tmp");
  std::ofstream(halfWritten) << "socket=";
  // It carries the dead pid too but has no name of the runtime's making, so the sweep must leave
  // it.
  const fs::path unknown = Folder() / ("notes-" + std::to_string(dead) + ".txt");
  std::ofstream(unknown) << "kept";

  // The server's start sweeps the folder before it registers.
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  // symlink_status looks at the file itself and does not follow a link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(deadSocket))) << "the socket of a process that has ended";
  EXPECT_FALSE(fs::exists(Folder() / deadEntry)) << "an entry of a process that has ended";
  EXPECT_FALSE(fs::exists(halfWritten));
  EXPECT_TRUE(fs::exists(fs::symlink_status(liveSocket))) << "a running process keeps its socket";
  EXPECT_TRUE(fs::exists(unknown)) << "a name the runtime did not make";
  EXPECT_TRUE(fs::exists(ServiceSocket()));
  // Bound under this process's pid and spared by the sweep, so the test removes it itself.
  fs::remove(liveSocket);
}

TEST_F(RemoteActivation, AServerThatNeverRegistersFailsAfterTheTimeout) {
  // With this switch the server records its start and then sleeps, so the process is alive but its
  // class never appears.
  RegisterServer({"-Automation", "-NeverRegister"});
  SetServerStartTimeout(std::chrono::milliseconds(1500));
  // Capture starts before the activation, because the message checked at the end is traced during
  // it.
  kv::base::ScopedTraceCapture trace;
  ComPtr<ITestService> service;
  EXPECT_EQ(Activate(&service), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_FALSE(service);
  // Fatal, since the first element is read below. The trace has to name that very process, so a
  // maintainer can find the server that hung.
  ASSERT_EQ(StartedServers().size(), 1u);
  EXPECT_TRUE(trace.Contains("pid " + std::to_string(StartedServers()[0])));
}

TEST_F(RemoteSecurity, FolderIsPrivateAndTheSocketOnlyTheUsers) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a private folder would fail the directory
  // check.
  ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const fs::path socket = ServiceSocket();
  ASSERT_FALSE(socket.empty());
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each case builds a folder with a single defect, expects the activation to be refused, and then
// checks that mode, owner and contents are as before and that no server was started.
TEST_F(RemoteSecurity, AnUnsafeFolderFailsEveryRemoteCallAndIsLeftAsItIs) {
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
  };
  const Case cases[] = {{"open to all", 0777, false}, {"group readable", 0750, false}, {"another owner", 0700, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a folder away
    fs::remove_all(Folder());
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask, so a wide mode such as 0777 has to be set
    // separately.
    ASSERT_EQ(::chmod(Folder().c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
    }
    ComPtr<ITestService> service;
    EXPECT_EQ(Activate(&service), E_ACCESSDENIED);
    struct stat st {};
    ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_EQ(st.st_uid, c.otherOwner ? 65534u : ::geteuid());
    // A refusal must come before the first file is written, so not even an entry or a temporary
    // file may appear.
    EXPECT_TRUE(fs::is_empty(Folder()));
    EXPECT_TRUE(StartedServers().empty());
    // Given back so that the case leaves no folder of another owner behind.
    if (c.otherOwner) ::chown(Folder().c_str(), ::geteuid(), ::getegid());
  }
  // A symbolic link in the folder's place is refused too.
  fs::remove_all(Folder());
  fs::create_directories(root_ / "elsewhere");
  // The target itself is private, so the refusal can come only from the link.
  fs::permissions(root_ / "elsewhere", fs::perms::owner_all);
  fs::create_directory_symlink(root_ / "elsewhere", Folder());
  ComPtr<ITestService> service;
  EXPECT_EQ(Activate(&service), E_ACCESSDENIED);
  EXPECT_TRUE(fs::is_symlink(Folder()));
}

// A process of another user that reaches the socket is refused at its greeting.
TEST_F(RemoteSecurity, AProcessOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch a child to another user";
  // Activated first, so there is a listening socket for the child to reach.
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  const std::string socket = ServiceSocket().string();
  // The child leaves through _exit, so neither the test framework nor inherited destructors run
  // twice. Its status tells where it stopped: 10 switching user, 11 connecting, 12 no Refuse, 13 a
  // wrong code, 0 as expected. The group is switched before the user, because giving up root's
  // effective id first would take away the right to change the group.
  const pid_t child = ::fork();
  if (child == 0) {
    // Other user for the peer credentials; the file-system id stays root so the socket opens.
    if (::setegid(65534) != 0 || ::seteuid(65534) != 0) ::_exit(10);
    ::setfsuid(0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket.c_str(), socket.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
    timeval limit{30, 0};  // without the check the server would wait for a greeting
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::uint8_t in[256];
    std::size_t have = 0;
    // Reads until the server closes the connection; if it never does, the receive timeout ends the
    // loop and the checks below decide on what has arrived.
    for (;;) {
      const ssize_t n = ::recv(fd, in + have, sizeof in - have, 0);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    // Byte 4 is the message kind, and bytes 20 to 23 hold the result, so fewer than 24 bytes
    // cannot be judged.
    if (have < 24 || in[4] != 3) ::_exit(12);  // a Refuse
    // Little-endian: 05 00 07 80 gives 0x80070005, access denied. The cast keeps the top byte from
    // being shifted into the sign bit of an int.
    const std::uint32_t hr = in[20] | in[21] << 8 | in[22] << 16 | static_cast<std::uint32_t>(in[23]) << 24;
    ::_exit(hr == 0x80070005u ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so that is ruled out before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::int32_t sum = 0;
  EXPECT_EQ(service->Add(1, 1, &sum), S_OK);  // the server goes on serving its own user
}

// A server socket of another user is refused by the client before it greets.
TEST_F(RemoteSecurity, AServerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch a child to another user";
  ASSERT_EQ(com::remote::PrepareRuntimeFolder(nullptr), S_OK);
  const std::string socket = (Folder() / "Impostor-1.sock").string();
  // The child writes one byte once it is listening, so the parent cannot activate before the
  // socket exists.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setegid(65534) != 0 || ::seteuid(65534) != 0) ::_exit(10);
    ::setfsuid(0);  // may still create the socket in the user's folder
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket.c_str(), socket.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) ::_exit(11);
    [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
    // The child accepts until it is killed below, so the client can connect and the decision falls
    // on who owns the peer.
    for (;;) {
      const int peer = ::accept(fd, nullptr, nullptr);
      if (peer >= 0) ::close(peer);
    }
  }
  ::close(ready[1]);
  char r = 0;
  // The parent closed its own write end first. If the child dies early, read therefore returns 0
  // and the assertion fails, where it would otherwise hang.
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  ::close(ready[0]);
  // The true start time makes the entry look current. A stale one would be removed and a real
  // server started, and the owner check would not be reached.
  const auto start = com::remote::ProcessStartTime(child);
  ASSERT_TRUE(start);
  ASSERT_EQ(com::remote::WriteEntryExclusive(Folder(), "class-" + CLSID_TestService.ToString(),
                                             com::remote::EntryFile{"Impostor-1.sock", child, *start, 0}),
            S_OK);
  ComPtr<ITestService> service;
  EXPECT_EQ(Activate(&service), E_ACCESSDENIED);
  EXPECT_TRUE(StartedServers().empty());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A client object for the server to call. It checks the order of the calls and can run an action
// of the test in the middle of one.
class CoCallback final : public Object<CoCallback, ITestCallback> {
public:
  // Integrate passes x = 0.5 * index, so the answer equals the index, and the sum over n calls is
  // 0 + 1 + ... + (n - 1). After a gap expected follows the new index, while outOfOrder stays set.
  HRESULT Evaluate(std::int32_t index, double x, double* y) override {
    if (index != expected) outOfOrder = true;
    expected = index + 1;
    *y = 2 * x;
    if (onCall) onCall(index);
    return S_OK;
  }
  std::int32_t expected = 0;
  bool outOfOrder = false;
  // Runs inside the server's open call and may be empty.
  std::function<void(std::int32_t)> onCall;
};

TEST_F(RemoteCalls, EveryParameterKindRoundTrips) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);

  std::int16_t s;
  std::int32_t l;
  std::int64_t h;
  float f;
  double d;
  VariantBool b;
  // The values would show a narrowed or unsigned transfer: negatives, an integer beyond 32 bits,
  // and a double beyond the range of a float.
  ASSERT_EQ(service->EchoScalars(-7, -123456789, -1234567890123456789LL, 1.5f, -2.25e300, 0x0100, &s, &l, &h, &f, &d, &b),
            S_OK);
  EXPECT_EQ(s, -7);
  EXPECT_EQ(l, -123456789);
  EXPECT_EQ(h, -1234567890123456789LL);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -2.25e300);
  EXPECT_EQ(b, 0x0100);  // the 16 bits as given

  // Strings: embedded NUL kept, null distinct from empty.
  const BString withNul = BString::FromUtf16(std::u16string(u"a\0b\u00e9\U0001F600", 6));
  BString copy;
  VariantBool isNull = 0;
  ASSERT_EQ(service->EchoString(withNul, &isNull, &copy), S_OK);
  EXPECT_EQ(copy, withNul);
  // Counted in UTF-16 units: a, NUL, b and the accented letter take one each, and the last
  // character takes a surrogate pair, 4 + 2 = 6.
  EXPECT_EQ(copy.Length(), 6u);
  EXPECT_EQ(isNull, VARIANT_FALSE);
  ASSERT_EQ(service->EchoString(BString(), &isNull, &copy), S_OK);
  EXPECT_EQ(isNull, VARIANT_TRUE);
  EXPECT_TRUE(copy.IsNull());
  ASSERT_EQ(service->EchoString(BString::FromUtf8(""), &isNull, &copy), S_OK);
  EXPECT_EQ(isNull, VARIANT_FALSE);
  EXPECT_FALSE(copy.IsNull());

  // Variants of every tag.
  Decimal dec;
  dec.scale = 4;
  dec.negative = true;
  dec.hi = 7;
  dec.lo = 0x123456789ABCDEFull;
  auto nested = SafeArray::CreateVector(VT_VARIANT, 0, 2);
  std::int32_t i0 = 0, i1 = 1;
  nested->PutElement(std::span(&i0, 1), Variant::FromUtf8("inner"));
  nested->PutElement(std::span(&i1, 1), Variant::FromR8(0.5));
  // The nested array is moved in as the last element, which is where the block after the loop
  // finds it.
  const std::vector<Variant> values = {
      Variant(), Variant::Null(), Variant::FromI1(-3), Variant::FromUI1(250), Variant::FromI2(-300),
      Variant::FromUI2(65000), Variant::FromI4(-70000), Variant::FromUI4(4000000000u), Variant::FromI8(-5),
      Variant::FromUI8(~0ull), Variant::FromInt(-9), Variant::FromUInt(9), Variant::FromR4(0.25f),
      Variant::FromR8(1e-300), Variant::FromCurrency(Currency{123456}), Variant::FromDate(45000.5),
      Variant::FromBool(true), Variant::FromError(DISP_E_PARAMNOTFOUND), Variant::FromDecimal(dec),
      Variant::FromUtf8("text"), Variant::FromArray(std::move(nested))};
  for (const Variant& v : values) {
    SCOPED_TRACE(v.Type());
    Variant back;
    ASSERT_EQ(service->EchoVariant(v, &back), S_OK);
    ASSERT_EQ(back.Type(), v.Type());
    Variant text, expected;
    // Both sides are compared as text, which avoids one accessor per tag. Empty, Null and error
    // variants are checked by tag alone, and the array gets its own check below.
    if (!v.IsArray() && v.Type() != VT_EMPTY && v.Type() != VT_NULL && v.Type() != VT_ERROR) {
      ASSERT_EQ(ChangeType(back, VT_BSTR, &text), S_OK);
      ASSERT_EQ(ChangeType(v, VT_BSTR, &expected), S_OK);
      EXPECT_EQ(text.String(), expected.String());
    }
  }
  {
    Variant back;
    ASSERT_EQ(service->EchoVariant(values.back(), &back), S_OK);
    Variant element;
    ASSERT_EQ(back.Array()->GetElement(std::span(&i0, 1), &element), S_OK);
    EXPECT_EQ(element.String().ToUtf8(), "inner");
  }
  // Object variants: the server's object comes back as the same proxy, the client's own as
  // the client's original.
  {
    ComPtr<ITestValue> value;
    ASSERT_EQ(service->MakeValue(4, value.Put()), S_OK);
    Variant back;
    ASSERT_EQ(service->EchoVariant(Variant::FromDispatch(value.Get()), &back), S_OK);
    ASSERT_EQ(back.Type(), VT_DISPATCH);
    // Object identity in COM is defined on the IUnknown pointer, so both sides are converted
    // before they are compared.
    EXPECT_EQ(ComPtr<IDispatch>(back.Dispatch()).As<IUnknown>().Get(), value.As<IUnknown>().Get());
    ComPtr<ITestCallback> mine;
    ASSERT_EQ(CoCallback::CreateInstance(&mine), S_OK);
    ASSERT_EQ(service->EchoVariant(Variant::FromUnknown(mine.Get()), &back), S_OK);
    ASSERT_EQ(back.Type(), VT_UNKNOWN);
    // Succeeds for the object itself and would give null for a proxy, so the reference was
    // resolved to the client's original.
    EXPECT_NE(ImplementationOf<CoCallback>(back.Unknown()), nullptr);
  }
  // A by-reference variant is read through before it leaves.
  {
    Variant target = Variant::FromI4(77);
    Variant back;
    ASSERT_EQ(service->EchoVariant(Variant::ByRef(VT_VARIANT, &target), &back), S_OK);
    // The plain tag, without the by-reference flag: the value arrived, not an address of this
    // process.
    EXPECT_EQ(back.Type(), VT_I4);
  }

  // A three-dimensional array with its bounds.
  const Bound bounds[3] = {{-1, 2}, {3, 3}, {0, 4}};
  // Each bound is a lower limit and a count: -1 to 0, 3 to 5 and 0 to 3, which makes 2 * 3 * 4 =
  // 24 elements.
  auto cube = SafeArray::Create(VT_R8, bounds);
  auto data = cube->Data<double>();
  // Each element holds half its storage position, so a single read shows whether the order in
  // memory was kept.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = 0.5 * static_cast<double>(i);
  SafeArrayPtr cubeBack;
  ASSERT_EQ(service->EchoArray(cube.get(), &cubeBack), S_OK);
  ASSERT_TRUE(cubeBack);
  ASSERT_EQ(cubeBack->Dimensions(), 3);
  for (std::uint16_t dim = 0; dim < 3; ++dim) EXPECT_EQ(cubeBack->GetBound(dim), bounds[dim]);
  const std::int32_t at[3] = {0, 4, 2};
  Variant element;
  ASSERT_EQ(cubeBack->GetElement(at, &element), S_OK);
  // Less the lower bounds the indices are 1, 1 and 2. The first dimension varies fastest, so the
  // position is 1 + 2 * (1 + 3 * 2) = 15 and the value 7.5.
  EXPECT_EQ(element.R8(), 0.5 * (1 + 2 * (1 + 3 * 2)));
  ASSERT_EQ(service->EchoArray(nullptr, &cubeBack), S_OK);
  EXPECT_FALSE(cubeBack);

  // In-out arguments.
  Variant twice = Variant::FromUtf8("ab");
  std::int32_t counter = 5;
  ASSERT_EQ(service->Twice(&twice, &counter), S_OK);
  EXPECT_EQ(twice.String().ToUtf8(), "abab");
  EXPECT_EQ(counter, 6);

  // An optional argument left out, directly and through late binding (which fills the default).
  BString seen;
  ASSERT_EQ(service->Optional(Variant::Missing(), 1, &seen), S_OK);
  EXPECT_EQ(seen.ToUtf8(), "missing, 1");
  Variant result;
  // No parameters are passed at all, so the default of the second argument, 42, has to be filled
  // in on the way; the result shows that member 13 is Optional.
  ASSERT_EQ(service->Invoke(13, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.String().ToUtf8(), "missing, 42");

  // Objects out, in, and a derived interface and one without dispatch.
  ComPtr<ITestValue2> value2;
  ASSERT_EQ(service->MakeValue2(1.25, value2.Put()), S_OK);
  double v = 0;
  ASSERT_EQ(value2->get_Value(&v), S_OK);  // a member of the base through the derived proxy
  EXPECT_EQ(v, 1.25);
  ASSERT_EQ(value2->put_Value(3), S_OK);
  ASSERT_EQ(value2->get_Doubled(&v), S_OK);
  EXPECT_EQ(v, 6);
  ComPtr<ITestCounter> counterObject;
  ASSERT_EQ(service->MakeCounter(counterObject.Put()), S_OK);
  std::int32_t next = 0;
  counterObject->Next(&next);
  counterObject->Next(&next);
  // The second call gives 2, so both reached the same object in the server.
  EXPECT_EQ(next, 2);
  EXPECT_FALSE(counterObject.As<IDispatch>());

  // Late binding by name through a proxy.
  const BString name = BString::FromUtf8("add");
  DISPID id = 0;
  // The name is given in lower case although the method is Add, so the lookup must ignore case.
  ASSERT_EQ(service->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  Variant args[2] = {Variant::FromUtf8("2"), Variant::FromI4(5)};  // last first: Add(5, "2")
  DispParams params;
  params.args = args;
  params.count = 2;
  ASSERT_EQ(service->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            S_OK);
  // One argument is text, so the answer 5 + 2 = 7 also shows that late binding converted it to a
  // number.
  EXPECT_EQ(result.I4(), 7);
}

TEST_F(RemoteCalls, ResultsAndErrorsArriveUnchanged) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  EXPECT_EQ(service->SucceedFalse(), S_FALSE);

  const HRESULT code = MakeItfError(10006);
  // The method's own code comes back as the return value, while the details travel beside it and
  // are fetched with GetErrorInfo.
  ASSERT_EQ(service->Fail(code, BString::FromUtf8("The problem is being solved.")), code);
  auto info = GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->iid, ITestService::iid);
  EXPECT_EQ(info->source, "KvTest.RemoteService");
  EXPECT_EQ(info->description, "The problem is being solved.");
  EXPECT_EQ(info->helpFile, "kvtest.hlp");
  EXPECT_EQ(info->helpContext, 4711u);
  // A long description is cut on a character boundary.
  ASSERT_EQ(service->Fail(E_FAIL, BString::FromUtf8(std::string(2000, 'x'))), E_FAIL);
  info = GetErrorInfo();
  ASSERT_TRUE(info);
  // The text has 2000 characters of one unit each, so the size must equal the limit exactly.
  EXPECT_EQ(info->description.size(), kMaxDescriptionUnits);

  // A success carries no stale error info.
  SetErrorInfo(ErrorInfo{ITestService::iid, "stale", "stale", "", 0});
  std::int32_t sum = 0;
  ASSERT_EQ(service->Add(1, 2, &sum), S_OK);
  // The stale information was planted just before the call, so a successful call must clear what
  // it finds.
  EXPECT_FALSE(GetErrorInfo());

  // A C++ exception in the server is a server fault, and the server goes on.
  EXPECT_EQ(service->Throw(), RPC_E_SERVERFAULT);
  EXPECT_EQ(service->Add(3, 4, &sum), S_OK);
  EXPECT_EQ(sum, 7);

  // Late bound, the failure comes as an exception with the server's information.
  Variant args[2] = {Variant::FromUtf8("late"), Variant::FromI4(code)};
  // The arguments stand last first, so this is Fail(code, "late").
  DispParams params;
  params.args = args;
  params.count = 2;
  ExcepInfo exception;
  ASSERT_EQ(service->Invoke(15, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &exception, nullptr),
            DISP_E_EXCEPTION);
  // Invoke itself returns the general exception code; the code the method returned is found here.
  EXPECT_EQ(exception.scode, code);
  EXPECT_EQ(exception.description.ToUtf8(), "late");

  // Prompts of a served call answer their default, whatever the server's own service would say.
  std::int32_t answer = 0;
  ASSERT_EQ(service->Ask(&answer), S_OK);
  EXPECT_EQ(answer, kv::base::IDYES);

  // A proxy used from another thread sends nothing.
  HRESULT fromWorker = S_OK;
  // Joined at once, so the result is there before it is read and the captured locals outlive the
  // thread.
  std::thread([&] { fromWorker = service->Add(1, 1, &sum); }).join();
  EXPECT_EQ(fromWorker, RPC_E_WRONG_THREAD);
}

TEST_F(RemoteCalls, EnumeratorsMoveTheirItemsAcross) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(service->get__NewEnum(unknown.Put()), S_OK);
  ComPtr<IEnumVARIANT> walk = unknown.As<IEnumVARIANT>();
  ASSERT_TRUE(walk);
  Variant items[5];
  // A value no fetch can give here, so a count that was not written would be noticed.
  std::uint32_t fetched = 99;
  ASSERT_EQ(walk->Next(1, items, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(items[0].String().ToUtf8(), "one");
  ComPtr<IEnumVARIANT> clone;
  // The clone starts at the position of its source, which is behind "one".
  ASSERT_EQ(walk->Clone(clone.Put()), S_OK);
  ASSERT_EQ(walk->Next(5, items, &fetched), S_FALSE);  // two were left
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(items[0].I4(), 2);
  ASSERT_EQ(items[1].Type(), VT_DISPATCH);
  // The item arrives as IDispatch and is queried for its own interface before it is used.
  ComPtr<ITestValue> value = ComPtr<IDispatch>(items[1].Dispatch()).As<ITestValue>();
  ASSERT_TRUE(value);
  double v = 0;
  EXPECT_EQ(value->get_Value(&v), S_OK);
  EXPECT_EQ(v, 9);
  // Slots beyond the two fetched items are empty and do not keep old contents.
  EXPECT_TRUE(items[2].IsEmpty());
  EXPECT_EQ(clone->Skip(1), S_OK);  // the clone walks on its own
  ASSERT_EQ(clone->Next(1, items, nullptr), S_OK);
  EXPECT_EQ(items[0].Type(), VT_DISPATCH);
  // The clone is already at its end, so fewer than three items can be skipped.
  EXPECT_EQ(clone->Skip(3), S_FALSE);
  EXPECT_EQ(walk->Reset(), S_OK);
  ASSERT_EQ(walk->Next(1, items, nullptr), S_OK);
  EXPECT_EQ(items[0].String().ToUtf8(), "one");
}

TEST_F(RemoteCalls, ActiveAndRunningObjectsOfAnotherProcessAreFound) {
  IUnknown* none = nullptr;
  // Checked before the server exists, so the later find is due to PublishActive and not to a
  // leftover.
  EXPECT_EQ(GetActiveObject(CLSID_TestService, &none), MK_E_UNAVAILABLE);
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  BString item;
  ASSERT_EQ(service->PublishActive(&item), S_OK);
  ComPtr<IUnknown> active;
  ASSERT_EQ(GetActiveObject(CLSID_TestService, active.Put()), S_OK);
  EXPECT_EQ(active.Get(), service.As<IUnknown>().Get());  // one object, one proxy
  ComPtr<IUnknown> running;
  ASSERT_EQ(GetRunningObjectTable()->GetObject(ItemName{'!', item.ToUtf8()}, running.Put()), S_OK);
  EXPECT_EQ(running.Get(), active.Get());
  EXPECT_EQ(GetRunningObjectTable()->GetObject(ItemName{'!', "KvTest.Nothing:1"}, running.Put()), MK_E_UNAVAILABLE);
  // Once the server is gone its entries are stale.
  std::int32_t pid = 0;
  service->get_ProcessId(&pid);
  ::kill(pid, SIGKILL);
  // The signal just asks for the end. An entry counts as stale once its process has gone, so the
  // lookup has to wait for that.
  ASSERT_TRUE(Eventually([&] { return ProcessGone(pid); }));
  active.Reset();
  running.Reset();
  service.Reset();
  EXPECT_EQ(GetActiveObject(CLSID_TestService, active.Put()), MK_E_UNAVAILABLE);
  // The failed lookup also removed the dead server's entry file.
  EXPECT_FALSE(fs::exists(Folder() / ("active-" + CLSID_TestService.ToString())));
}

TEST_F(RemoteCalls, ACallTimeoutEndsTheWait) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  // Set after the activation, so the short limit applies to the call below and not to the start of
  // the server.
  SetCallTimeout(std::chrono::milliseconds(300));
  EXPECT_EQ(service->Block(), RPC_E_TIMEOUT);
}

TEST_F(RemoteIdentity, ObjectsComeBackAsTheOriginals) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  ComPtr<ITestValue> value;
  ASSERT_EQ(service->MakeValue(2.5, value.Put()), S_OK);
  VariantBool original = VARIANT_FALSE;
  // The server receives its own object back and has to recognise it as a CoTestValue and not as a
  // proxy to itself.
  ASSERT_EQ(service->IsOriginal(value.Get(), &original), S_OK);
  EXPECT_EQ(original, VARIANT_TRUE);

  // The same object handed out twice is one proxy; IUnknown of its interfaces is one pointer.
  ComPtr<IUnknown> echoed;
  ASSERT_EQ(service->EchoObject(value.Get(), echoed.Put()), S_OK);
  ComPtr<IUnknown> identity = value.As<IUnknown>();
  EXPECT_EQ(echoed.Get(), identity.Get());
  ComPtr<ITestValue2> second = value.As<ITestValue2>();
  ASSERT_TRUE(second);
  // Whichever interface it is asked through, the object must give the same IUnknown pointer.
  EXPECT_EQ(second.As<IUnknown>().Get(), identity.Get());
  EXPECT_EQ(value.As<IDispatch>().As<IUnknown>().Get(), identity.Get());
  // An interface the object lacks gives an empty pointer.
  EXPECT_FALSE(value.As<ITestCounter>());

  // A client object that travels to the server and back is the client's own object again.
  ComPtr<ITestCallback> callback;
  ASSERT_EQ(CoCallback::CreateInstance(&callback), S_OK);
  ComPtr<IUnknown> back;
  ASSERT_EQ(service->EchoObject(callback.Get(), back.Put()), S_OK);
  EXPECT_EQ(back.Get(), callback.As<IUnknown>().Get());
  EXPECT_NE(ImplementationOf<CoCallback>(back.Get()), nullptr);
}

TEST_F(RemoteCallbacks, TenThousandNestedCallbacksArriveInOrder) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  // The raw pointer owns nothing. The reference taken by QueryInterface keeps the object alive, so
  // raw may be used as long as callback holds it.
  CoCallback* raw = CoCallback::MakeUnreferenced();
  ComPtr<ITestCallback> callback;
  ASSERT_EQ(raw->QueryInterface(ITestCallback::iid, reinterpret_cast<void**>(callback.Put())), S_OK);
  double sum = 0;
  ASSERT_EQ(service->Integrate(callback.Get(), 10000, &sum), S_OK);
  EXPECT_EQ(raw->expected, 10000);
  EXPECT_FALSE(raw->outOfOrder);
  // The indices 0 to 9999 add up to 49995000. A double holds every partial sum exactly, so plain
  // equality is right.
  EXPECT_EQ(sum, 9999.0 * 10000.0 / 2.0);
}

TEST_F(RemoteCallbacks, AThirdProcessWaitsUntilTheOuterCallEnds) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  CoCallback* raw = CoCallback::MakeUnreferenced();
  ComPtr<ITestCallback> callback;
  ASSERT_EQ(raw->QueryInterface(ITestCallback::iid, reinterpret_cast<void**>(callback.Put())), S_OK);
  std::unique_ptr<Child> third;
  bool queued = false;
  // Call 10 starts the third process, and call 20 holds the outer call open until that client's
  // request is waiting in the server. Without the wait the loop could end first and the test would
  // prove nothing.
  raw->onCall = [&](std::int32_t index) {
    if (index == 10) third = std::make_unique<Child>(std::vector<std::string>{KV_TEST_SERVER, "-Client", "record", "third"});
    if (index == 20) {
      // A call back into the server in this call's causality is served at once.
      queued = Eventually([&] {
        std::int32_t n = 0;
        return Succeeded(service->get_QueuedCalls(&n)) && n >= 1;
      });
    }
  };
  double sum = 0;
  ASSERT_EQ(service->Integrate(callback.Get(), 100, &sum), S_OK);
  EXPECT_TRUE(queued);
  ASSERT_TRUE(third);
  // Read before the records are fetched, so the third client's text is certain to be among them.
  EXPECT_EQ(third->ReadLine(), "done");
  BString records;
  ASSERT_EQ(service->get_Records(&records), S_OK);
  // Had the third call been served in the middle of the outer one, its text would stand between
  // begin and end.
  EXPECT_EQ(records.ToUtf8(), "begin,end,third");
}

TEST_F(RemoteLifetime, AKilledClientsReferencesAreReleased) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  Child holder({KV_TEST_SERVER, "-Client", "hold", "5"});
  // Printed after all five values have been made, so the count below is not taken too early.
  ASSERT_EQ(holder.ReadLine(), "ready");
  std::int32_t live = 0;
  ASSERT_EQ(service->get_LiveValues(&live), S_OK);
  EXPECT_EQ(live, 5);
  // The killed client sends no releases, so the server has to drop the references itself when the
  // client is gone.
  holder.Kill();
  holder.Wait();
  EXPECT_TRUE(Eventually([&] { return Succeeded(service->get_LiveValues(&live)) && live == 0; })) << live;
}

TEST_F(RemoteLifetime, AnAutomationServerEndsWithItsLastLock) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  std::int32_t pid = 0;
  service->get_ProcessId(&pid);
  ComPtr<ITestValue> value;
  service->MakeValue(1, value.Put());
  service.Reset();
  TestApartmentHost host;
  // The condition never holds, so the host serves the apartment for the full 50 milliseconds.
  host.RunUntil([] { return false; }, std::chrono::milliseconds(50));  // lets the release batch go
  EXPECT_FALSE(ProcessGone(pid));  // the value still holds a lock
  value.Reset();
  EXPECT_TRUE(Eventually([&] { return ProcessGone(pid); }));
}

TEST_F(RemoteLifetime, AServerHearsWhenTheClientThatStartedItEnds) {
  RegisterServer({"-Automation", "-EndWithStarter"});
  // A client starts the server; this process connects too and holds an object of it.
  Child starter({KV_TEST_SERVER, "-Client", "pid"});
  starter.Write("g");
  const std::string line = starter.ReadLine();
  ASSERT_EQ(line.rfind("pid ", 0), 0u) << line;
  // Skips the four characters of "pid ", so "pid 1234" gives 1234.
  const pid_t server = static_cast<pid_t>(std::atoi(line.c_str() + 4));
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  std::int32_t reached = 0;
  service->get_ProcessId(&reached);
  ASSERT_EQ(reached, server);
  EXPECT_EQ(CountStarts(RecordLines()), 1);
  // This process still holds a reference, so the server cannot be ending for want of locks; the
  // loss of its starter is the remaining cause.
  starter.Kill();
  starter.Wait();
  EXPECT_TRUE(Eventually([&] { return ProcessGone(server); }, std::chrono::seconds(20)))
      << "the server outlived the client that started it";
  const auto lines = RecordLines();
  // The server writes this line when it learns of the starter's end, which tells that reason apart
  // from a crash.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "starter ended " + std::to_string(server)), lines.end());
}

TEST_F(RemoteLifetime, TheEndOfAnotherClientIsNotTheStarters) {
  RegisterServer({"-Automation", "-EndWithStarter"});
  ComPtr<ITestService> service = MustActivate();  // this process starts the server and stays
  ASSERT_TRUE(service);
  std::int32_t pid = 0;
  service->get_ProcessId(&pid);
  Child other({KV_TEST_SERVER, "-Client", "pid"});
  other.Write("g");
  EXPECT_EQ(other.ReadLine(), "pid " + std::to_string(pid));
  other.Write("x");
  EXPECT_EQ(other.Wait(), 0);
  // Another client's end is not the starter's.
  TestApartmentHost host;
  // Gives a wrong decision time to take effect; without the pause the check could pass before the
  // server had ended.
  host.RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(ProcessGone(pid));
  EXPECT_EQ(service->get_ProcessId(&pid), S_OK);
}

TEST_F(RemoteLifetime, AKilledServerFailsPendingAndLaterCalls) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  std::int32_t pid = 0;
  service->get_ProcessId(&pid);
  // The thread reads the record file and sends a signal but makes no call through the proxy, which
  // belongs to the main thread. It waits for the "blocked" line so that the kill meets a pending
  // call.
  std::thread killer([&] {
    Eventually([&] {
      for (const std::string& line : RecordLines())
        if (line == "blocked " + std::to_string(pid)) return true;
      return false;
    });
    ::kill(pid, SIGKILL);
  });
  const HRESULT pending = service->Block();
  killer.join();
  EXPECT_EQ(pending, RPC_S_SERVER_UNAVAILABLE);
  auto info = GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, "The RPC server is unavailable.");
  std::int32_t sum = 0;
  // A call begun after the end fails with the same code and with error information of its own.
  EXPECT_EQ(service->Add(1, 2, &sum), RPC_S_SERVER_UNAVAILABLE);
  info = GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, "The RPC server is unavailable.");
  // The next activation finds the entry stale and starts a new server.
  ComPtr<ITestService> fresh = MustActivate();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Add(1, 2, &sum), S_OK);
  std::int32_t freshPid = 0;
  fresh->get_ProcessId(&freshPid);
  EXPECT_NE(freshPid, pid);
}

TEST_F(RemoteLifetime, DisconnectCutsRemoteReferencesOnly) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  ComPtr<ITestValue> value;
  ASSERT_EQ(service->MakeValue(3, value.Put()), S_OK);
  ASSERT_EQ(service->DisconnectValue(value.Get()), S_OK);  // its reply comes before the cut
  TestApartmentHost host;
  double v = 0;
  // The notice may still be on its way: a call sent meanwhile is answered "disconnected" too.
  EXPECT_EQ(value->get_Value(&v), RPC_E_DISCONNECTED);
  EXPECT_EQ(value->get_Value(&v), RPC_E_DISCONNECTED);
  ASSERT_EQ(service->get_HeldValue(&v), S_OK);  // the server's own reference still works
  EXPECT_EQ(v, 3);
  value.Reset();
  std::int32_t sum = 0;
  // Cutting off one object leaves the connection and the service's other objects usable.
  EXPECT_EQ(service->Add(1, 1, &sum), S_OK);
}

TEST_F(RemoteLifetime, QuitAnswersBeforeItDisconnects) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  std::int32_t pid = 0;
  service->get_ProcessId(&pid);
  ASSERT_EQ(service->Quit(), S_OK);
  std::int32_t sum = 0;
  const HRESULT after = service->Add(1, 1, &sum);
  // Which code arrives depends on whether the client first sees the disconnect or the end of the
  // server.
  EXPECT_TRUE(after == RPC_E_DISCONNECTED || after == RPC_S_SERVER_UNAVAILABLE) << std::hex << after;
  EXPECT_TRUE(Eventually([&] { return ProcessGone(pid); }));
}

TEST_F(RemoteLifetime, ShortLivedObjectsLeaveTheExportTableEmpty) {
  ComPtr<ITestService> service = MustActivate();
  ASSERT_TRUE(service);
  // Each round makes, uses and drops one object, so 3000 references have to be released again.
  for (int i = 0; i < 3000; ++i) {
    ComPtr<ITestValue> value;
    ASSERT_EQ(service->MakeValue(i, value.Put()), S_OK);
    double v = 0;
    ASSERT_EQ(value->get_Value(&v), S_OK);
    ASSERT_EQ(v, i);
  }
  // Starts at a value that cannot satisfy the condition, so a failed call is not taken for
  // success.
  std::int32_t exported = -1;
  // Only the service itself stays exported once the batched releases have arrived.
  EXPECT_TRUE(Eventually([&] { return Succeeded(service->get_Exported(&exported)) && exported == 1; })) << exported;
  std::int32_t live = -1;
  service->get_LiveValues(&live);
  // The objects themselves are gone too, not just their entries in the export table.
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace kv::comtest::remote
