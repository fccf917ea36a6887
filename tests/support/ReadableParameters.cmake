# cmake -DPROGRAM=<test program> -P ReadableParameters.cmake
# Fails when a parameterised case of the program lists its parameter as raw
# bytes ("GetParam() = 152-byte object <10-87 B8-5A ...>"), which tells a
# reader nothing in a failure message: the parameter's struct wants a PrintTo
# (TestSupport::describe in TestSupport.h).
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(unreadable "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  ([^ ]+) .*-byte object <")
    string(APPEND unreadable "  ${suite}.${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(unreadable)
  message(FATAL_ERROR "These cases print their parameter as raw bytes; give its struct a PrintTo:\n${unreadable}")
endif()
