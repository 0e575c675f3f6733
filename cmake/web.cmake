# The WebAssembly module (emcmake cmake -S . -B build-web): vorn.js and
# vorn.wasm, the shipped book packed into the module's own files. The book is
# made by vorn-tool under Node.js (the toolchain's emulator), reading and
# writing the host's files.
target_link_options(vorn-tool PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648
                    -sTOTAL_STACK=8388608 -sEXIT_RUNTIME=1)

set(VORN_WEB_EXPORTS
    _vorn_new _vorn_send _vorn_bench _vorn_free _vorn_rules_new _vorn_rules_free _vorn_rules_position
    _vorn_rules_play _vorn_rules_line _vorn_rules_pgn _vorn_rules_wdl _malloc _free)
list(JOIN VORN_WEB_EXPORTS "," VORN_WEB_EXPORT_LIST)
add_executable(vorn-web ${CMAKE_SOURCE_DIR}/src/web/web_module.cpp)
target_link_libraries(vorn-web PRIVATE vorn_core)
set_target_properties(vorn-web PROPERTIES OUTPUT_NAME vorn SUFFIX .js)
# One thread and no shared memory: any static host serves it. The memory grows
# as "Hash" asks, up to the 2 GB a 32-bit module addresses (Hash 1024 fits).
# Asyncify lets a search's poll yield to the event loop and resume.
target_link_options(vorn-web PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=VornModule -sENVIRONMENT=web,worker,node
  -sEXPORTED_FUNCTIONS=[${VORN_WEB_EXPORT_LIST}]
  -sEXPORTED_RUNTIME_METHODS=[ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8]
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=1048576
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sMAXIMUM_MEMORY=2147483648 -sTOTAL_STACK=8388608
  "SHELL:--embed-file ${VORN_BOOK}@/book_small.bin")
if(TARGET vorn-book)
  add_dependencies(vorn-web vorn-book)
  set_property(TARGET vorn-web APPEND PROPERTY LINK_DEPENDS ${VORN_BOOK})
endif()

# Node.js as it comes: the toolchain's emulator asks for a flag that newer
# versions refuse, and this Emscripten's loader would take the module's file
# name for a URL to fetch where Node.js has fetch.
find_program(VORN_NODE node REQUIRED)
set_target_properties(vorn-tool PROPERTIES CROSSCOMPILING_EMULATOR "${VORN_NODE};--no-experimental-fetch")

# Without threads the library reports a helper it cannot start by throwing,
# which the thread pool catches: the one file that catches is compiled with
# exceptions, so "Threads" above 1 leaves the engine on its one thread.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/search/threads.cpp PROPERTIES COMPILE_OPTIONS -fexceptions)
target_link_options(vorn-web PRIVATE -fexceptions)
target_link_options(vorn-tool PRIVATE -fexceptions)
