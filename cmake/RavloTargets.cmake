# Helpers that every folder uses to declare tests, benchmarks and fuzz targets
# the same way.
include(GoogleTest)

# Folder with the third-party recordings; tests that need it skip when it is absent.
get_filename_component(RAVLO_SHARED_DATA_DIR "${CMAKE_SOURCE_DIR}/../shared/data" ABSOLUTE)

# ravlo_folder_label(<variable>)
# The ctest label of the tests declared in the current folder: its name
# (tests/host gives "host"), so that `ctest -L '^host$'` runs that folder's tests.
function(ravlo_folder_label variable)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(${variable} ${folder} PARENT_SCOPE)
endfunction()

# gtest_discover_tests hands PROPERTIES through two rounds of list splitting
# (its own arguments, then the script it runs at test time), so a value that
# is a list (several labels, several environment variables) needs its
# semicolons escaped for both, or only its first item arrives.
function(ravlo_escape_gtest_list out)
  string(REPLACE ";" "\\\\\\\\\\\\\;" escaped "${ARGN}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# ravlo_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>] [LABELS <labels...>])
# One test program; each of its test cases becomes a ctest entry, labelled
# with its folder's name and LABELS.
function(ravlo_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  ravlo_folder_label(folder_label)
  list(APPEND ARG_LABELS ${folder_label})
  ravlo_escape_gtest_list(labels ${ARG_LABELS})
  ravlo_escape_gtest_list(environment ${RAVLO_TEST_ENVIRONMENT})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main ravlo_warnings Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    RAVLO_SHARED_DATA_DIR="${RAVLO_SHARED_DATA_DIR}"
    RAVLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    RAVLO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}" LABELS "${labels}")
endfunction()

# ravlo_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
# A Google Benchmark program; a short smoke run is registered as a test
# (label "bench") so that a benchmark that no longer runs is noticed.
function(ravlo_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark ravlo_warnings Threads::Threads)
  target_compile_definitions(${name} PRIVATE RAVLO_SHARED_DATA_DIR="${RAVLO_SHARED_DATA_DIR}")
  if(RAVLO_SANITIZE STREQUAL "")
    add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(${name}.smoke PROPERTIES LABELS bench TIMEOUT 300)
  endif()
endfunction()

# ravlo_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] [CORPUS <dir>])
# A libFuzzer target (LLVMFuzzerTestOneInput). Without RAVLO_LIBFUZZER it is
# linked with a replay driver and a test replays its seed corpus, so every
# target is built and run in every build. With RAVLO_LIBFUZZER a test (label
# "fuzzing") fuzzes it for RAVLO_FUZZ_SECONDS from its seed corpus, growing a
# corpus of its own in the build folder; an input that fails is kept in
# fuzz-artifacts/ and fails the test. The target "fuzzers" builds them all.
function(ravlo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ravlo_warnings)
  add_dependencies(fuzzers ${name})
  if(RAVLO_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(grown ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    file(MAKE_DIRECTORY ${grown} ${artifacts})
    add_test(NAME ${name}.fuzzing
             COMMAND ${name} -max_total_time=${RAVLO_FUZZ_SECONDS} -timeout=30 -print_final_stats=1
                     -artifact_prefix=${artifacts}/${name}- ${grown} ${ARG_CORPUS})
    set_tests_properties(${name}.fuzzing PROPERTIES LABELS fuzzing TIMEOUT 600 ENVIRONMENT "${RAVLO_TEST_ENVIRONMENT}")
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(ARG_CORPUS)
      add_test(NAME ${name}.corpus COMMAND ${name} ${ARG_CORPUS})
      set_tests_properties(${name}.corpus PROPERTIES LABELS fuzz TIMEOUT 300 ENVIRONMENT "${RAVLO_TEST_ENVIRONMENT}")
    endif()
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in
# name order: tests/, bench/ and fuzz/ hold one subfolder per component.
function(ravlo_add_component_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# ravlo_add_test_plugin(<name> SOURCES <files...> [LIBS <targets...>])
# A plug-in that tests load with dlopen, built into build/test-plugins: beside
# the tests, not in the plug-in folder that animhost loads by default.
function(ravlo_add_test_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE fbsdk ${ARG_LIBS} ravlo_warnings)
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-plugins
    PREFIX "lib")
endfunction()
