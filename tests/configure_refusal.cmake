# A configure that insists on the tests without GoogleTest fails, and leaves
# its folder fit for the engine's own build: the next configure there, without
# the setting, succeeds.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -DVORN_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "-DVORN_TESTS=ON without GoogleTest was accepted")
endif()
if(NOT errors MATCHES "VORN_TESTS=ON needs GoogleTest")
  message(FATAL_ERROR "the refusal does not say why:\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the folder's next configure failed:\n${output}${errors}")
endif()
if(NOT output MATCHES "GoogleTest not found: the tests are off")
  message(FATAL_ERROR "the next configure does not say the tests are off:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK})
