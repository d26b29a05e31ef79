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

# kv_link_gmsh_in_order(<target> <gmsh library>): <target> links <gmsh library> with every
# library it loads among its own needed ones, those that define the most symbols first. The
# dynamic loader looks each symbol up in the loaded libraries in that order, and almost every
# lookup is a library's own symbol (C++ libraries bind their own functions and tables through
# the loader); a library's lookups cost more the further down the list it stands. Gmsh's
# libraries are nearly ninety, in the order the dependencies name them: a program on them
# spends most of its start there (about a quarter of it saved in this order). Where the
# libraries cannot be listed (no ldd, no nm), the target links the library as before.
function(kv_link_gmsh_in_order target library)
  get_filename_component(real ${library} REALPATH)
  if(NOT KV_GMSH_LOAD_ORDER_OF STREQUAL real)
    set(order)
    find_program(KV_LDD ldd)
    find_program(KV_WC wc)
    if(KV_LDD AND KV_WC AND CMAKE_NM)
      execute_process(COMMAND ${KV_LDD} ${real} OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed)
        string(REGEX MATCHALL "=> (/[^ \n]+)" found "${listing}")
        set(ranked)
        foreach(entry ${real} ${found})
          string(REGEX REPLACE "^=> " "" path "${entry}")
          execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${path} COMMAND ${KV_WC} -l
            OUTPUT_VARIABLE symbols OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
          if(failed OR NOT symbols MATCHES "^[0-9]+$")
            set(ranked)
            break()
          endif()
          # Zero-padded, so that the text order is the numeric one.
          string(LENGTH "${symbols}" digits)
          math(EXPR pad "10 - ${digits}")
          string(REPEAT "0" ${pad} zeros)
          list(APPEND ranked "${zeros}${symbols}|${path}")
        endforeach()
        list(SORT ranked ORDER DESCENDING)
        foreach(entry IN LISTS ranked)
          string(REGEX REPLACE "^[0-9]+\\|" "" path "${entry}")
          list(APPEND order ${path})
        endforeach()
      endif()
    endif()
    set(KV_GMSH_LOAD_ORDER "${order}" CACHE INTERNAL "Gmsh's libraries, most symbols first")
    set(KV_GMSH_LOAD_ORDER_OF "${real}" CACHE INTERNAL "The library KV_GMSH_LOAD_ORDER is of")
  endif()
  if(KV_GMSH_LOAD_ORDER)
    # Kept even where the program calls none of them itself: the order is the point.
    target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" ${KV_GMSH_LOAD_ORDER} "-Wl,--pop-state")
  endif()
  target_link_libraries(${target} PRIVATE ${library})
endfunction()
