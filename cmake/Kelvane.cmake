# Helpers shared by every subsystem folder.
#
# kv_library(<target> [SHARED|STATIC] DIRS <dir>... [LINK <lib>...] [PRIVATE_LINK <lib>...])
#   One library from all *.cpp files below the given folders (relative to the calling
#   CMakeLists.txt), skipping tests/ sub-folders. Headers are included by their path from the
#   repository root: #include "platform/base/io/file.h".
#
# kv_tests(<target> LABELS <label>... DIRS <dir>... [LINK <lib>...])
#   One GoogleTest executable from the *.cpp files of the given test folders; each test is
#   registered with CTest and carries the labels (the top folder's name, plus gl for tests
#   that need a display).

function(kv_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    foreach(f IN LISTS found)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
      if(NOT rel MATCHES "(^|/)tests/" AND NOT rel MATCHES "(^|/)gui/")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kv_library target)
  cmake_parse_arguments(KV "SHARED;STATIC;GUI" "" "DIRS;LINK;PRIVATE_LINK;SOURCES" ${ARGN})
  if(KV_GUI)
    # GUI folders keep everything, including their own gui/ sub-folders.
    set(sources)
    foreach(dir IN LISTS KV_DIRS)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
      foreach(f IN LISTS found)
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
        if(NOT rel MATCHES "(^|/)tests/")
          list(APPEND sources ${f})
        endif()
      endforeach()
    endforeach()
  else()
    kv_collect_sources(sources ${KV_DIRS})
  endif()
  list(APPEND sources ${KV_SOURCES})
  if(NOT sources)
    # A folder with headers only (or none yet) still gives a target to link against.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    if(KV_LINK)
      target_link_libraries(${target} INTERFACE ${KV_LINK})
    endif()
    return()
  endif()
  set(kind STATIC)
  if(KV_SHARED)
    set(kind SHARED)
  endif()
  add_library(${target} ${kind} ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(KV_LINK)
    target_link_libraries(${target} PUBLIC ${KV_LINK})
  endif()
  if(KV_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${KV_PRIVATE_LINK})
  endif()
endfunction()

function(kv_tests target)
  cmake_parse_arguments(KV "" "" "DIRS;LINK;LABELS;SOURCES" ${ARGN})
  set(sources ${KV_SOURCES})
  foreach(dir IN LISTS KV_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${KV_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${KV_LABELS}" TIMEOUT 300)
  # The discovery flattens a list of labels (LABELS platform gl would lose gl), so a second
  # include file, read after the discovered tests, gives them the whole list.
  list(LENGTH KV_LABELS label_count)
  if(label_count GREATER 1)
    set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${label_script}"
      "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${KV_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
  endif()
endfunction()
