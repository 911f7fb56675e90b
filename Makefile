# The two everyday commands: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

FUZZ_TARGETS = fuzz_nrbf fuzz_cloud fuzz_json fuzz_push fuzz_ad_network fuzz_auth_user fuzz_identity \
               fuzz_cloud_text fuzz_input_script fuzz_settings_db

.PHONY: all deps configure build run test sanitize bench fuzz package clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the game, not the tests and benchmarks.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target solitaire
	@$(BUILD)/apps/solitaire/solitaire $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSOL_SANITIZE=ON -DSOL_BENCH=OFF $(CMAKE_ARGS) > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The Debian package of the whole install, in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@$(BUILD)/bench/benchmarks $(ARGS)

fuzz: deps
	@cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSOL_FUZZ=ON -DSOL_WINDOW=OFF -DSOL_BENCH=OFF -DSOL_TESTS=OFF > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@echo "built in build-fuzz/fuzz/: $(FUZZ_TARGETS) (runs of minutes: fuzz/README.md)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
