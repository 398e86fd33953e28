# Builds core and spanscan's run path into WebAssembly for the page in web/, with Debian's emscripten.
# Emscripten's own platform file, found beside the emcc that is on PATH (Debian: /usr/share/emscripten).
find_program(TOOLS_EMCC emcc REQUIRED)
get_filename_component(emcc_real ${TOOLS_EMCC} REALPATH)
get_filename_component(EMSCRIPTEN_ROOT_PATH ${emcc_real} DIRECTORY)
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

# The engines catch std::bad_alloc and std::system_error (threads that cannot be had), and CLI11 reports
# usage errors by exceptions: WebAssembly's own exceptions cost nothing until one is thrown, where emscripten's
# default (JavaScript) ones would wrap every call that may throw.
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions")

# emcc's JavaScript optimiser loads Debian's node-acorn, which a node not from Debian does not look for.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
