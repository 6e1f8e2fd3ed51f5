# Registers a GoogleTest executable with ctest as one test per suite, where
# gtest_discover_tests makes one per case: a process per case spends more
# time starting (a window test's process, its application object and fonts)
# than testing. The cases of a suite share a fixture and run in one process
# as they do when the executable is run by hand; a failure's output names
# the failing cases. ctest names each test <executable>/<suite>.
#
#   vantelo_test_suites(target [PROPERTIES name value ...])
#
# The suites are listed (--gtest_list_tests) after each build of target, by
# cmake/list_test_suites.cmake, through the cross-compiling emulator when
# there is one; ctest reads the list through cmake/suite_tests.cmake. The
# PROPERTIES go to every suite's test.
function(vantelo_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DEXECUTABLE=$<TARGET_FILE:${target}>" "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -DOUT=${suites_file} -P ${PROJECT_SOURCE_DIR}/cmake/list_test_suites.cmake
    BYPRODUCTS ${suites_file}
    VERBATIM)

  set(command ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${target}>")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/suite_tests.cmake]==])
vantelo_suite_tests([==[${target}]==] [==[${suites_file}]==]
  COMMAND [==[${command}]==] PROPERTIES [==[${arg_PROPERTIES}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
