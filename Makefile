# The two commands of the README are `make demo` and `make test`.
# The sanitizer and fuzzing builds live in their own build folders beside the plain one.
JOBS ?= $(shell nproc)
# Tests run at once by `make test`; .ci/run asks for twice the cores.
TEST_JOBS ?= $(JOBS)
# WERROR=ON turns the project's warnings into errors (CI sets it).
WERROR ?= OFF
CONFIGURE = cmake -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVLO_WERROR=$(WERROR)

.PHONY: setup build test test-asan test-tsan test-fuzz demo bench clean

setup:
	scripts/setup

build: setup
	$(CONFIGURE) -S . -B build
	cmake --build build -j $(JOBS)

test: build
	ctest --test-dir build --output-on-failure -j $(TEST_JOBS)

# AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan: setup
	$(CONFIGURE) -S . -B build-asan -DRAVLO_SANITIZE=address -DRAVLO_BUILD_BENCHMARKS=OFF
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# ThreadSanitizer.
test-tsan: setup
	$(CONFIGURE) -S . -B build-tsan -DRAVLO_SANITIZE=thread -DRAVLO_BUILD_BENCHMARKS=OFF
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -LE nothread

# Fuzzing: the fuzz targets built with clang, libFuzzer, ASan and UBSan, each
# fuzzed for FUZZ_SECONDS from its seed corpus; an input that fails fails this.
FUZZ_SECONDS ?= 15
test-fuzz: setup
	$(CONFIGURE) -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRAVLO_LIBFUZZER=ON \
	  -DRAVLO_SANITIZE=address -DRAVLO_BUILD_BENCHMARKS=OFF -DRAVLO_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	ctest --test-dir build-fuzz --output-on-failure -j $(JOBS) -L fuzzing

# The demo builds only the three programs it runs.
DEMO_TARGETS = ravlo-stream-server animhost RavloMobuOptical
demo: setup
	$(CONFIGURE) -S . -B build
	@echo "demo: building $(DEMO_TARGETS); the first build of a fresh clone compiles some 130 files and takes a while"
	cmake --build build -j $(JOBS) --target $(DEMO_TARGETS)
	scripts/demo build

bench: build
	scripts/bench build

clean:
	rm -rf build build-asan build-tsan build-clang build-fuzz
