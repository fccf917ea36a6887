# cmake -DCTEST=<ctest> -DBUILD=<build folder> -P UniqueEntryNames.cmake
# Fails when two ctest entries share a name: entries are named after their
# test suite, so two programs with a suite of one name would give a failure
# line that does not say which program failed.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${result}):\n${listing}${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
set(repeated "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *Test +#[0-9]+: (.+)$")
    set(name "${CMAKE_MATCH_1}")
    if(name IN_LIST names)
      string(APPEND repeated "  ${name}\n")
    else()
      list(APPEND names "${name}")
    endif()
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "ctest -N listed no entry:\n${listing}")
endif()
if(repeated)
  message(FATAL_ERROR "These ctest entries are named twice; give one of the suites another name:\n${repeated}")
endif()
