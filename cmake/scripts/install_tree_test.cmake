# The installed tree works: `cmake --install` into a scratch prefix, the installed generator
# writes the examples, the installed program solves one with -batch, and the installed desktop,
# started offscreen, finds its help file, styles, welcome pages and its own add-ins in the
# prefix. Everything the programs write goes to a scratch home inside the work folder.
#   cmake -DBUILD_DIR=<build> -DWORK=<scratch folder> -P install_tree_test.cmake

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
set(home "${WORK}/home")
file(MAKE_DIRECTORY "${home}/run")

function(run what)
  cmake_parse_arguments(RUN "" "OUTPUT;ERROR" "COMMAND" ${ARGN})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "HOME=${home}" "XDG_CONFIG_HOME=${home}/config" "XDG_CONFIG_DIRS=${home}/machine" "XDG_STATE_HOME=${home}/state"
      "XDG_DATA_HOME=${home}/share" "XDG_RUNTIME_DIR=${home}/run" QT_QPA_PLATFORM=offscreen --unset=DISPLAY
      --unset=KELVANE_DATA_DIR ${RUN_COMMAND}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  if(RUN_OUTPUT)
    set(${RUN_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
  if(RUN_ERROR)
    set(${RUN_ERROR} "${err}" PARENT_SCOPE)
  endif()
endfunction()

run("cmake --install" COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(f bin/KelvaneFennic bin/TVL bin/TVLCall bin/kelvane-examples bin/kv-res-dump bin/kvregsvr
    lib/kelvane/OndrelAddin.so lib/kelvane/Sketchport.so lib/kelvane/libkv_base.so
    lib/kelvane/libkv_fennic.so lib/kelvane/libkv_fennic_desktop.so lib/kelvane/libkv_occt_kernel.so
    share/kelvane/Help/Kelvane.help share/kelvane/Help/TVL.help share/kelvane/Help/OndrelAddin.help
    share/kelvane/Html/English share/kelvane/examples/coaxial_capacitor.pbm share/kelvane/Plot3dSettings.xml
    share/applications/kelvane.desktop share/mime/packages/kelvane.xml)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the installed tree has no ${f}")
  endif()
endforeach()
# No test or fuzz program comes along.
file(GLOB programs RELATIVE "${prefix}/bin" "${prefix}/bin/*")
list(SORT programs)
if(NOT programs STREQUAL "KelvaneFennic;TVL;TVLCall;kelvane-examples;kv-res-dump;kv-stepread;kv-surfmesh;kv-tetmesh;kvregsvr")
  message(FATAL_ERROR "the installed bin/ holds: ${programs}")
endif()
file(STRINGS "${prefix}/share/applications/kelvane.desktop" exec REGEX "^Exec=")
if(NOT exec MATCHES "^Exec=\"?${prefix}/bin/KelvaneFennic")
  message(FATAL_ERROR "the desktop entry starts another program: ${exec}")
endif()

run("the installed kelvane-examples" COMMAND "${prefix}/bin/kelvane-examples" "${WORK}/problems")
# The dynamic loader lists the files it opens (LD_DEBUG=files): a 2D solve does not bring in
# Gmsh's library, which only 3D meshing needs, nor OpenCASCADE's, which only 3D models need, and
# a batch run none of the desktop's libraries.
run("the installed KelvaneFennic -batch" COMMAND LD_DEBUG=files "${prefix}/bin/KelvaneFennic" -batch "${WORK}/problems/coaxial_capacitor.pbm"
  ERROR opened)
file(GLOB results "${WORK}/problems/coaxial_capacitor.res")
if(NOT results)
  message(FATAL_ERROR "the batch run wrote no results file")
endif()
if(NOT opened MATCHES "file=libkv_fennic\\.so")
  message(FATAL_ERROR "the batch run listed no files it opened:\n${opened}")
endif()
if(opened MATCHES "file=[^ ]*(libQt5|libvtk|libkv_fennic_desktop)")
  message(FATAL_ERROR "the batch run opened a library of the desktop: ${CMAKE_MATCH_1}")
endif()
if(opened MATCHES "file=[^ ]*libgmsh")
  message(FATAL_ERROR "the 2D batch run opened Gmsh's library")
endif()
if(opened MATCHES "file=[^ ]*(libTK[A-Za-z]*|libkv_occt_kernel)")
  message(FATAL_ERROR "the 2D batch run opened the geometric kernel: ${CMAKE_MATCH_1}")
endif()

run("the installed desktop" COMMAND ${CMAKE_COMMAND} -E env KELVANE_START_REPORT=1 "${prefix}/bin/KelvaneFennic" OUTPUT report)
foreach(line
    "help file: ${prefix}/share/kelvane/Help/Kelvane.help"
    "styles: ${prefix}/share/kelvane/Plot3dSettings.xml"
    "welcome pages: ${prefix}/share/kelvane/Html/English\n"
    "add-ins: Harmonics (OndrelAddin); Insert SolidWorks Sketch (Sketchport)\n")
  string(FIND "${report}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the installed desktop did not report \"${line}\":\n${report}")
  endif()
endforeach()
message(STATUS "${report}")
file(REMOVE_RECURSE "${WORK}")
