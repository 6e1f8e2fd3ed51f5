# The layer check on a small tree made here: it passes a tree whose
# includes run downward, and fails, naming the file, each way an include can
# run against the layers.
#
#   cmake -DCHECK=<check_layers.cmake> -DWORK_DIR=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

set(root ${WORK_DIR}/tree)
set(rules ${WORK_DIR}/rules.cmake)
file(WRITE ${rules} "set(vantelo_layers low high side)
set(vantelo_layer_low_sees low)
set(vantelo_layer_high_sees high low)
set(vantelo_layer_side_sees side low)
")

# A tree whose includes all run downward or to the system.
function(write_good_tree)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/low/a.h "#pragma once\n#include <vector>\n")
  file(WRITE ${root}/low/a.cpp "#include \"low/a.h\"\n#include \"a.h\"\n")
  file(WRITE ${root}/high/b.h "#pragma once\n#include \"low/a.h\"\n  #  include \"high/c.h\"\n")
  file(WRITE ${root}/side/d.cpp "#include \"low/a.h\"\n// #include \"high/b.h\" (a comment)\n")
  file(WRITE ${root}/ui/w.cpp "#include <QWidget>\n#include \"high/b.h\"\n")
endfunction()

function(run_check out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DRULES=${rules} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

write_good_tree()
run_check(result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check refused a tree whose includes run downward:\n${output}")
endif()

# Each: the file, the line added to it, and what the check must say.
set(cases
  "low/a.h|#include \"high/b.h\"|low/a.h: includes high/b.h"
  "low/a.cpp|#include \"side/d.h\"|low/a.cpp: includes side/d.h"
  "side/d.cpp|#include \"high/b.h\"|side/d.cpp: includes high/b.h"
  "high/b.h|#include \"ui/w.h\"|high/b.h: includes ui/w.h"
  "high/b.h|#include \"tests/support/x.h\"|high/b.h: includes tests/support/x.h"
  "low/a.h|#include <QString>|low/a.h: includes Qt"
  "low/a.cpp|#include <QtCore/QFile>|low/a.cpp: includes Qt"
  "low/a.cpp|#include \"../high/b.h\"|low/a.cpp: includes ../high/b.h"
  "low/new.cpp|#include \"cli/batch.h\"|low/new.cpp: includes cli/batch.h"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  write_good_tree()
  file(APPEND ${root}/${file} "${line}\n")
  run_check(result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "the check let '${line}' in ${file} pass")
  endif()
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "for '${line}' in ${file} the check did not say '${expected}':\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "the layer check passed a downward tree and refused each wrong include")
