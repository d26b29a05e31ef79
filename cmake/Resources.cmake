# Resource tables: the text tables under resources/<module>/ compiled by kvrc.
#
# kv_resources(<target> <module-name> <folder>)
#   Runs kvrc at build time on <folder>/ids.txt and <folder>/strings*.txt and makes the static
#   library <target> holding the module's sorted tables. Its header is
#   #include "res/<module>.h": the ids as kv::res::<module> constants (kv::res::kelvane::ID_FILE_NEW),
#   kv::res::<module>::Module() and kv::res::<module>::RegisterAsProgram().
#
#   Registration is an explicit call, never a static initialiser: a linker drops an object of a
#   static library that nothing references, and a self-registering table would silently vanish.
#   The program (or a plug-in, or a test) calls RegisterAsProgram() at start, or passes
#   Module() to a kv::base::ModuleScope; either call references the table and keeps it linked.
#   A plug-in links its own table into its shared library and switches to it with ModuleScope.
#
# kv_resource_sources(<out-var> <module-name> <folder>)
#   The same kvrc step, returning the generated source and header for a target of the caller's
#   own (kv_base compiles the platform table into itself this way); the header's include folder
#   is <build>/generated/res-<module>.

function(kv_resource_sources out module folder)
  file(GLOB tables CONFIGURE_DEPENDS ${folder}/ids.txt ${folder}/strings*.txt ${folder}/menus.txt
    ${folder}/accelerators.txt ${folder}/toolbars.txt ${folder}/images.txt ${folder}/images/*.png)
  # Other modules may use the framework's command numbers in their menus and tool bars.
  set(outside)
  if(NOT module STREQUAL "platform")
    set(outside --outside-ids ${PROJECT_SOURCE_DIR}/resources/platform/ids.txt)
    list(APPEND tables ${PROJECT_SOURCE_DIR}/resources/platform/ids.txt)
  endif()
  string(REPLACE "-" "_" ns ${module})
  # Each table's header has a folder of its own, so only the targets that link the table see it.
  set(gen ${PROJECT_BINARY_DIR}/generated/res-${ns}/res)
  set(source ${gen}/${ns}_table.cpp)
  set(header ${gen}/${ns}.h)
  add_custom_command(
    OUTPUT ${source} ${header}
    COMMAND kvrc --module ${module} --input ${folder} --source ${source} --header ${header} ${outside}
    DEPENDS kvrc ${tables}
    COMMENT "Compiling the resource tables of ${module}"
    VERBATIM)
  set(${out} ${source} ${header} PARENT_SCOPE)
endfunction()

function(kv_resources target module folder)
  kv_resource_sources(sources ${module} ${folder})
  add_library(${target} STATIC ${sources})
  string(REPLACE "-" "_" ns ${module})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/generated/res-${ns})
  target_link_libraries(${target} PUBLIC kv_base)
endfunction()
