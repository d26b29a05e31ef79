# Interface files: the automation interfaces declared once and compiled by kvidl.
#
# kv_idl(<target> <file.kvidl> [NAMESPACE <ns>])
#   Runs kvidl at build time and adds the generated type-information and proxy sources to
#   <target> (the proxies send calls to objects of other processes; see platform/com/remote). The
#   header lies in the generated folder under the file's own path from the repository root:
#   platform/com/tests/idl/test.kvidl gives #include "platform/com/tests/idl/test.h".
#   The interfaces register themselves in the process-wide interface table when the target loads.
#   Imports ("import \"automation/idl/application.kvidl\";") are paths from the repository root;
#   the target must also link the library that holds the imported interfaces.

function(kv_idl target file)
  cmake_parse_arguments(KV "" "NAMESPACE" "" ${ARGN})
  get_filename_component(input ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${input})
  get_filename_component(rel_dir ${rel} DIRECTORY)
  get_filename_component(stem ${rel} NAME_WE)
  set(out_dir ${PROJECT_BINARY_DIR}/generated/${rel_dir})
  set(header ${out_dir}/${stem}.h)
  set(source ${out_dir}/${stem}.info.cpp)
  set(proxy ${out_dir}/${stem}.proxy.cpp)
  set(ns_args)
  if(KV_NAMESPACE)
    set(ns_args --namespace ${KV_NAMESPACE})
  endif()
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${header} ${source} ${proxy}
    COMMAND kvidl ${input} --header ${header} --source ${source} --proxy ${proxy} --include ${rel_dir}/${stem}.h ${ns_args}
            --root ${PROJECT_SOURCE_DIR} --depfile ${header}.d
    DEPENDS kvidl ${input}
    DEPFILE ${header}.d
    COMMENT "Compiling the interfaces of ${rel}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${proxy} ${header})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/generated)
endfunction()
