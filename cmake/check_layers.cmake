# Reads every source of the core's layers and fails, naming file and line,
# where one includes a header of a layer it does not link (a layer above it,
# or one beside it), of the programs or the tests, or of Qt. The layer
# libraries all see the repository root, so the compiler cannot refuse such
# an include; this check does, at every build and in the suite.
#
#   cmake -DSOURCE_DIR=<root> -DRULES=<file> -P check_layers.cmake
#
# RULES is a CMake file that sets vantelo_layers (the layers' folders) and,
# for each layer L, vantelo_layer_L_sees: the folders L may include from,
# its own among them. cmake/layers.cmake writes it from the link graph.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR RULES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layers: -D${var}=… is missing")
  endif()
endforeach()
include(${RULES})

# The folders whose headers an include can name: the layers, and what is
# built on top of them.
set(project_folders ${vantelo_layers} cli ui tests bench fuzz)
set(faults "")
foreach(layer ${vantelo_layers})
  list(JOIN vantelo_layer_${layer}_sees ", " seen)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  list(SORT files)
  foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(header "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL "<" AND header MATCHES "^Q")
        string(APPEND faults "${file}: includes Qt (${header}); the core builds without it\n")
      elseif(header MATCHES "^\\.\\./|/\\.\\./")
        string(APPEND faults "${file}: includes ${header}, a path out of its folder; name it from the repository root\n")
      elseif(header MATCHES "^([^/]+)/")
        set(folder "${CMAKE_MATCH_1}")
        if(folder IN_LIST project_folders AND NOT folder IN_LIST vantelo_layer_${layer}_sees)
          string(APPEND faults "${file}: includes ${header}, but the ${layer} layer sees only ${seen}\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers:\n${faults}")
endif()
