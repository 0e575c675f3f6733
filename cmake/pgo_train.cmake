# The training run of the profile-guided build, from a clean profile directory
# so that no count of an older tool is merged in.
# cmake -DRUNNER=... -DTOOL=... -DDEPTH=N -DPROFILE_DIR=... -DMERGE=llvm-profdata|"" -DSTAMP=... -P pgo_train.cmake
file(REMOVE_RECURSE ${PROFILE_DIR})
file(MAKE_DIRECTORY ${PROFILE_DIR})
# The search bench, and short perft runs so that perft's own code is trained
# too (untrained, it would be compiled as cold); their few counts leave the
# search's profile as it is.
foreach(run "bench;${DEPTH}" "perft;4" "perft;--bulk;5")
  execute_process(COMMAND ${RUNNER} ${TOOL} ${run}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "training run ${RUNNER} ${TOOL} ${run} failed (${status}): ${errors}")
  endif()
endforeach()
if(MERGE)
  file(GLOB raw ${PROFILE_DIR}/*.profraw)
  execute_process(COMMAND ${MERGE} merge -output=${PROFILE_DIR}/vorn.profdata ${raw} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${MERGE} merge failed (${status})")
  endif()
else()
  file(GLOB_RECURSE counts ${PROFILE_DIR}/*.gcda)
  if(NOT counts)
    message(FATAL_ERROR "training run left no profile in ${PROFILE_DIR}")
  endif()
endif()
file(TOUCH ${STAMP})
