# Run by ctest, through the file that cmake/test_suites.cmake writes for
# each GoogleTest executable: a test per suite that the executable listed
# when it was built, or one that fails and says it was not.
#
#   vantelo_suite_tests(name suites_file COMMAND program… PROPERTIES name value …)

# gtest's ending when every case it ran was skipped (none failed, nothing
# followed): the suite is skipped, and its output names the reasons. A
# suite with a failure never matches, whatever else it skipped.
set(vantelo_all_skipped "\\[  PASSED  \\] 0 tests\\.
\\[  SKIPPED \\] [0-9]+ tests?, listed below:
(\\[  SKIPPED \\] [^
]*
)+$")

function(vantelo_suite_tests name suites_file)
  cmake_parse_arguments(arg "" "" "COMMAND;PROPERTIES" ${ARGN})
  if(NOT EXISTS ${suites_file})
    add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
    return()
  endif()
  include(${suites_file})
  foreach(suite ${suites})
    add_test(${name}/${suite} ${arg_COMMAND} --gtest_filter=${suite}.*)
    set_tests_properties(${name}/${suite} PROPERTIES SKIP_REGULAR_EXPRESSION "${vantelo_all_skipped}" ${arg_PROPERTIES})
  endforeach()
endfunction()
