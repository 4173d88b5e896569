# One version for every program: the project's (project() in the top-level
# CMakeLists.txt), in the generated header ravlo/version.h of the target
# ravlo_version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/ravlo_version.h.in ${CMAKE_BINARY_DIR}/generated/ravlo/version.h @ONLY)
add_library(ravlo_version INTERFACE)
target_include_directories(ravlo_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
