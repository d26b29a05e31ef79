# kv_link_gmsh_on_demand(<target> <gmsh library>): <target> calls Gmsh's C++ interface without
# the library among the program's needed libraries; mesh3d/meshkit/gmsh_loader.cpp opens it on
# the first call. Where the entry points cannot be written (not x86-64, no nm), the target links
# the library as before.
function(kv_link_gmsh_on_demand target library)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" OR NOT CMAKE_NM)
    target_link_libraries(${target} PRIVATE ${library})
    # Tells the target's users (its tests) that the library comes with the program.
    target_compile_definitions(${target} PUBLIC KV_GMSH_LINKED)
    return()
  endif()
  # The name the program opens: the library's own (its soname), as a linked program would.
  get_filename_component(real ${library} REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${real} OUTPUT_VARIABLE dump ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  set(soname ${CMAKE_MATCH_1})
  if(NOT soname)
    get_filename_component(soname ${real} NAME)
  endif()
  set(stubs ${CMAKE_CURRENT_BINARY_DIR}/${target}_gmsh_stubs.cpp)
  add_custom_command(OUTPUT ${stubs}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPREFIX=kv_gmsh "-DPATTERN=_ZN4gmsh[A-Za-z0-9_]+" -DLIBRARY=${real}
            -DOUTPUT=${stubs} -P ${PROJECT_SOURCE_DIR}/cmake/scripts/lazy_stubs.cmake
    DEPENDS ${real} ${PROJECT_SOURCE_DIR}/cmake/scripts/lazy_stubs.cmake
    COMMENT "Entry points of ${soname} for ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${stubs})
  target_compile_definitions(${target} PRIVATE KV_GMSH_LOADER KV_GMSH_SONAME="${soname}")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
