# The installed tree (`cmake --install build --prefix P`): the programs a user runs in P/bin,
# their shared libraries and the add-in modules in P/lib/kelvane, their data (help files,
# welcome pages, the examples those open, the drawing styles) in P/share/kelvane, and the
# desktop entry, MIME package and icon under P/share. The programs find these by one rule
# (platform/base/io/program_folders.h). The build tree keeps its own layout and is not
# changed by any of this. kv_install_tree() is called once every target exists.

function(kv_shared_targets out dir)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND NOT t MATCHES "test")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kv_shared_targets(more ${sub})
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(kv_install_tree)
  set(addins OndrelAddin Sketchport)
  install(TARGETS KelvaneFennic TVL TVLCall kelvane-examples kv-res-dump kvregsvr RUNTIME DESTINATION bin)
  # The helper programs the engine runs beside itself: the STEP reader and the volume and
  # surface meshers, each in a process of its own.
  # They link no library of ours, so they keep no search path.
  set_target_properties(kv-stepread kv-surfmesh kv-tetmesh PROPERTIES INSTALL_RPATH "")
  install(TARGETS kv-stepread kv-surfmesh kv-tetmesh RUNTIME DESTINATION bin)
  # The programs look for their libraries in ../lib/kelvane (CMAKE_INSTALL_RPATH), the libraries
  # and modules beside themselves.
  kv_shared_targets(libraries ${PROJECT_SOURCE_DIR})
  set_target_properties(${libraries} ${addins} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${libraries} LIBRARY DESTINATION lib/kelvane)
  install(TARGETS ${addins} LIBRARY DESTINATION lib/kelvane)

  install(DIRECTORY ${CMAKE_BINARY_DIR}/Help/ DESTINATION share/kelvane/Help FILES_MATCHING PATTERN "*.help")
  install(DIRECTORY ${CMAKE_BINARY_DIR}/Html/ DESTINATION share/kelvane/Html)
  # The generator's output in the build's examples folder, without that folder's CMake files.
  install(DIRECTORY ${CMAKE_BINARY_DIR}/examples/ DESTINATION share/kelvane/examples
    PATTERN "CMakeFiles" EXCLUDE PATTERN "*.cmake" EXCLUDE PATTERN "*.txt" EXCLUDE)

  # The drawing styles as a file the user may edit (the build tree draws with the compiled ones).
  add_executable(kv-styles-file ${PROJECT_SOURCE_DIR}/app/styles/styles_file_main.cpp)
  target_link_libraries(kv-styles-file PRIVATE kv_model)
  set(styles ${CMAKE_BINARY_DIR}/generated/install/Plot3dSettings.xml)
  add_custom_command(OUTPUT ${styles}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/install
    COMMAND kv-styles-file ${styles}
    DEPENDS kv-styles-file
    COMMENT "Writing the styles file of the installed tree")
  add_custom_target(kv_install_styles ALL DEPENDS ${styles})
  install(FILES ${styles} DESTINATION share/kelvane)

  # The desktop entry, MIME package and icon are the ones the installed program writes for a
  # user, here written into P/share by the installed program itself (so the entry starts it).
  # Its registration of the automation classes goes to a scratch home, not the installer's.
  install(CODE [[
    set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(scratch "${prefix}/.kv-install-home")
    file(MAKE_DIRECTORY "${scratch}")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "HOME=${scratch}" "XDG_CONFIG_HOME=${scratch}/config" "XDG_CONFIG_DIRS=${scratch}/machine"
        "XDG_STATE_HOME=${scratch}/state" "XDG_RUNTIME_DIR=${scratch}" "XDG_DATA_HOME=${prefix}/share"
        QT_QPA_PLATFORM=offscreen "${prefix}/bin/KelvaneFennic" -RegisterOnly
      RESULT_VARIABLE status)
    file(REMOVE_RECURSE "${scratch}")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "KelvaneFennic -RegisterOnly failed (${status}): no desktop entry")
    endif()
    foreach(f applications/kelvane.desktop mime/packages/kelvane.xml)
      if(NOT EXISTS "${prefix}/share/${f}")
        message(FATAL_ERROR "the installed program wrote no share/${f}")
      endif()
      message(STATUS "Installing: ${prefix}/share/${f}")
    endforeach()
  ]])
endfunction()

# The test of the installed tree (it installs into a scratch folder of the build).
add_test(NAME install_tree_runs
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/test-output/install-tree
    -P ${PROJECT_SOURCE_DIR}/cmake/scripts/install_tree_test.cmake)
set_tests_properties(install_tree_runs PROPERTIES LABELS "build;app" TIMEOUT 300)
