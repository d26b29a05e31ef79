#pragma once
// Result codes of the automation runtime and their English texts.

#include <cstdint>
#include <string>

namespace kv::com {

/// 32-bit result code: negative is a failure, zero and positive are successes.
using HRESULT = std::int32_t;

namespace detail {
constexpr HRESULT Code(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
}  // namespace detail

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

/// A facility-interface code (0x8004xxxx) carrying an object's own error number.
constexpr HRESULT MakeItfError(std::uint16_t number) { return detail::Code(0x80040000u | number); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = detail::Code(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = detail::Code(0x80004002u);
inline constexpr HRESULT E_POINTER = detail::Code(0x80004003u);
inline constexpr HRESULT E_ABORT = detail::Code(0x80004004u);
inline constexpr HRESULT E_FAIL = detail::Code(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = detail::Code(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = detail::Code(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = detail::Code(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = detail::Code(0x80070057u);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = detail::Code(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = detail::Code(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = detail::Code(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = detail::Code(0x800401F3u);
inline constexpr HRESULT CO_E_OBJISREG = detail::Code(0x800401FBu);
inline constexpr HRESULT MK_E_UNAVAILABLE = detail::Code(0x800401E3u);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = detail::Code(0x80080005u);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = detail::Code(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = detail::Code(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = detail::Code(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = detail::Code(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = detail::Code(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = detail::Code(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = detail::Code(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = detail::Code(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = detail::Code(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = detail::Code(0x8002000Bu);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = detail::Code(0x8002000Cu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = detail::Code(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = detail::Code(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = detail::Code(0x8002000Fu);

inline constexpr HRESULT STG_E_FILENOTFOUND = detail::Code(0x80030002u);
inline constexpr HRESULT STG_E_PATHNOTFOUND = detail::Code(0x80030003u);
inline constexpr HRESULT STG_E_READFAULT = detail::Code(0x8003001Eu);
inline constexpr HRESULT STG_E_CANTSAVE = detail::Code(0x80030103u);

inline constexpr HRESULT RPC_E_CALL_REJECTED = detail::Code(0x80010001u);
inline constexpr HRESULT RPC_E_SERVERFAULT = detail::Code(0x80010105u);
inline constexpr HRESULT RPC_E_DISCONNECTED = detail::Code(0x80010108u);
inline constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = detail::Code(0x8001010Du);
inline constexpr HRESULT RPC_E_WRONG_THREAD = detail::Code(0x8001010Eu);
inline constexpr HRESULT RPC_E_TIMEOUT = detail::Code(0x8001011Fu);
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = detail::Code(0x800706BAu);

/// The English text of a result code, without a trailing line break; empty for an unknown code.
std::string SystemMessage(HRESULT hr);

}  // namespace kv::com
