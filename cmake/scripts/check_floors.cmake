# The floors of the whole tree (CTest test tree_layers_one_way), run as
#   cmake -DSOURCE_DIR=<repository root> -P check_floors.cmake
# Fails when a file of a top-level folder, its tests included, includes a folder of a higher
# floor. A folder may include its own floor and those below it. Every gui/ sub-folder belongs to
# the GUI floor, the highest, whatever folder it sits in; so does all of a folder named there.
# A gui/ folder's own sub-folders (post/gui/field, post/gui/hsfield, ...) are GUI as well.
# A top-level folder with C or C++ files must have a floor here.

# Lowest first; folders joined by + share a floor.
set(floors
  testing       # test support of every folder's tests
  platform      # the stand-ins (Qt-free part; platform/gui is GUI)
  kit           # pools, observers, number and unit texts
  common        # the program's engine services
  core          # formulas, tensors, progress and messages
  geom3d        # archives of the 3D files, the 3D model and its kernel adapter
  mesh3d        # the 3D mesher and its meshing kit
  model         # the 2D model
  data          # label data
  results       # the results file
  problem       # problem document, solve control, the solve and results-opener tables
  circuit       # the circuit document
  solvers       # 2D solvers; they register in problem's tables
  solver3d      # the 3D electrostatic solver over the meshed 3D model
  post          # post-processing and results documents
  examples      # the examples generator
  shell         # the application shell without windows
  automation    # the object model over the engine
  variation     # the variation tool's model, a client of the automation server
  addins        # the add-in plug-ins, clients of the automation objects
  variation-cli # the console client of the variation tool
  bench+fuzz    # benchmarks and fuzz targets over the engine
  app+ui+view3d+plot3d  # GUI
)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(index 0)
foreach(floor IN LISTS floors)
  string(REPLACE "+" ";" members "${floor}")
  foreach(folder IN LISTS members)
    set(rank_${folder} ${index})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()
math(EXPR gui_rank "${index} - 1")

# The floor of a path below the root: the GUI floor for a gui/ sub-folder, else its top folder's.
function(floor_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(path MATCHES "/gui/")
    set(${out} ${gui_rank} PARENT_SCOPE)
  elseif(DEFINED rank_${top})
    set(${out} ${rank_${top}} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(violations 0)
file(GLOB tops RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${top} OR top MATCHES "^(\\.|build)")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.hpp ${SOURCE_DIR}/${top}/*.cpp ${SOURCE_DIR}/${top}/*.c)
  if(NOT sources)
    continue()
  endif()
  if(NOT DEFINED rank_${top})
    message(SEND_ERROR "${top}/ has no floor in the folder order")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  foreach(source IN LISTS sources)
    floor_of("${source}" from)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z0-9_.-]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" target "${line}")
      string(REGEX MATCH "^[^/]+" target_top "${target}")
      # Headers of libraries outside the tree (<boost/...>, <QtCore/...>) have no floor.
      if(NOT IS_DIRECTORY ${SOURCE_DIR}/${target_top} OR NOT EXISTS ${SOURCE_DIR}/${target})
        continue()
      endif()
      # Each add-in stands alone: it may include what all add-ins share (addins/module), never
      # another add-in's folder.
      if(source MATCHES "^addins/([^/]+)/" AND target MATCHES "^addins/([^/]+)/")
        string(REGEX REPLACE "^addins/([^/]+)/.*" "\\1" from_addin "${source}")
        string(REGEX REPLACE "^addins/([^/]+)/.*" "\\1" to_addin "${target}")
        if(NOT from_addin STREQUAL to_addin AND NOT to_addin STREQUAL "module" AND NOT from_addin STREQUAL "module")
          string(STRIP "${line}" line)
          message(SEND_ERROR "${source}: the add-in ${from_addin} may not include the add-in ${to_addin} (${line})")
          math(EXPR violations "${violations} + 1")
        endif()
      endif()
      floor_of("${target}" to)
      if(to STREQUAL "")
        message(SEND_ERROR "${source}: ${target_top}/ has no floor in the folder order (${line})")
        math(EXPR violations "${violations} + 1")
      elseif(to GREATER from)
        list(GET floors ${from} from_name)
        list(GET floors ${to} to_name)
        if(to EQUAL gui_rank)
          set(to_name "GUI (${to_name}, gui/ sub-folders)")
        endif()
        string(STRIP "${line}" line)
        message(SEND_ERROR "${source}: floor ${from_name} may not include floor ${to_name} (${line})")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the folder order: ${floors}")
endif()
message(STATUS "folder floors one-way: ${floors}")
