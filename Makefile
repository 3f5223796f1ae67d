# Two commands: `make test` and `make demo`. Everything else is plumbing.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_GENERATOR ?= Ninja

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@bash scripts/demo.sh $(BUILD_DIR)

bench: build
	@$(BUILD_DIR)/bin/tramelo-bench
	@bash bench/peak-memory.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
