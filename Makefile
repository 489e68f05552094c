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

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

# The programs, their shaders and manual, the desktop entry and icon under PREFIX (staged under
# DESTDIR when it is set).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The field layer once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: bootstrap
	@cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_FIELD_ONLY=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS) --target test_field
	@cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS) -L field

bench: bootstrap
	@cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON >/dev/null
	@cmake --build $(BUILD_BENCH) -j $(JOBS) --target bench_field bench_document bench_view bench_frame_change
	@for b in $(BUILD_BENCH)/bench/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_counters_tabular=true; done

# libFuzzer targets, built with clang; each runs FUZZ_SECONDS on its corpus in fuzz/corpus/.
fuzz: bootstrap
	@CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_FUZZ=ON >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@for f in $(BUILD_FUZZ)/fuzz/fuzz_*; do \
	  name=$$(basename $$f); mkdir -p fuzz/corpus/$$name $(BUILD_FUZZ)/corpus-$$name; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=8192 $(BUILD_FUZZ)/corpus-$$name fuzz/corpus/$$name || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_BENCH) $(BUILD_FUZZ)
