// The server under messages no sound client sends, and under a raised modal scope; the codec's
// round trips.

#include <signal.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/com/core/error_info.h"
#include "platform/com/remote/wire.h"
#include "platform/com/tests/remote/raw_connection.h"
#include "platform/com/tests/remote_support.h"
#include "platform/com/values/dispatch.h"
#include "platform/com/values/safe_array.h"

namespace kv::comtest::remote {
namespace {

using namespace kv::com;
using wire::Kind;

// Slots of the test service.
constexpr std::uint16_t kAdd = 7, kEchoString = 9, kEchoVariant = 10, kEchoArray = 11, kIsOriginal = 18,
                        kBeginModal = 23;

// Tests here reach one server two ways: through the proxy service_, and through raw connections to
// socket_ on which they write the message bytes themselves. The proxy stays held for the whole
// test.
class RemoteRaw : public RemoteFixture {
protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    ComPtr<ITestService> service = MustActivate();
    ASSERT_TRUE(service);
    service_ = service;
    socket_ = ServiceSocket();
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests may use
    // service_ and socket_ unchecked.
    ASSERT_FALSE(socket_.empty());
  }
  void TearDown() override {
    // The proxy goes before the base fixture is torn down. As a member it would otherwise live
    // until the fixture object is destroyed, which happens after TearDown.
    service_.Reset();
    RemoteFixture::TearDown();
  }
  // A greeted connection with the service activated on it.
  std::uint64_t Open(RawConnection& raw) {
    // The checks here are non-fatal because ASSERT macros need a function that returns void. After
    // a failed activation the caller goes on with id 0.
    EXPECT_TRUE(raw.Greet(socket_));
    const std::uint64_t id = raw.Activate(CLSID_TestService, ITestService::iid);
    EXPECT_NE(id, 0u);
    return id;
  }
  static std::vector<std::uint8_t> AddBody(std::uint64_t id, std::int32_t a, std::int32_t b) {
    // CallBody writes the target object, interface and slot; the arguments follow in declared
    // order without tags.
    wire::Writer w = RawConnection::CallBody(id, ITestService::iid, kAdd);
    w.I32(a);
    w.I32(b);
    return w.Data();
  }
  // Add on a sound connection: the server still serves.
  static void ExpectServes(RawConnection& raw, std::uint64_t id, std::uint64_t callId) {
    // 20 + 22 must come back as 42 under the same call id. Callers pass a fresh id each time, so a
    // late reply to an earlier call cannot pass for this one.
    ASSERT_TRUE(raw.Send(Kind::Call, callId, AddBody(id, 20, 22)));
    wire::Header h;
    std::vector<std::uint8_t> body;
    ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
    EXPECT_EQ(h.kind, Kind::Reply);
    EXPECT_EQ(h.callId, callId);
    wire::Reader r(body);
    std::int32_t hr = -1, sum = 0;
    std::uint8_t hasError = 1;
    // A reply body holds the HRESULT, a byte telling whether error information follows, then the
    // out values. With that byte at 0 the sum comes directly after it.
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

  // Closed is for messages that cannot be decoded or that break the protocol, such as a second
  // greeting. InvalidArg is for readable calls that name an object or slot the server does not
  // have; those get an ordinary reply.
  enum class Expect { Closed, InvalidArg };
  struct Case {
    const char* name;
    // The message is built late, because the object id is known only once the case's own
    // connection has activated the service.
    std::function<std::vector<std::uint8_t>(std::uint64_t id)> message;
    Expect expect;
  };
  // Call id 9 can serve every case, since each one runs on a connection of its own.
  const auto frame = [](Kind kind, const wire::Writer& w) { return wire::Frame(kind, 9, w.Data()); };
  const auto call = [](std::uint64_t id, std::uint16_t slot) { return RawConnection::CallBody(id, ITestService::iid, slot); };
  const std::vector<Case> cases = {
      {"bad magic",
       [&](std::uint64_t id) {
         auto m = wire::Frame(Kind::Call, 9, AddBody(id, 1, 2));
         // The rest of the frame is a valid Add call, so only this one byte can cause the refusal.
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
         // Only a header is sent. The announced length alone must close the connection; a server
         // that first waited for the body would leave Receive to time out.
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
         // The prefix announces 1000 characters, but a single 16-bit unit follows.
         w.U32(1000);
         w.U16('a');
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"array with nine dimensions",
       [&](std::uint64_t id) {
         wire::Writer w = call(id, kEchoArray);
         // An array argument is a byte 1, the element type, the number of dimensions, a lower
         // bound and count for each dimension, then the elements. Nine dimensions of one element
         // make one element in total, so the single double below is complete data and only the
         // number of dimensions is wrong.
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
         // 100000 * 100000 is 10,000,000,000 elements, with bytes for just one. The product does
         // not fit in 32 bits, where it would wrap to 1,410,065,408, so the size check has to be
         // done in a wider type.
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
         // Each round writes a variant that holds a one-element array of variants, whose element
         // is the variant of the next round. The VT_EMPTY after the loop fills the innermost one,
         // so the message is complete and only its depth of six is refused.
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
         // Both arguments of Add are already complete; a body has to end exactly where its last
         // argument ends.
         w.U8(0);
         return frame(Kind::Call, w);
       },
       Expect::Closed},
      {"release of an object the peer does not hold",
       [&](std::uint64_t) {
         wire::Writer w;
         // A release body is a number of entries, then an object id and a reference count for
         // each. This one is well formed, but names an id this connection was never given.
         w.U32(1);
         w.U64(987654);
         w.U32(1);
         return frame(Kind::Release, w);
       },
       Expect::Closed},
      {"release count beyond the bytes",
       [&](std::uint64_t) {
         wire::Writer w;
         // 65536 entries are announced and none follows, so the count has to be checked against
         // the bytes left before it is relied on.
         w.U32(0x10000);
         return frame(Kind::Release, w);
       },
       Expect::Closed},
      {"a second greeting",
       [&](std::uint64_t) {
         wire::Writer w;
         // The greeting itself is complete. What breaks the protocol is its place, as Open has
         // already greeted on this connection.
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
         // The call's target is valid and only its argument is not: the reference claims that
         // 424242 is one of the receiver's own objects.
         wire::Writer w = call(id, kIsOriginal);
         w.Ref(wire::ObjectRef{wire::kOriginReceiver, 424242, ITestValue::iid});
         return frame(Kind::Call, w);
       },
       Expect::InvalidArg},
      {"slot without a member",
       [&](std::uint64_t id) { return frame(Kind::Call, call(id, 300)); }, Expect::InvalidArg},
  };
  std::uint64_t soundCall = 100;
  // Each case gets a new connection because most cases end theirs. The sound connection, opened
  // before the loop, must still get a right answer after every case, which shows that the damage
  // stays with the connection that caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection raw;
    const std::uint64_t id = Open(raw);
    ASSERT_TRUE(raw.SendBytes(c.message(id)));
    wire::Header h;
    std::vector<std::uint8_t> body;
    // The long limit only bounds a hang. A silent server yields Timeout, which matches neither
    // expected outcome.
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
    // The first two numbers are 3 and 2, where the greeting in the table above has 1 and 1. The
    // refusal arrives as a message of its own before the connection closes, hence two receives in
    // this order.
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
  // soundId is a live object on another connection, but this one has not greeted, so the server
  // closes it without a reply.
  ASSERT_TRUE(rude.Send(Kind::Call, 1, AddBody(soundId, 1, 2)));
  wire::Header h;
  std::vector<std::uint8_t> body;
  EXPECT_EQ(rude.Receive(&h, &body, 60000), RawConnection::Read::Closed);
  ExpectServes(sound, soundId, ++soundCall);
  // The proxies of this process were not affected either.
  std::int32_t sum = 0;
  EXPECT_EQ(service_->Add(1, 2, &sum), S_OK);
}

// A client without type information calls by name through IDispatch's slots 5 and 6: the id
// and what it names, the arguments first-first as one array of variants, and failures with the
// object's own code and text.
TEST_F(RemoteRaw, LateBoundCallsByNameGiveResultsAndTheObjectsErrors) {
  RawConnection raw;
  const std::uint64_t id = Open(raw);
  std::uint64_t callId = 10;
  struct Reply {
    // Starting at E_FAIL keeps an exchange that broke off from looking like a success.
    HRESULT hr = E_FAIL;
    std::optional<ErrorInfo> error;
    std::vector<std::uint8_t> rest;
  };
  // Sends one call and splits its reply into code, optional error information and the bytes after
  // them, which idOf and invoke decode in their own ways. callId is shared by reference and raised
  // before each send, so every call of the test has its own id.
  const auto exchange = [&](const wire::Writer& w) {
    Reply reply;
    EXPECT_TRUE(raw.Send(Kind::Call, ++callId, w.Data()));
    wire::Header h;
    std::vector<std::uint8_t> body;
    EXPECT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
    EXPECT_EQ(h.callId, callId);
    wire::Reader r(body);
    std::uint8_t hasError = 0;
    EXPECT_TRUE(r.I32(&reply.hr) && r.U8(&hasError));
    if (hasError) {
      ErrorInfo info;
      EXPECT_TRUE(r.Error(&info));
      reply.error = info;
    }
    // What the reader has not consumed is the tail of the body. In a 13-byte reply without error
    // information, 4 bytes of code and 1 flag byte are gone, so Remaining() is 8 and rest takes
    // the last 8 bytes.
    reply.rest.assign(body.end() - static_cast<std::ptrdiff_t>(r.Remaining()), body.end());
    return reply;
  };
  // Slot 5 turns a name into an id. A good reply holds two integers, the kinds of the member first
  // and its id second; after a failure the id stays DISPID_UNKNOWN and kinds keeps its former
  // value.
  const auto idOf = [&](std::uint64_t object, const char* name, std::int32_t* kinds) {
    wire::Writer w = RawConnection::CallBody(object, IDispatch::iid, 5);
    w.String(BString::FromUtf8(name));
    Reply reply = exchange(w);
    std::int32_t dispid = DISPID_UNKNOWN;
    wire::Reader r(reply.rest);
    if (reply.hr == S_OK) {
      EXPECT_TRUE(r.I32(kinds) && r.I32(&dispid) && r.AtEnd());
    }
    return std::pair{reply, dispid};
  };
  // Slot 6 calls a member by id. The arguments go out in declared order, unlike DISPPARAMS, where
  // the last one comes first.
  const auto invoke = [&](std::uint64_t object, DISPID member, std::uint16_t flags, std::vector<Variant> args,
                          Variant* result) {
    wire::Writer w = RawConnection::CallBody(object, IDispatch::iid, 6);
    w.I32(member);
    w.I16(static_cast<std::int16_t>(flags));
    // Without arguments, as for a property read, this is a vector of zero elements and is still
    // sent.
    SafeArrayPtr array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(args.size()));
    std::copy(args.begin(), args.end(), array->Data<Variant>().begin());
    w.U8(1);
    EXPECT_EQ(wire::EncodeArray(w, *array, nullptr, 1), S_OK);
    Reply reply = exchange(w);
    wire::Reader r(reply.rest);
    // Success codes are not negative, and only they are followed by a result variant. On failure
    // *result stays as it was.
    if (reply.hr >= 0) {
      EXPECT_TRUE(wire::DecodeVariant(r, result, nullptr) && r.AtEnd());
    }
    return reply;
  };

  std::int32_t kinds = 0;
  // The odd spelling shows that names are matched without regard to case.
  auto [found, add] = idOf(id, "aDD", &kinds);
  ASSERT_EQ(found.hr, S_OK);
  // The id returned for Add equals its slot number, 7.
  EXPECT_EQ(add, kAdd);
  EXPECT_EQ(kinds, 1 | 32) << "a method that takes arguments";
  Variant sum;
  // The second argument travels as text and becomes the integer 22 on the server, giving 20 + 22.
  ASSERT_EQ(invoke(id, add, DISPATCH_METHOD, {Variant::FromI4(20), Variant::FromUtf8("22")}, &sum).hr, S_OK);
  EXPECT_EQ(sum.Type(), VT_I4);
  EXPECT_EQ(sum.I4(), 42) << "arguments are coerced to the declared types";

  auto [unknown, none] = idOf(id, "Nothing", &kinds);
  EXPECT_EQ(unknown.hr, DISP_E_UNKNOWNNAME);
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(unknown.error->description, "Unknown name: Nothing.");

  // The object's failure arrives as its code with its error information.
  auto [failFound, fail] = idOf(id, "Fail", &kinds);
  ASSERT_EQ(failFound.hr, S_OK);
  Variant ignored;
  const Reply failed =
      invoke(id, fail, DISPATCH_METHOD, {Variant::FromI4(MakeItfError(4017)), Variant::FromUtf8("Too deep.")}, &ignored);
  EXPECT_EQ(failed.hr, MakeItfError(4017));
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->description, "Too deep.");
  EXPECT_EQ(failed.error->source, "KvTest.RemoteService");
  // Text that is no number fails in the coercion to the declared integer; the next call leaves out
  // the second argument of Add and gets a different code.
  const Reply mismatch = invoke(id, add, DISPATCH_METHOD, {Variant::FromUtf8("x"), Variant::FromI4(1)}, &ignored);
  EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(invoke(id, add, DISPATCH_METHOD, {Variant::FromI4(1)}, &ignored).hr, DISP_E_PARAMNOTOPTIONAL);

  // A property of an object handed out by reference: read, written, read back.
  auto [makeFound, make] = idOf(id, "MakeValue", &kinds);
  ASSERT_EQ(makeFound.hr, S_OK);
  // This is the message invoke would build, written by hand: member, flags, the byte 1, a
  // one-element vector of variants from index 0, and the element. The reply is read by hand too,
  // as the checks below need the raw tag and reference.
  wire::Writer w = RawConnection::CallBody(id, IDispatch::iid, 6);
  w.I32(make);
  w.I16(DISPATCH_METHOD);
  w.U8(1);
  w.U16(VT_VARIANT);
  w.U16(1);
  w.I32(0);
  w.U32(1);
  ASSERT_EQ(wire::EncodeVariant(w, Variant::FromR8(2.5), nullptr), S_OK);
  const Reply made = exchange(w);
  ASSERT_EQ(made.hr, S_OK);
  wire::Reader r(made.rest);
  std::uint16_t tag = 0;
  wire::ObjectRef ref;
  ASSERT_TRUE(r.U16(&tag) && r.Ref(&ref) && r.AtEnd());
  EXPECT_EQ(tag, VT_DISPATCH);
  // The origin is seen from the sender of the message, so this object lives in the server and
  // ref.id can be the target of the calls that follow.
  EXPECT_EQ(ref.origin, wire::kOriginSender);
  EXPECT_EQ(ref.iid, ITestValue2::iid) << "presented as its first dual interface";
  auto [valueFound, value] = idOf(ref.id, "value", &kinds);
  ASSERT_EQ(valueFound.hr, S_OK);
  // The bits are the DISPATCH_ flags: 2 is a property read and 4 a property write, as 1 was a
  // method for Add.
  EXPECT_EQ(kinds, 2 | 4) << "a property with a getter and a putter";
  ASSERT_EQ(invoke(ref.id, value, DISPATCH_PROPERTYPUT, {Variant::FromR8(7.25)}, &ignored).hr, S_OK);
  Variant read;
  ASSERT_EQ(invoke(ref.id, value, DISPATCH_PROPERTYGET, {}, &read).hr, S_OK);
  EXPECT_EQ(read.R8(), 7.25);
  ExpectServes(raw, id, ++callId);
}

TEST_F(RemoteRaw, CallsWaitWhileTheModalScopeIsRaisedAndPingsAreAnswered) {
  RawConnection raw;
  const std::uint64_t id = Open(raw);
  // BeginModal raises the scope and still gets its own reply; it is the calls after it that have
  // to wait.
  ASSERT_TRUE(raw.Send(Kind::Call, 2, RawConnection::CallBody(id, ITestService::iid, kBeginModal).Data()));
  wire::Header h;
  std::vector<std::uint8_t> body;
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  ASSERT_EQ(RawConnection::ReplyCode(body), S_OK);

  ASSERT_TRUE(raw.Send(Kind::Call, 3, AddBody(id, 1, 2)));
  // The ping is sent after the call but answered before it, so pings do not pass through the queue
  // that holds the calls.
  ASSERT_TRUE(raw.Send(Kind::Ping, 4, {}));
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  EXPECT_EQ(h.kind, Kind::Pong);
  EXPECT_EQ(h.callId, 4u);
  // The call stays queued: nothing more comes while the scope is raised.
  EXPECT_EQ(raw.Receive(&h, &body, 300), RawConnection::Read::Timeout);
  ASSERT_EQ(::kill(raw.ServerPid(), SIGUSR1), 0);  // the server's modal loop ends
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  EXPECT_EQ(h.kind, Kind::Reply);
  // The held call is now run and answered under its own id, not dropped.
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
  // One more call than the server is willing to hold back.
  const std::uint64_t total = wire::kMaxDeferredRequests + 1;
  std::vector<std::uint8_t> burst;
  for (std::uint64_t i = 1; i <= total; ++i) {
    // Call ids run from 1001 to 1000 + total, so the replies below can be matched to their place
    // in the burst.
    const auto m = wire::Frame(Kind::Call, 1000 + i, AddBody(id, static_cast<std::int32_t>(i), 0));
    burst.insert(burst.end(), m.begin(), m.end());
  }
  // All frames go out in one write, and the server has to part them by the lengths in their
  // headers.
  ASSERT_TRUE(raw.SendBytes(burst));
  ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
  // The first answer belongs to the last call: the earlier ones are held by the modal scope, while
  // the one over the limit is rejected at once.
  EXPECT_EQ(h.callId, 1000 + total);
  EXPECT_EQ(RawConnection::ReplyCode(body), RPC_E_CALL_REJECTED);
  ASSERT_EQ(::kill(raw.ServerPid(), SIGUSR1), 0);
  // The loop stops before total, whose reply has already been read. The checks are fatal so that
  // one missing reply does not cost a full wait for each of the rest.
  for (std::uint64_t i = 1; i < total; ++i) {
    ASSERT_EQ(raw.Receive(&h, &body, 60000), RawConnection::Read::Message);
    ASSERT_EQ(h.callId, 1000 + i);  // in arrival order
    ASSERT_EQ(RawConnection::ReplyCode(body), S_OK);
  }
}

TEST(RemoteWire, ValuesRoundTripAndTruncationsAreRefused) {
  // The fields are scale, sign, high and low part, so this is -(2^64 + 2) / 1000. It needs more
  // than 64 bits, which makes both parts matter on the wire.
  Decimal dec{3, true, 1, 2};
  // The vector covers indices 5 and 6. The first string stays unset and the second is "zwei", so a
  // lower bound other than 0 and an unset string are both encoded.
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
      // A prefix would count as accepted only if it decoded and was used up completely. The cut at
      // 0 covers empty input.
      EXPECT_FALSE(wire::DecodeVariant(shortened, &partial, nullptr) && shortened.AtEnd()) << cut;
    }
  }
  // An array of empty variants small on the wire but too large in memory is refused.
  {
    // 5 << 20 is 5,242,880 elements. Each is a two-byte tag of zero, VT_EMPTY, so about 10 MiB are
    // really there and a check against the bytes left would pass; the refusal has to come from the
    // size of the decoded variants.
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
  // A by-reference variant holds an address of this process, which means nothing to a peer, so the
  // encoder refuses it.
  EXPECT_EQ(wire::EncodeVariant(w, Variant::ByRef(VT_I4, &target), nullptr), DISP_E_BADVARTYPE);
}

}  // namespace
}  // namespace kv::comtest::remote
