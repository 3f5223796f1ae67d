# Two commands: `make test` and `make demo`. Everything else is plumbing.
BUILD_DIR ?= build
# Compiler-cache entries keyed by paths inside the checkout, so that another
# clone or build folder of the same sources reuses them.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
JOBS ?= 2
CMAKE_GENERATOR ?= Ninja
# The sanitizer build uses clang in its own folder; the test suite and the
# fuzzers are built there from the same objects.
ASAN_BUILD_DIR ?= build-asan
FUZZ_SECONDS ?= 300
# Sanitized builds: light optimisation and line tables compile much faster
# than -O2 -g and still give usable stacks.
SANITIZER_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DTRAMELO_SANITIZE=address,undefined -DTRAMELO_FUZZ=ON
ASAN_OPTIONS_CI = detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
UBSAN_OPTIONS_CI = print_stacktrace=1:halt_on_error=1
SANITIZER_ENV = ASAN_OPTIONS=$(ASAN_OPTIONS_CI) UBSAN_OPTIONS=$(UBSAN_OPTIONS_CI)

.PHONY: all deps configure build test demo bench clean test-asan fuzz package

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The whole suite in UTC, then again in Moscow (whose offset of 1899,
# +2:30:17, is not today's) and in Sydney (summer time): date-time faults
# hide in UTC. Every zone runs even when an earlier one failed.
TEST_ZONES ?= UTC Europe/Moscow Australia/Sydney
test: build
	@cd $(BUILD_DIR) && rc=0; for tz in $(TEST_ZONES); do \
		echo "== make test: TZ=$$tz"; \
		TZ=$$tz QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300 || rc=1; \
	done; exit $$rc

demo: build
	@bash scripts/demo.sh $(BUILD_DIR)

bench: build
	@$(BUILD_DIR)/bin/tramelo-bench
	@bash bench/peak-memory.sh $(BUILD_DIR)

# The whole suite built with ASan and UBSan. Reports go to files, so that one
# from a program a test started (the exchange, the CLI, the client) fails the
# run even when the test itself passed.
SANITIZER_LOGS = $(CURDIR)/$(ASAN_BUILD_DIR)/sanitizer-reports
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -G "$(CMAKE_GENERATOR)" $(SANITIZER_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS)
	@cd $(ASAN_BUILD_DIR) && rc=0; \
	ASAN_OPTIONS=$(ASAN_OPTIONS_CI):log_path=$(SANITIZER_LOGS)/asan \
	UBSAN_OPTIONS=$(UBSAN_OPTIONS_CI):log_path=$(SANITIZER_LOGS)/ubsan QT_QPA_PLATFORM=offscreen \
		ctest --output-on-failure -j $(JOBS) --timeout 600 || rc=$$?; \
	if [ -n "$$(ls -A $(SANITIZER_LOGS))" ]; then \
		for f in $(SANITIZER_LOGS)/*; do echo "== $$f"; cat "$$f"; done; \
		echo "sanitizer reports: $(SANITIZER_LOGS)"; exit 1; \
	fi; exit $$rc

# Every libFuzzer target for FUZZ_SECONDS, with its seeds and dictionary.
fuzz: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -G "$(CMAKE_GENERATOR)" $(SANITIZER_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target fuzzers
	@$(SANITIZER_ENV) bash scripts/run-fuzz.sh $(ASAN_BUILD_DIR) $(FUZZ_SECONDS)

# The Debian package of the client and the diagnostics tool, in $(BUILD_DIR)/.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tramelo tramelo-cli
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
