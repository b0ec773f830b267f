# make run    installs what is missing, builds and starts mirel32 with the sample project the build makes
#             (make run PROJECT= starts it with the standard project)
# make test   installs what is missing, builds, compiles the benchmarks and runs every test
# make bench  builds the benchmarks (optimised, in build-bench/) and runs them
# make sanitize builds every test program with AddressSanitizer and UndefinedBehaviorSanitizer (in build-sanitize/)
#             and runs them once each, ending non-zero on any sanitizer report
# make fuzz   installs clang when missing, builds the fuzz targets with sanitizers (in build-fuzz/) and runs each
#             for FUZZ_SECONDS (default 60); FUZZ_TARGETS= names a few of them
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
JOBS        ?= $(shell nproc)
# Options of a new build folder, e.g. CMAKE_ARGS=-DCMAKE_BUILD_TYPE=Release (an existing one keeps its own).
CMAKE_ARGS  ?=
PROJECT     ?= $(BUILD)/bin/sample/project.xml

.PHONY: all setup configure build run glyphor test sanitize bench fuzz clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/mirel32 $(PROJECT)

glyphor: build
	$(BUILD)/bin/glyphor

# The benchmarks are compiled too (not run), so that a change that breaks one fails here.
test: build
	cmake --build $(BUILD) -j $(JOBS) --target benches
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize: setup
	@test -f $(SANITIZE_BUILD)/build.ninja || cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIREL_SANITIZE=ON -DMIREL_SPLIT_DWARF=OFF $(CMAKE_ARGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	scripts/sanitize.sh $(SANITIZE_BUILD) $(JOBS)

bench: setup
	@test -f $(BENCH_BUILD)/build.ninja || cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIREL_TESTS=OFF -DMIREL_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bin/bench_*; do echo "== $$b"; QT_QPA_PLATFORM=offscreen $$b; done

fuzz:
	@scripts/setup.sh fuzz
	@test -f $(FUZZ_BUILD)/build.ninja || cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DMIREL_TESTS=OFF -DMIREL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz
	scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
