# Lists the suites of a GoogleTest executable into a CMake file for ctest
# (cmake/test_suites.cmake includes it): set(suites A B …).
#
#   cmake -DEXECUTABLE=<program> [-DEMULATOR=<runner>] -DOUT=<file> -P list_test_suites.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${EMULATOR} ${EXECUTABLE} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}${listing}")
endif()
# Suites start in the first column ("Suite." or "Suite.  # TypeParam = …");
# their cases are indented.
# Brackets and semicolons (in a parameter's printed value) would break the
# list of lines.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line ${lines})
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${EXECUTABLE} lists no test suite:\n${listing}")
endif()
list(REMOVE_DUPLICATES suites)
file(WRITE ${OUT} "set(suites ${suites})\n")
