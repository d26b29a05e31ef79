// Gmsh's library is opened when the program first calls into it, not at the start of every
// process: linked in, it and what it drags along (OpenCASCADE's mesher, FLTK, MPI, ...) cost each
// process about a tenth of a second in the dynamic loader, most of them never meshing in 3D.
//
// Every function of Gmsh's C++ interface is an entry point written at build time (the file
// cmake/scripts/lazy_stubs.cmake writes) that jumps through a slot. A slot starts at a stub
// that saves the argument registers and calls kv_gmsh_bind below, which opens the library once,
// fills every slot from it and returns where the call goes on. The calling code is unchanged.
//
// When the library cannot be opened, every call throws the loader's message (the kit's callers
// catch what Gmsh throws) and Gmsh's "last error" is that message, so the kit fails as it does
// on a mesher error and says why. KV_GMSH_LIBRARY names another file to open.
#if defined(KV_GMSH_LOADER)

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#define KV_HIDDEN __attribute__((visibility("hidden")))

extern "C" {
KV_HIDDEN extern const unsigned kv_gmsh_count;
KV_HIDDEN extern const char* const kv_gmsh_names[];
KV_HIDDEN extern void* kv_gmsh_slots[];
KV_HIDDEN void* kv_gmsh_bind(unsigned index) noexcept;
}

namespace {

std::string readable(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(mangled);
}

struct Library {
  bool loaded = false;
  std::string error;
};

const Library& library() {
  static const Library lib = [] {
    Library l;
    const char* chosen = std::getenv("KV_GMSH_LIBRARY");
    const std::string file = chosen && *chosen ? chosen : KV_GMSH_SONAME;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      l.error = "the meshing kit could not be loaded: " + (why ? std::string(why) : file + " could not be opened");
      return l;
    }
    std::vector<void*> found(kv_gmsh_count);
    for (unsigned i = 0; i < kv_gmsh_count; ++i) {
      found[i] = dlsym(handle, kv_gmsh_names[i]);
      if (!found[i]) {
        l.error = "the meshing kit could not be loaded: " + file + " has no " + readable(kv_gmsh_names[i]);
        dlclose(handle);
        return l;
      }
    }
    for (unsigned i = 0; i < kv_gmsh_count; ++i) __atomic_store_n(&kv_gmsh_slots[i], found[i], __ATOMIC_RELEASE);
    l.loaded = true;
    return l;
  }();
  return lib;
}

// Where calls go when the library is missing. They are reached by a jump with the caller's
// arguments in place, so each takes the arguments of the function it stands for (or none).
[[noreturn]] void unavailable() { throw std::runtime_error(library().error); }
void lastErrorUnavailable(std::string& error) { error = library().error; }

}  // namespace

namespace kv::meshkit {
void preloadMesher() { library(); }
}  // namespace kv::meshkit

extern "C" void* kv_gmsh_bind(unsigned index) noexcept {
  if (library().loaded) return kv_gmsh_slots[index];
  const std::string name = kv_gmsh_names[index];
  if (name == "_ZN4gmsh6logger12getLastErrorERNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE")
    return reinterpret_cast<void*>(&lastErrorUnavailable);
  return reinterpret_cast<void*>(&unavailable);
}

#else

namespace kv::meshkit {
void preloadMesher() {}
}  // namespace kv::meshkit

#endif
