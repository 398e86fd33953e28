# CLI11, the header-only command-line parser of spanscan (Debian's libcli11-dev), for native and cross builds.
if(CMAKE_CROSSCOMPILING)
  # The headers serve every target; take the host's without putting all of /usr/include on the path.
  find_path(CLI11_HOST_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(cli11_dir ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${cli11_dir})
  file(CREATE_LINK ${CLI11_HOST_INCLUDE}/CLI ${cli11_dir}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_dir})
else()
  find_package(CLI11 CONFIG REQUIRED)
endif()
