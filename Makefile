# The whole set-up: `make run` starts the program, `make test` builds
# everything and runs every test. Both install what is missing first.

BUILD     ?= build
SANITIZE  ?= $(BUILD)/sanitize
FUZZ      ?= $(BUILD)/fuzzing
TSAN      ?= $(BUILD)/tsan
WASM      ?= $(BUILD)/wasm
WEB       ?= $(BUILD)/web
NPM       ?= $(BUILD)/npm
FUZZ_SECONDS ?= 30
JOBS      ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build sanitize test test-release test-sanitize test-threads test-fuzz test-web web npm run bench clean format lint

all: build

deps:
	@scripts/install-deps

# The release build stops at any warning of the strict set (QV_WERROR). It
# is configured again when this file changes, so that a build folder made
# before takes up new settings.
$(BUILD)/CMakeCache.txt: Makefile | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQV_WERROR=ON

$(SANITIZE)/CMakeCache.txt: | deps
	cmake -S . -B $(SANITIZE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DQV_SANITIZE=ON -DQV_BENCH=OFF -DQV_EXAMPLES=OFF -DQV_PYTHON_PACKAGE=OFF

$(TSAN)/CMakeCache.txt: | deps
	cmake -S . -B $(TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DQV_TSAN=ON -DQV_BENCH=OFF -DQV_EXAMPLES=OFF -DQV_SHELL=OFF -DQV_PYTHON_PACKAGE=OFF

$(FUZZ)/CMakeCache.txt: | deps
	CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_BENCH=OFF -DQV_EXAMPLES=OFF -DQV_PYTHON_PACKAGE=OFF

# The web page, built with Debian's emscripten (whose tools find their node
# modules through NODE_PATH when another node comes first on PATH).
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs
$(WASM)/CMakeCache.txt: | deps
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WASM) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DQV_WEB_PAGE=$(abspath $(WEB)) -DQV_NATIVE_CLI=$(abspath $(BUILD))/bin/quenvale-cli \
	  -DQV_NPM=$(abspath $(NPM))

configure: $(BUILD)/CMakeCache.txt

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

web: deps $(WASM)/CMakeCache.txt
	$(EMSCRIPTEN_ENV) cmake --build $(WASM) -j $(JOBS)

# The browser tests' packages, exactly as the lock file pins them.
npm: deps
	mkdir -p $(NPM)
	cp tests/web/package.json tests/web/package-lock.json $(NPM)/
	cd $(NPM) && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error

sanitize: deps $(SANITIZE)/CMakeCache.txt
	cmake --build $(SANITIZE) -j $(JOBS)

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: sanitize
	ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS) -E 'Slow\.'

# The simulation reader, the script compiler and interpreter, and the reader
# of a sweep's plan under libFuzzer, each for a bounded time; new inputs they find go to the build
# folder, never into fuzz/corpus or examples/.
test-fuzz: deps $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(JOBS) --target quenvale-fuzz-sim-file quenvale-fuzz-script \
	  quenvale-fuzz-plan
	mkdir -p $(FUZZ)/corpus $(FUZZ)/script-corpus $(FUZZ)/plan-corpus
	$(FUZZ)/bin/quenvale-fuzz-sim-file -max_total_time=$(FUZZ_SECONDS) -timeout=20 \
	  -dict=fuzz/sim_file.dict -artifact_prefix=$(FUZZ)/ -print_final_stats=1 \
	  $(FUZZ)/corpus fuzz/corpus
	cp examples/*.qs $(FUZZ)/script-corpus/
	$(FUZZ)/bin/quenvale-fuzz-script -max_total_time=$(FUZZ_SECONDS) -timeout=20 \
	  -dict=fuzz/script.dict -artifact_prefix=$(FUZZ)/script- -print_final_stats=1 \
	  $(FUZZ)/script-corpus
	$(FUZZ)/bin/quenvale-fuzz-plan -max_total_time=$(FUZZ_SECONDS) -timeout=20 \
	  -dict=fuzz/plan.dict -artifact_prefix=$(FUZZ)/plan- -print_final_stats=1 \
	  $(FUZZ)/plan-corpus fuzz/plan-corpus

# Everything that runs on several threads at once, under ThreadSanitizer:
# worlds side by side and the brain sweep crew, its rounds under way at once.
test-threads: deps $(TSAN)/CMakeCache.txt
	cmake --build $(TSAN) -j $(JOBS) --target quenvale_tests
	$(TSAN)/bin/quenvale_tests --gtest_filter='WorldThreads.*:BrainPassPopulation.PassesBegun*'

# The WebAssembly build: the brain tests under node, its bytes and pixels
# against the native tool's, and the page in Chromium.
test-web: build web npm
	ctest --test-dir $(WASM) --output-on-failure -j $(JOBS)

test: lint test-release test-fuzz test-sanitize test-threads test-web

# The desktop program; with no display, the web page instead, served on
# 127.0.0.1 at a free port (serve-web prints the address and how to reach
# it over ssh).
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD)/bin/quenvale; \
	else echo "No display: serving the web page instead."; \
	  $(MAKE) --no-print-directory web && scripts/serve-web $(WEB); fi

bench: build
	$(BUILD)/bin/quenvale-bench

format:
	clang-format-14 -i $$(git ls-files '*.cpp' '*.h')

# The format of every C++ file, and clang-tidy (.clang-tidy) over every
# source the release build compiles.
lint: build
	scripts/lint $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)
