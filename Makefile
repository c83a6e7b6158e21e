# Front door: `make run` and `make test` install what is missing, build, and run.
BUILD     ?= build
SAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds of each harness in `make fuzz` (CI gives each of the 12 a minute; run longer by
# hand: make fuzz FUZZ_SECONDS=3600), and a cap on its runs (-1: none).
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= -1
JOBS      ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps registry bench-note configure configure-tests build build-tests run test bench sanitize fuzz clean data

all: build

# What `make run` needs; `make test` adds the test libraries, the independent references and clang.
deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

# The data kit takes two packages from the npm registry: whether they can be had is asked
# before the long build rather than found out at its end.
registry:
	@tools/build-data-kit --check $(BUILD)/share/porla8

# A new build folder builds what `make run` starts (porla8, fetchsky2, the telescope bridge,
# the orbit library and the data kit's builders); `make test` and `make bench` turn the tests
# and the benchmarks on, and a folder once turned on keeps them.
configure:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPORLA_TESTS=OFF -DPORLA_BENCH=OFF $(CMAKE_FLAGS)

configure-tests:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORLA_TESTS=ON -DPORLA_BENCH=ON \
	  $(CMAKE_FLAGS)

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

build-tests: test-deps configure-tests
	cmake --build $(BUILD) -j $(JOBS)

data: build
	@tools/build-data-kit $(BUILD)/share/porla8

run: deps registry build data
	$(BUILD)/bin/porla8

test: test-deps registry build-tests data
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 600

# The benchmarks are built with the tests, whose simulators and libraries they share: in a
# folder that `make run` made, the first `make bench` installs the test packages and builds
# the whole test set (about 2.4 GB more). Fails when a benchmark fails.
bench: bench-note test-deps registry build-tests data
	@scripts/run-benchmarks $(BUILD) --benchmark_min_time=0.2

bench-note:
	@echo "bench: builds the benchmarks and the test set in $(BUILD) (with their packages), then runs each benchmark once"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: test-deps
	@tools/build-data-kit --check $(SAN_BUILD)/share/porla8
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPORLA_SANITIZE=ON -DPORLA_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	@tools/build-data-kit $(SAN_BUILD)/share/porla8
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  ctest -j $(JOBS) --output-on-failure --timeout 900

# The libFuzzer harnesses under fuzz/, built with clang, each run FUZZ_SECONDS seconds (or
# FUZZ_RUNS inputs) from its corpus fuzz/corpus/<harness> (new inputs go to a scratch copy
# beside the build, never into the source tree).
fuzz: test-deps registry data
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPORLA_FUZZ=ON -DPORLA_TESTS=OFF -DPORLA_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@for f in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  name=$$(basename $$f); log=$(FUZZ_BUILD)/$$name.log; mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  seeds=; [ -d fuzz/corpus/$$name ] && seeds=fuzz/corpus/$$name; \
	  if ! PORLA8_DATA=$(CURDIR)/$(BUILD)/share/porla8 $$f -max_total_time=$(FUZZ_SECONDS) -runs=$(FUZZ_RUNS) -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
	      -artifact_prefix=$(FUZZ_BUILD)/$$name- $(FUZZ_BUILD)/corpus/$$name $$seeds > $$log 2>&1; then \
	    tail -40 $$log; echo "fuzz: $$name FAILED (input and log in $(FUZZ_BUILD)/)"; exit 1; \
	  fi; \
	  echo "fuzz: $$name $$(grep -m1 -o 'number_of_executed_units: [0-9]*' $$log)"; \
	done

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
