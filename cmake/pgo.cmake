# Profile-guided Release builds. The build configures a second, instrumented
# build of this source tree inside the build directory, builds its vorn-tool,
# runs a short search bench and perft with it and compiles the engine, the tool and the
# core library the tests link from the profile that run leaves. A changed
# source rebuilds the instrumented tool, which retrains, which recompiles the
# core: the profile is never older than the code it describes.
#
# VORN_PGO_TRAINING is set only in that inner build: the profile directory.

# Depth of the training bench (see pgo_train.cmake): the bench's positions
# and paths, a few seconds of instrumented search.
set(VORN_PGO_TRAINING_DEPTH 7)

if(VORN_PGO_TRAINING)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Object names relative to the build directory, so that the outer build,
    # whose objects lie elsewhere, finds the same profile files.
    target_compile_options(vorn_core PRIVATE -fprofile-generate=${VORN_PGO_TRAINING}
                           -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=single)
  else()
    target_compile_options(vorn_core PRIVATE -fprofile-generate=${VORN_PGO_TRAINING})
  endif()
  # Whatever links the instrumented core needs the profiling runtime.
  target_link_options(vorn_core INTERFACE -fprofile-generate=${VORN_PGO_TRAINING})
  # Only the tool trains.
  set_target_properties(vorn PROPERTIES EXCLUDE_FROM_ALL ON)
  if(TARGET vorn-match)
    set_target_properties(vorn-match PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  return()
endif()

set(VORN_PGO_ACTIVE OFF)
if(NOT VORN_PGO OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()
if(VORN_SANITIZE OR VORN_TSAN OR VORN_FUZZ)
  message(STATUS "Profile-guided build: off in sanitizer and fuzzing builds")
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(STATUS "Profile-guided build: not supported with ${CMAKE_CXX_COMPILER_ID}; the build is untrained")
  return()
endif()

# The instrumented tool must run here: natively, or under the cross build's
# emulator (Wine for the Windows builds).
set(VORN_PGO_RUNNER "")
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(VORN_PGO_RUNNER ${CMAKE_CROSSCOMPILING_EMULATOR})
  elseif(WIN32)
    find_program(VORN_WINE wine)
    if(VORN_WINE)
      set(VORN_PGO_RUNNER ${VORN_WINE})
    endif()
  endif()
  if(NOT VORN_PGO_RUNNER)
    message(STATUS "Profile-guided build: nothing here runs the cross-built tool (no Wine); the build is untrained")
    return()
  endif()
endif()

set(VORN_PGO_DIR ${CMAKE_BINARY_DIR}/pgo-profile)
set(VORN_PGO_MERGE "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The profile format follows the compiler's version.
  string(REGEX MATCH "^[0-9]+" clang_major "${CMAKE_CXX_COMPILER_VERSION}")
  get_filename_component(clang_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
  find_program(VORN_LLVM_PROFDATA NAMES llvm-profdata-${clang_major} llvm-profdata HINTS ${clang_dir})
  if(NOT VORN_LLVM_PROFDATA)
    message(STATUS "Profile-guided build: llvm-profdata not found (Debian: llvm-${clang_major}); the build is untrained")
    return()
  endif()
  set(VORN_PGO_MERGE ${VORN_LLVM_PROFDATA})
  set(VORN_PGO_USE -fprofile-use=${VORN_PGO_DIR}/vorn.profdata
      -Wno-profile-instr-unprofiled -Wno-profile-instr-out-of-date -Wno-backend-plugin)
else()
  # Both builds name the profile files relative to their build directory (GCC 11 on).
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag("-fprofile-use -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-partial-training"
                          VORN_PGO_FLAGS_WORK)
  if(NOT VORN_PGO_FLAGS_WORK)
    message(STATUS "Profile-guided build: this GCC lacks -fprofile-prefix-path; the build is untrained")
    return()
  endif()
  # Code the training never ran is compiled as without a profile, not for
  # size. A profile that no longer matches a function is a warning (not the
  # default error): that function is then compiled untrained.
  set(VORN_PGO_USE -fprofile-use=${VORN_PGO_DIR} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
      -fprofile-correction -fprofile-partial-training -Wno-missing-profile -Wno-error=coverage-mismatch)
endif()

set(instrumented_args
    -DCMAKE_BUILD_TYPE:STRING=Release
    -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
    -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
    -DVORN_LTO:BOOL=${VORN_LTO}
    -DVORN_NATIVE:BOOL=${VORN_NATIVE}
    -DVORN_SYZYGY:BOOL=${VORN_SYZYGY}
    "-DVORN_FATHOM_SOURCE:PATH=${VORN_FATHOM_SOURCE}"
    -DVORN_TESTS:STRING=OFF
    -DVORN_PGO_TRAINING:PATH=${VORN_PGO_DIR})
if(CMAKE_TOOLCHAIN_FILE)
  get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  if(NOT EXISTS ${toolchain})
    get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  endif()
  list(APPEND instrumented_args -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${toolchain})
endif()
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(APPEND instrumented_args "-DCMAKE_CROSSCOMPILING_EMULATOR:STRING=${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()

set(instrumented_dir ${CMAKE_BINARY_DIR}/pgo-build)
set(instrumented_tool ${instrumented_dir}/vorn-tool${CMAKE_EXECUTABLE_SUFFIX})
include(ExternalProject)
ExternalProject_Add(vorn_instrumented
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${instrumented_dir}
  CMAKE_CACHE_ARGS ${instrumented_args}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${instrumented_tool}
  INSTALL_COMMAND "")

set(VORN_PGO_STAMP ${VORN_PGO_DIR}/trained.stamp)
add_custom_command(OUTPUT ${VORN_PGO_STAMP}
  COMMAND ${CMAKE_COMMAND} "-DRUNNER=${VORN_PGO_RUNNER}" -DTOOL=${instrumented_tool}
          -DDEPTH=${VORN_PGO_TRAINING_DEPTH} -DPROFILE_DIR=${VORN_PGO_DIR} "-DMERGE=${VORN_PGO_MERGE}"
          -DSTAMP=${VORN_PGO_STAMP} -P ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
  DEPENDS vorn_instrumented ${instrumented_tool} ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
  WORKING_DIRECTORY ${instrumented_dir}
  COMMENT "Training the instrumented engine for the profile-guided build"
  VERBATIM)
add_custom_target(vorn_profile DEPENDS ${VORN_PGO_STAMP})

# Every object of the trained targets waits for the profile and is rebuilt
# when it changes.
foreach(target vorn_core vorn vorn-tool)
  add_dependencies(${target} vorn_profile)
  target_compile_options(${target} PRIVATE ${VORN_PGO_USE})
  get_target_property(sources ${target} SOURCES)
  set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS ${VORN_PGO_STAMP})
endforeach()
target_link_options(vorn_core INTERFACE ${VORN_PGO_USE})
set(VORN_PGO_ACTIVE ON)
message(STATUS "Profile-guided build: trained on `vorn-tool bench ${VORN_PGO_TRAINING_DEPTH}` and perft")
