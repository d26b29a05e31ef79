# Sanitizer and fuzzing builds.
#
# KV_SANITIZE (list, e.g. "address;undefined"): compiles and links every target with these
#   sanitizers; undefined behaviour stops the program (no recovery), so a test that meets it
#   fails. `./build.sh asan` configures its own build folder with address and undefined.
# KV_FUZZ (clang only): the fuzz targets of fuzz/ become libFuzzer programs, and every library
#   is compiled with libFuzzer's coverage instrumentation. `./build.sh fuzz` sets it together
#   with KV_SANITIZE.

set(KV_SANITIZE "" CACHE STRING "Sanitizers compiled into every target (for example address;undefined)")
option(KV_FUZZ "Build the fuzz targets as libFuzzer programs (clang)" OFF)

if(KV_SANITIZE)
  list(JOIN KV_SANITIZE "," kv_sanitizers)
  add_compile_options(-fsanitize=${kv_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${kv_sanitizers})
endif()

if(KV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang (libFuzzer); configure with CMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
