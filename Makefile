# Kelvane: the two everyday commands are `make run` and `make test`.
BUILD       ?= build
BUILD_ASAN  ?= build-asan
BUILD_BENCH ?= build-bench
BUILD_FUZZ  ?= build-fuzz
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=
PREFIX      ?= /usr/local
DESTDIR     ?=

EXAMPLES := $(addprefix examples/rectangle/,rectangle.am pathlines.svg streamlines_vortices.svg timelines.svg vortexmotion.svg)

.PHONY: all bootstrap build run test test-asan bench examples fuzz install clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The example flow is simulated once and kept; so are the four illustrations over it.
examples: build
	@for f in $(EXAMPLES); do [ -f $$f ] || { scripts/make-examples $(BUILD); break; }; done

run: examples
	@scripts/run $(BUILD)

test: examples
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

# The programs, their shaders and manual, the desktop entry and icon under PREFIX (staged under
# DESTDIR when it is set).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Every layer's tests, the window tests and the fuzz targets' corpus replays once more, under
# AddressSanitizer, UndefinedBehaviorSanitizer (float-to-integer overflow included) and
# LeakSanitizer, with the compiler of the normal build. tests/lsan.supp names what system
# libraries leak, never our own code. The tools' tests (a flow simulation and the examples made
# from it) only repeat there what the layers' tests cover, at many times the cost: left out.
# Mesa unloads its driver while the program still runs: LeakSanitizer then reports the blocks only
# the driver pointed at as leaked (in an "unknown module" no suppression can name) and its tracer
# can crash on the driver's lost thread-local storage. Loaded first, the driver stays to the end.
MESA_DRIVER := $(firstword $(wildcard /usr/lib/$(shell gcc -print-multiarch 2>/dev/null)/dri/swrast_dri.so /usr/lib/*/dri/swrast_dri.so))
SANITIZER_OPTIONS := ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
SANITIZER_ENV := $(SANITIZER_OPTIONS) $(if $(MESA_DRIVER),LD_PRELOAD=$(MESA_DRIVER))

test-asan: bootstrap
	@cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKELVANE_SANITIZE=ON -DKELVANE_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -LE tools

bench: bootstrap
	@cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON >/dev/null
	@cmake --build $(BUILD_BENCH) -j $(JOBS) --target bench_field bench_analysis bench_document bench_view bench_frame_change bench_media bench_formats bench_formats_vtk
	@for b in $(BUILD_BENCH)/bench/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_counters_tabular=true; done

# libFuzzer targets, built with clang; each runs FUZZ_SECONDS on its corpus in fuzz/corpus/ (new
# inputs go to build-fuzz/corpus-NAME; a crash, leak or timeout leaves its input in build-fuzz/).
FUZZ_TIMEOUT ?= 30
fuzz: bootstrap
	@cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVANE_FUZZ=ON >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@for f in $(BUILD_FUZZ)/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); mkdir -p fuzz/corpus/$$name $(BUILD_FUZZ)/corpus-$$name; \
	  $(SANITIZER_OPTIONS) $$f -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -max_len=8192 \
	    -artifact_prefix=$(BUILD_FUZZ)/$$name- $(BUILD_FUZZ)/corpus-$$name fuzz/corpus/$$name || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_BENCH) $(BUILD_FUZZ)
