#pragma once
// The parsed content of one interface file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvidl {

enum class Type { Short, Long, Hyper, Float, Double, Bool, String, Variant, Array, Object };
enum class Direction { In, Out, InOut, Retval };
enum class Kind { Method, Get, Put, PutRef };

struct Param {
  std::string name;
  Type type = Type::Variant;
  Type element = Type::Variant;  // of an Array
  std::string objectName;        // of an Object: IUnknown, IDispatch or a declared interface
  Direction direction = Direction::In;
  bool optional = false;
  std::optional<std::string> defaultLiteral;  // as written (number, "text", true, false)
  std::string sizeIs;                         // parameter naming an out array's length
  int line = 0;
};

struct Member {
  int slot = 0;
  Kind kind = Kind::Method;
  std::string name;
  std::vector<Param> params;
  bool isDefault = false;
  bool isNewEnum = false;
  std::optional<int> dispid;  // explicit id
  int line = 0;
};

struct Interface {
  std::string name;
  std::string base;
  std::string uuid;
  int firstSlot = 0;
  int lastSlot = 0;
  bool errorInfo = false;
  bool explicitDispids = false;
  std::vector<Member> members;
  std::vector<std::pair<int, int>> reserved;
  int line = 0;
  bool imported = false;       // declared in an imported file: known, not generated here
  std::string cppNamespace;    // namespace of an imported interface
};

struct Coclass {
  std::string name;
  std::string uuid;
  std::string progId;
  std::string description;
  bool programmable = false;
  std::string defaultInterface;
  std::vector<std::string> interfaces;
  int line = 0;
};

struct Library {
  std::string name;
  std::string uuid;
  int major = 0;
  int minor = 0;
  bool present = false;
};

struct File {
  std::string path;
  std::string cppNamespace;                // from a "namespace a::b;" line; empty when none
  std::vector<std::string> importHeaders;  // headers of the imported files, as included
  Library library;
  std::vector<Interface> interfaces;
  std::vector<Coclass> coclasses;
};

}  // namespace kvidl
