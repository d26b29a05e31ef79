#include "platform/com/values/hresult.h"

namespace kv::com {

std::string SystemMessage(HRESULT hr) {
  switch (hr) {
    case S_OK: return "The operation completed successfully.";
    case S_FALSE: return "The operation completed with a false result.";
    case E_NOTIMPL: return "Not implemented.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_POINTER: return "Invalid pointer.";
    case E_ABORT: return "Operation aborted.";
    case E_FAIL: return "Unspecified error.";
    case E_UNEXPECTED: return "Catastrophic failure.";
    case E_ACCESSDENIED: return "Access is denied.";
    case E_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation.";
    case CLASS_E_CLASSNOTAVAILABLE: return "The class factory cannot supply the requested class.";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_CLASSSTRING: return "Invalid class string";
    case CO_E_OBJISREG: return "Object is already registered.";
    case MK_E_UNAVAILABLE: return "Operation unavailable.";
    case CO_E_SERVER_EXEC_FAILURE: return "Server execution failed.";
    case DISP_E_UNKNOWNINTERFACE: return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_NONAMEDARGS: return "No named arguments.";
    case DISP_E_BADVARTYPE: return "Bad variable type.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADINDEX: return "Invalid index.";
    case DISP_E_UNKNOWNLCID: return "Unknown language.";
    case DISP_E_ARRAYISLOCKED: return "Memory is locked.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case STG_E_FILENOTFOUND: return "The file could not be found.";
    case STG_E_PATHNOTFOUND: return "The path could not be found.";
    case STG_E_READFAULT: return "The file could not be read.";
    case STG_E_CANTSAVE: return "The file could not be saved.";
    case RPC_E_CALL_REJECTED: return "Call was rejected by callee.";
    case RPC_E_SERVERFAULT: return "The server threw an exception.";
    case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients.";
    case RPC_E_CANTCALLOUT_ININPUTSYNCCALL:
      return "An outgoing call cannot be made since the application is dispatching an input-synchronous call.";
    case RPC_E_WRONG_THREAD: return "The application called an interface that was marshalled for a different thread.";
    case RPC_E_TIMEOUT: return "This operation returned because the timeout period expired.";
    case RPC_S_SERVER_UNAVAILABLE: return "The RPC server is unavailable.";
    default: return {};
  }
}

}  // namespace kv::com
