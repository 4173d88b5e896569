# RAVLO_SANITIZE=address gives AddressSanitizer with UndefinedBehaviorSanitizer,
# RAVLO_SANITIZE=thread gives ThreadSanitizer. Applied to every target of the tree.
if(RAVLO_SANITIZE STREQUAL "address")
  set(_ravlo_san_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(RAVLO_SANITIZE STREQUAL "thread")
  set(_ravlo_san_flags -fsanitize=thread -fno-omit-frame-pointer)
  # g++ warns at every atomic_thread_fence, which only Boost.Asio's handler
  # blocks use; its queues are guarded by mutexes, which the sanitizer sees.
  add_compile_options(-Wno-tsan)
elseif(NOT RAVLO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "RAVLO_SANITIZE must be empty, 'address' or 'thread', not '${RAVLO_SANITIZE}'")
endif()
if(_ravlo_san_flags)
  add_compile_options(${_ravlo_san_flags})
  add_link_options(${_ravlo_san_flags})
endif()

# With libFuzzer, every target gets coverage instrumentation so that the
# fuzzers see inside the libraries they drive.
if(RAVLO_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Environment for every test run in a sanitizer build.
set(RAVLO_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
