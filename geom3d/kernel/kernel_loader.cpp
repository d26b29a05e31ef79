// The kernel's realisation on OpenCASCADE (kernel_occt.cpp, kernel_exchange.cpp) is a library of
// its own, opened when the program first calls into it: linked in, OpenCASCADE's libraries cost
// every process about 30 ms in the dynamic loader, and most processes (every 2D solve) never
// meet a 3D model.
//
// Every function of the realisation is an entry point written at build time (the file
// cmake/scripts/lazy_stubs.cmake writes) that jumps through a slot. A slot starts at a stub
// that calls kv_kernel_bind below, which opens the library once, fills every slot from it and
// returns where the call goes on. The calling code is unchanged.
//
// When the library cannot be opened, every call throws the loader's message.
#if defined(KV_KERNEL_LOADER)

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

#define KV_HIDDEN __attribute__((visibility("hidden")))

extern "C" {
KV_HIDDEN extern const unsigned kv_kernel_count;
KV_HIDDEN extern const char* const kv_kernel_names[];
KV_HIDDEN extern void* kv_kernel_slots[];
KV_HIDDEN void* kv_kernel_bind(unsigned index) noexcept;
}

namespace {

struct Library {
  bool loaded = false;
  std::string error;
};

const Library& library() {
  static const Library lib = [] {
    Library l;
    void* handle = dlopen(KV_KERNEL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      l.error = "the geometric kernel could not be loaded: " + (why ? std::string(why) : std::string(KV_KERNEL_SONAME));
      return l;
    }
    std::vector<void*> found(kv_kernel_count);
    for (unsigned i = 0; i < kv_kernel_count; ++i) {
      found[i] = dlsym(handle, kv_kernel_names[i]);
      if (!found[i]) {
        l.error = std::string("the geometric kernel could not be loaded: ") + KV_KERNEL_SONAME + " has no " + kv_kernel_names[i];
        dlclose(handle);
        return l;
      }
    }
    for (unsigned i = 0; i < kv_kernel_count; ++i) __atomic_store_n(&kv_kernel_slots[i], found[i], __ATOMIC_RELEASE);
    l.loaded = true;
    return l;
  }();
  return lib;
}

// Where calls go when the library is missing, reached by a jump with the caller's arguments in
// place.
[[noreturn]] void unavailable() { throw std::runtime_error(library().error); }

}  // namespace

extern "C" void* kv_kernel_bind(unsigned index) noexcept {
  if (library().loaded) return kv_kernel_slots[index];
  return reinterpret_cast<void*>(&unavailable);
}

#endif
