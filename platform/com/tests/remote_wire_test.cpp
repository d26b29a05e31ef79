// The server under messages no sound client sends, and under a raised modal scope; the codec's
// round trips.

#include <signal.h>

#include "platform/com/remote/wire.h"
#include "platform/com/tests/remote/raw_connection.h"
#include "platform/com/tests/remote_support.h"
#include "platform/com/values/safe_array.h"

namespace kv::comtest::remote {
namespace {

using namespace kv::com;
using wire::Kind;

// Slots of the test service.
constexpr std::uint16_t kAdd = 7, kEchoString = 9, kEchoVariant = 10, kEchoArray = 11, kIsOriginal = 18,
                        kBeginModal = 23;

class RemoteRaw : public RemoteFixture {
protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    ComPtr<ITestService> service = MustActivate();
    ASSERT_TRUE(service);
    service_ = service;
    socket_ = ServiceSocket();
    ASSERT_FALSE(socket_.empty());
  }
  void TearDown() override {
    service_.Reset();
    RemoteFixture::TearDown();
  }
  // A greeted connection with the service activated on it.
  std::uint64_t Open(RawConnection& raw) {
    EXPECT_TRUE(raw.Greet(socket_));
    const std::uint64_t id = raw.Activate(CLSID_TestService, ITestService::iid);
    EXPECT_NE(id, 0u);
    return id;
  }
  static std::vector<std::uint8_t> AddBody(std::uint64_t id, std::int32_t a, std::int32_t b) {
    wire::Writer w = RawConnection::CallBody(id, ITestService::iid, kAdd);
    w.I32(a);
    w.I32(b);
    return w.Data();
  }
  // Add on a sound connection: the server still serves.
  static void ExpectServes(RawConnection& raw, std::uint64_t id, std::uint64_t callId) {
    ASSERT_TRUE(raw.Send(Kind::Call, callId, AddBody(id, 20, 22)));
    wire::Header h;
    std::vector<std::uint8_t> body;
    ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
    EXPECT_EQ(h.kind, Kind::Reply);
    EXPECT_EQ(h.callId, callId);
    wire::Reader r(body);
    std::int32_t hr = -1, sum = 0;
    std::uint8_t hasError = 1;
    ASSERT_TRUE(r.I32(&hr) && r.U8(&hasError) && r.I32(&sum));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sum, 42);
  }

  ComPtr<ITestService> service_;
  fs::path socket_;
};

TEST_F(RemoteRaw, MalformedMessagesCloseTheirConnectionOrGetInvalidArg) {
  RawConnection sound;
  const std::uint64_t soundId = Open(sound);

  enum class Expect { Closed, InvalidArg };
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>(std::uint64_t id)> message;
    Expect expect;
  };
  const auto frame = [](Kind kind, const wire::Writer& w) { return wire::Frame(kind, 9, w.Data()); };
  const auto call = [](std::uint64_t id, std::uint16_t slot) { return RawConnection::CallBody(id, ITestService::iid, slot); };
  const std::vector<Case> cases = {
      {"bad magic",
       [&](std::uint64_t id) {
         auto m = wire::Frame(Kind::Call, 9, AddBody(id, 1, 2));
         m[0] = 'X';
         return m;
       },
       Expect::Closed},
      {"unknown kind",
       [&](std::uint64_t id) {
         auto m = wire::Frame(Kind::Call, 9, AddBody(id, 1, 2));
         m[4] = 99;
         return m;
       },
       Expect::Closed},
      {"body longer than the limit",
       [&](std::uint64_t) {
         std::vector<std::uint8_t> m(wire::kHeaderSize);
         wire::Header h;
         h.kind = Kind::Call;
         h.bodyLength = wire::kDefaultBodyLimit + 1;
         wire::EncodeHeader(h, m.data());
         return m;
       },
       Expect::Closed},
      {"string longer than the body",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kEchoString);
         w.U32(1000);
         w.U16('a');
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"array with nine dimensions",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kEchoArray);
         w.U8(1);
         w.U16(VT_R8);
         w.U16(9);
         for (int i = 0; i < 9; ++i) {
           w.I32(0);
           w.U32(1);
         }
         w.F64(1);
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"element count beyond the bytes",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kEchoArray);
         w.U8(1);
         w.U16(VT_R8);
         w.U16(2);
         w.I32(0);
         w.U32(100000);
         w.I32(0);
         w.U32(100000);
         w.F64(1);
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"variant tag outside the table",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kEchoVariant);
         w.U16(0x7F);
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"variants nested too deep",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kEchoVariant);
         for (int depth = 0; depth < 6; ++depth) {
           w.U16(VT_ARRAY | VT_VARIANT);
           w.U16(VT_VARIANT);
           w.U16(1);
           w.I32(0);
           w.U32(1);
         }
         w.U16(VT_EMPTY);
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"bytes after the arguments",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kAdd);
         w.I32(1);
         w.I32(2);
         w.U8(0);
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"release of an object the peer does not hold",
       [&](std::uint64_t) {
         wire::Writer w;
         w.U32(1);
         w.U64(987654);
         w.U32(1);
         return frame(Kind::Release, w);
       },
       Expect::Closed},
      {"release count beyond the bytes",
       [&](std::uint64_t) {
         wire::Writer w;
         w.U32(0x10000);
         return frame(Kind::Release, w);
       },
       Expect::Closed},
      {"a second greeting",
       [&](std::uint64_t) {
         wire::Writer w;
         w.U16(1);
         w.U16(1);
         w.U32(1);
         w.Guid(Guid{});
         w.Text("again");
         return frame(Kind::Hello, w);
       },
       Expect::Closed},
      {"call on an unknown object id",
       [&](std::uint64_t) { return wire::Frame(Kind::Call, 9, AddBody(777777, 1, 2)); }, Expect::InvalidArg},
      {"reference of origin 2 to an object never exported",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kIsOriginal);
         w.Ref(wire::ObjectRef{wire::kOriginReceiver, 424242, ITestValue::iid});
         return frame(Kind::Call, w);
       },
       Expect::InvalidArg},
      {"slot without a member",
       [&](std::uint64_t id) { return frame(Kind::Call, call(id, 300)); }, Expect::InvalidArg},
  };
  std::uint64_t soundCall = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection raw;
    const std::uint64_t id = Open(raw);
    ASSERT_TRUE(raw.SendBytes(c.message(id)));
    wire::Header h;
    std::vector<std::uint8_t> body;
    const auto read = raw.Receive(&h, &body, 60000);
    if (c.expect == Expect::Closed) {
      EXPECT_EQ(read, RawConnection::Read::Closed);
    } else {
      ASSERT_EQ(read, RawConnection::Read::Message);
      EXPECT_EQ(h.kind, Kind::Reply);
      EXPECT_EQ(RawConnection::ReplyCode(body), E_INVALIDARG);
    }
    ExpectServes(sound, soundId, ++soundCall);
  }
  // A client that needs a newer protocol is refused.
  {
    RawConnection newer;
    ASSERT_TRUE(newer.Open(socket_));
    wire::Writer w;
    w.U16(3);
    w.U16(2);
    w.U32(1);
    w.Guid(Guid{});
    w.Text("Newer");
    ASSERT_TRUE(newer.Send(Kind::Hello, 0, w.Data()));
    wire::Header h;
    std::vector<std::uint8_t> body;
    ASSERT_EQ(newer.Receive(&h, &body, 60000), RawConnection::Read::Message);
    EXPECT_EQ(h.kind, Kind::Refuse);
    EXPECT_EQ(newer.Receive(&h, &body, 60000), RawConnection::Read::Closed);
  }
  // A first message that is not a greeting closes at once too.
  RawConnection rude;
  ASSERT_TRUE(rude.Open(socket_));
  ASSERT_TRUE(rude.Send(Kind::Call, 1, AddBody(soundId, 1, 2)));
  wire::Header h;
  std::vector<std::uint8_t> body;
  EXPECT_EQ(rude.Receive(&h, &body, 60000), RawConnection::Read::Closed);
  ExpectServes(sound, soundId, ++soundCall);
  // The proxies of this process were not affected either.
  std::int32_t sum = 0;
  EXPECT_EQ(service_->Add(1, 2, &sum), S_OK);
}

TEST_F(RemoteRaw, CallsWaitWhileTheModalScopeIsRaisedAndPingsAreAnswered) {
  RawConnection raw;
  const std::uint64_t id = Open(raw);
  ASSERT_TRUE(raw.Send(Kind::Call, 2, RawConnection::CallBody(id, ITestService::iid, kBeginModal).Data()));
  wire::Header h;
  std::vector<std::uint8_t> body;
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  ASSERT_EQ(RawConnection::ReplyCode(body), S_OK);

  ASSERT_TRUE(raw.Send(Kind::Call, 3, AddBody(id, 1, 2)));
  ASSERT_TRUE(raw.Send(Kind::Ping, 4, {}));
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  EXPECT_EQ(h.kind, Kind::Pong);
  EXPECT_EQ(h.callId, 4u);
  // The call stays queued: nothing more comes while the scope is raised.
  EXPECT_EQ(raw.Receive(&h, &body, 300), RawConnection::Read::Timeout);
  ASSERT_EQ(::kill(raw.ServerPid(), SIGUSR1), 0);  // the server's modal loop ends
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  EXPECT_EQ(h.kind, Kind::Reply);
  EXPECT_EQ(h.callId, 3u);
  EXPECT_EQ(RawConnection::ReplyCode(body), S_OK);
}

TEST_F(RemoteRaw, TheCallAfterTheDeferredLimitIsRejected) {
  RawConnection raw;
  const std::uint64_t id = Open(raw);
  ASSERT_TRUE(raw.Send(Kind::Call, 2, RawConnection::CallBody(id, ITestService::iid, kBeginModal).Data()));
  wire::Header h;
  std::vector<std::uint8_t> body;
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  ASSERT_EQ(RawConnection::ReplyCode(body), S_OK);
  const std::uint64_t total = wire::kMaxDeferredRequests + 1;
  std::vector<std::uint8_t> burst;
  for (std::uint64_t i = 1; i <= total; ++i) {
    const auto m = wire::Frame(Kind::Call, 1000 + i, AddBody(id, static_cast<std::int32_t>(i), 0));
    burst.insert(burst.end(), m.begin(), m.end());
  }
  ASSERT_TRUE(raw.SendBytes(burst));
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  EXPECT_EQ(h.callId, 1000 + total);
  EXPECT_EQ(RawConnection::ReplyCode(body), RPC_E_CALL_REJECTED);
  ASSERT_EQ(::kill(raw.ServerPid(), SIGUSR1), 0);
  for (std::uint64_t i = 1; i < total; ++i) {
    ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
    ASSERT_EQ(h.callId, 1000 + i);  // in arrival order
    ASSERT_EQ(RawConnection::ReplyCode(body), S_OK);
  }
}

TEST(RemoteWire, ValuesRoundTripAndTruncationsAreRefused) {
  Decimal dec{3, true, 1, 2};
  auto strings = SafeArray::CreateVector(VT_BSTR, 5, 2);
  strings->Data<BString>()[1] = BString::FromUtf8("zwei");
  const std::vector<Variant> values = {Variant::FromI8(-1), Variant::FromDecimal(dec), Variant::FromUtf8("x"),
                                       Variant::FromArray(std::move(strings)), Variant::FromError(E_FAIL)};
  for (const Variant& v : values) {
    wire::Writer w;
    ASSERT_EQ(wire::EncodeVariant(w, v, nullptr), S_OK);
    wire::Reader r(w.Data());
    Variant back;
    ASSERT_TRUE(wire::DecodeVariant(r, &back, nullptr));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back.Type(), v.Type());
    // Every shorter prefix is refused, never read past.
    for (std::size_t cut = 0; cut < w.Size(); ++cut) {
      wire::Reader shortened(std::span(w.Data()).first(cut));
      Variant partial;
      EXPECT_FALSE(wire::DecodeVariant(shortened, &partial, nullptr) && shortened.AtEnd()) << cut;
    }
  }
  // An array of empty variants small on the wire but too large in memory is refused.
  {
    const std::uint32_t count = 5u << 20;
    wire::Writer big;
    big.U16(VT_VARIANT);
    big.U16(1);
    big.I32(0);
    big.U32(count);
    big.Data().resize(big.Size() + 2 * std::size_t{count}, 0);
    wire::Reader r(big.Data());
    SafeArrayPtr array;
    EXPECT_FALSE(wire::DecodeArray(r, &array, nullptr));
  }
  wire::Writer w;
  std::int32_t target = 5;
  EXPECT_EQ(wire::EncodeVariant(w, Variant::ByRef(VT_I4, &target), nullptr), DISP_E_BADVARTYPE);
}

}  // namespace
}  // namespace kv::comtest::remote
