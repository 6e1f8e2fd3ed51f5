# The core's layers: one static library vantelo_<folder> per folder, each
# linking only layers named before it. vantelo_layers() checks that order in
# the link graph, and derives from it which folders each layer's sources may
# include from: every source sees the repository root, so an include of a
# header above its layer would compile; cmake/check_layers.cmake refuses it,
# before any layer is compiled and as a test of the suite.

# layers: the folders, lowest first.
function(vantelo_layers)
  set(rules "set(vantelo_layers ${ARGN})\n")
  set(below "")
  foreach(layer ${ARGN})
    get_target_property(links vantelo_${layer} LINK_LIBRARIES)
    set(sees ${layer})
    foreach(link ${links})
      if(NOT link MATCHES "^vantelo_(.+)$")
        continue()
      endif()
      if(NOT CMAKE_MATCH_1 IN_LIST below)
        message(FATAL_ERROR "vantelo_${layer} links ${link}, which is not a layer beneath it (${below})")
      endif()
      list(APPEND sees ${vantelo_layer_${CMAKE_MATCH_1}_sees})
    endforeach()
    list(REMOVE_DUPLICATES sees)
    set(vantelo_layer_${layer}_sees ${sees})
    string(APPEND rules "set(vantelo_layer_${layer}_sees ${sees})\n")
    list(APPEND below ${layer})
  endforeach()

  set(rules_file ${PROJECT_BINARY_DIR}/layer_rules.cmake)
  file(CONFIGURE OUTPUT ${rules_file} CONTENT "${rules}")
  set(check ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DRULES=${rules_file}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  # Runs at every build (it reads a hundred small files): a new file or a
  # new include is checked before it is compiled.
  add_custom_target(vantelo_layer_check COMMAND ${check} VERBATIM)
  foreach(layer ${ARGN})
    add_dependencies(vantelo_${layer} vantelo_layer_check)
  endforeach()
  if(VANTELO_BUILD_TESTS)
    add_test(NAME layer_includes COMMAND ${check})
  endif()
endfunction()
