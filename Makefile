# Two commands: `make test` and `make demo`. Everything else is plumbing.
# The Windows build: `make windows`, `make windows-installer`, `make test-windows`.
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

# The Windows build, cross-built with MinGW-w64 in its own folder and tested
# under Wine; its libraries come from scripts/windows-deps.sh, once per machine.
WINDOWS_BUILD_DIR ?= build-windows
VERSION := $(shell sed -n 's/^project.Tramelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

.PHONY: all deps configure build test demo bench clean test-asan fuzz package
.PHONY: windows-deps windows-configure windows windows-installer test-windows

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

windows-deps: deps
	@bash scripts/windows-deps.sh

windows-configure: windows-deps
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/windows-toolchain.cmake >/dev/null

# The three programs, and $(WINDOWS_BUILD_DIR)/dist/ with everything they load, zipped.
windows: windows-configure
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target tramelo tramelo-cli tramelo-exchange
	@bash scripts/windows-dist.sh $(WINDOWS_BUILD_DIR) $(VERSION)

# The installer of dist/ (Start-menu entry, uninstaller), made with NSIS.
windows-installer: windows
	@makensis -V2 -DVERSION=$(VERSION) -DDIST=$(abspath $(WINDOWS_BUILD_DIR))/dist \
		-DICON=$(CURDIR)/packaging/windows/tramelo.ico \
		-DOUTFILE=$(abspath $(WINDOWS_BUILD_DIR))/tramelo-$(VERSION)-win64-setup.exe packaging/windows/tramelo.nsi
	@echo "windows-installer: $(abspath $(WINDOWS_BUILD_DIR))/tramelo-$(VERSION)-win64-setup.exe"

# The Windows test programs under Wine against this build's exchange, and a
# smoke test of the windowed program.
test-windows: build windows
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target windows-tests
	@bash scripts/test-windows.sh $(BUILD_DIR) $(WINDOWS_BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(WINDOWS_BUILD_DIR)
