# Helpers shared by every subsystem folder.
#
# kv_library(<target> [SHARED|STATIC] [GUI] DIRS <dir>... [SOURCES <file>...] [LINK <lib>...]
#            [PRIVATE_LINK <lib>...])
#   One library from all *.cpp files below the given folders (relative to the calling
#   CMakeLists.txt), skipping tests/ sub-folders and, unless GUI is given, gui/ sub-folders.
#   Headers are included by their path from the repository root: #include "platform/base/io/file.h".
#   The library exports only its own folders: its public include folder is
#   <build>/inc/<target>, which holds one symbolic link per folder of the library, at the
#   folder's path from the repository root (inc/kv_model/model -> <source>/model). A target
#   sees the headers of exactly the libraries it links, so a lower library that includes a
#   higher one fails to compile. The link and include rules of the layers are checked by the
#   CTest test build.layers (cmake/scripts/check_layers.cmake).
#
# kv_tests(<target> LABELS <label>... DIRS <dir>... [LINK <lib>...])
#   One GoogleTest executable from the *.cpp files of the given test folders; each test is
#   registered with CTest and carries the labels (the top folder's name, plus gl for tests
#   that need a display). The test folders' own headers are visible to the executable only;
#   every test executable links the shared test support (testing/, kv_test_support).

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

# Gives <target> the include folder <build>/inc/<target> with a link per source folder.
function(kv_export_folders target scope)
  set(root ${PROJECT_BINARY_DIR}/inc/${target})
  set(rels)
  foreach(dir IN LISTS ARGN)
    get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    if(rel STREQUAL "" OR rel MATCHES "^\\.\\.")
      message(FATAL_ERROR "${target}: folder ${dir} is not below the repository root")
    endif()
    list(APPEND rels ${rel})
  endforeach()
  # Shortest first, so that a folder inside one already linked is skipped (its link would
  # otherwise be made inside the source tree).
  list(SORT rels)
  set(linked)
  foreach(rel IN LISTS rels)
    set(inside FALSE)
    foreach(done IN LISTS linked)
      string(FIND "${rel}/" "${done}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(inside)
      continue()
    endif()
    list(APPEND linked ${rel})
    set(abs ${PROJECT_SOURCE_DIR}/${rel})
    get_filename_component(parent ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    # A folder whose sub-folders were linked one by one in an earlier configuration (before a
    # move) is a real directory here: it gives way to the one link.
    if(IS_DIRECTORY ${root}/${rel} AND NOT IS_SYMLINK ${root}/${rel})
      file(REMOVE_RECURSE ${root}/${rel})
    endif()
    file(CREATE_LINK ${abs} ${root}/${rel} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The folders a library's sources come from: its DIRS, and the folders of SOURCES files.
function(kv_library_folders out)
  cmake_parse_arguments(KV "" "" "DIRS;SOURCES" ${ARGN})
  set(result)
  foreach(dir IN LISTS KV_DIRS)
    get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND result ${abs})
  endforeach()
  foreach(f IN LISTS KV_SOURCES)
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(abs ${abs} DIRECTORY)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    if(NOT rel MATCHES "^\\.\\.")
      list(APPEND result ${abs})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kv_library target)
  cmake_parse_arguments(KV "SHARED;STATIC;GUI" "" "DIRS;LINK;PRIVATE_LINK;SOURCES" ${ARGN})
  if(KV_GUI)
    # GUI folders keep everything, including their own gui/ sub-folders, but not their tests
    # and benchmark programs.
    set(sources)
    foreach(dir IN LISTS KV_DIRS)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
      foreach(f IN LISTS found)
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
        if(NOT rel MATCHES "(^|/)(tests|bench)/")
          list(APPEND sources ${f})
        endif()
      endforeach()
    endforeach()
  else()
    kv_collect_sources(sources ${KV_DIRS})
  endif()
  list(APPEND sources ${KV_SOURCES})
  kv_library_folders(folders DIRS ${KV_DIRS} SOURCES ${KV_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KV_LAYER_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY KV_LAYER_FOLDERS_${target} ${folders})
  set_property(GLOBAL PROPERTY KV_LAYER_GUI_${target} ${KV_GUI})
  if(NOT sources)
    # A folder with headers only (or none yet) still gives a target to link against.
    add_library(${target} INTERFACE)
    kv_export_folders(${target} INTERFACE ${folders})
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
  kv_export_folders(${target} PUBLIC ${folders})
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
  kv_export_folders(${target} PRIVATE ${KV_DIRS})
  target_link_libraries(${target} PRIVATE ${KV_LINK} kv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${KV_LABELS}" TIMEOUT 300)
  # The discovery flattens a list of labels (LABELS platform gl would lose gl), so a second
  # include file, read after the discovered tests, gives them the whole list.
  # Tests on the display (label gl) take one lock: they share one X display, whose input focus
  # belongs to one window at a time, so ctest -j never runs two of them together.
  list(LENGTH KV_LABELS label_count)
  if(label_count GREATER 1)
    set(extra "")
    if("gl" IN_LIST KV_LABELS)
      set(extra " RESOURCE_LOCK kv_display")
    endif()
    set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${label_script}"
      "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${KV_LABELS}\"${extra})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
  endif()
endfunction()

# After the last folder: the data of the layer check and the check itself. A library is GUI
# when declared with GUI; Qt and VTK targets are GUI too. Engine libraries may reach neither,
# directly or through what they link, and their sources may include no GUI or app header.
function(kv_write_layer_check)
  get_property(libraries GLOBAL PROPERTY KV_LAYER_LIBRARIES)
  set(data "# Written by CMake for the build.layers test.\nset(KV_LIBRARIES ${libraries})\n")
  foreach(t IN LISTS libraries)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links)
    endif()
    get_property(folders GLOBAL PROPERTY KV_LAYER_FOLDERS_${t})
    get_property(gui GLOBAL PROPERTY KV_LAYER_GUI_${t})
    string(APPEND data "set(KV_LINKS_${t} \"${links}\")\nset(KV_FOLDERS_${t} \"${folders}\")\nset(KV_GUI_${t} \"${gui}\")\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/layers-data.cmake "${data}")
  add_test(NAME build.layers
    COMMAND ${CMAKE_COMMAND} -DKV_LAYERS_DATA=${PROJECT_BINARY_DIR}/layers-data.cmake
            -DKV_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/scripts/check_layers.cmake)
  set_tests_properties(build.layers PROPERTIES LABELS build)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kv_write_layer_check)
