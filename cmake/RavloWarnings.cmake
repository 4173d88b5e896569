# Warnings for the project's own targets: on, and kept clean.
option(RAVLO_WERROR "Treat warnings in the project's own targets as errors (CI builds with it)" OFF)
add_library(ravlo_warnings INTERFACE)
target_compile_options(ravlo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2
  -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(ravlo_warnings INTERFACE -Wduplicated-cond -Wlogical-op)
endif()
if(RAVLO_WERROR)
  target_compile_options(ravlo_warnings INTERFACE -Werror)
endif()
