# Fails when a parameterised test case is named by its index or shown by the
# bytes of its parameter, or when CTest knows a case by another name than
# GoogleTest's: such names change between builds, and a failing case could
# not be run again by its name.
# cmake -DTESTS=path/to/vorn_tests -DCTEST=path/to/ctest -DBUILD=build-folder -P case_names.cmake
execute_process(COMMAND ${TESTS} --gtest_list_tests OUTPUT_VARIABLE list RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TESTS} --gtest_list_tests failed: ${status}")
endif()
set(bad "")
string(REPLACE ";" "," list "${list}")
string(REPLACE "\n" ";" lines "${list}")
foreach(line IN LISTS lines)
  if(line MATCHES "-byte object" OR line MATCHES "^  [^ ]*/[0-9]+( |$)")
    string(APPEND bad "\n  ${line}")
  endif()
endforeach()

execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD} OUTPUT_VARIABLE list RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N --test-dir ${BUILD} failed: ${status}")
endif()
string(REPLACE ";" "," list "${list}")
string(REPLACE "\n" ";" lines "${list}")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *Test +#[0-9]+: .*[# <>\"]")
    string(APPEND bad "\n  ctest: ${line}")
  endif()
endforeach()

if(NOT bad STREQUAL "")
  message(FATAL_ERROR "test cases without a name of their own:${bad}")
endif()
message(STATUS "every test case has a name of its own")
