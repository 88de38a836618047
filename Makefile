# One command each on a fresh Debian machine:
#   make demo   installs what is missing, builds and runs the headless game on the sample data
#   make demo-online  plays the demo script against the reference game server on loopback
#   make test   installs what is missing, builds and runs the whole suite (ASan + UBSan, then the
#               threaded suites under ThreadSanitizer)
#   make bench  builds the benchmarks in a Release build, runs them and prints a table of every ratio
#   make fuzz-run builds the fuzz targets with clang and runs each for a few seconds
#   make fuzz-long runs every fuzz target for half an hour and merges what it finds into the corpora
#   make format applies .clang-format to every tracked source; make format-check only checks
#   make clang  builds every target with clang (the tree must build with both compilers)
#   make layer-check checks that the libraries and the includes follow the layers of cmake/Layers.txt
SHELL := /bin/bash
JOBS ?= $(shell nproc)
GEN := -G Ninja
BUILD_DEBUG := build/asan
BUILD_TSAN := build/tsan
BUILD_RELEASE := build/release
BUILD_DEMO := build/demo
BUILD_CLANG := build/clang

.PHONY: deps demo demo-online test test-asan test-tsan bench fuzz fuzz-run fuzz-long format format-check layer-check clean

deps:
	@missing=$$(grep -v '^\s*#' deps.txt | grep -v '^\s*$$' | while read -r p; do \
	    dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q "install ok installed" || echo "$$p"; done); \
	if [ -n "$$missing" ]; then \
	    echo "installing: $$missing"; \
	    SUDO=; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	    $$SUDO apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

DEMO_OUT := $(BUILD_DEMO)/out
DEMO_HOST := $(BUILD_DEMO)/app/game_host --package $(BUILD_DEMO)/package --out $(DEMO_OUT) --pictures 30 --quiet

# The demo plays a new player's first session (data/demo.script, the first script of the whole-game
# tests): stage 1, the sample stage 8 cleared, the music muted, the back key on the title.
demo: deps
	cmake -S . -B $(BUILD_DEMO) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DEMO) -j $(JOBS) --target game_host
	$(DEMO_HOST) --script data/demo.script --wav $(DEMO_OUT)/sound.wav
	@echo "demo: trace $(DEMO_OUT)/trace.txt, pictures $(DEMO_OUT)/frames/, sound $(DEMO_OUT)/sound.wav"
	$(MAKE) --no-print-directory demo-online

# The game online: the reference game server starts on the login ports of loopback with a seeded
# state, the host plays the demo script signed in with DEMO_SIGN_IN (handed over in the environment
# variable GAME_SIGN_IN_TOKEN), the server is stopped by its
# process id, and its state file must then hold the demo player's score (tools/gameserver/demo_online.sh).
# The online script is the demo's first session with stage 4 cleared in place of stage 8 (stage 8's
# score is never reported), made from data/demo.script by changing its stage jump.
DEMO_ONLINE_OUT := $(BUILD_DEMO)/online
DEMO_ONLINE_SCRIPT := $(BUILD_DEMO)/demo_online.script
DEMO_SIGN_IN ?= demo-player
# 0 for a script that clears no main-line stage: then only the account is checked.
DEMO_ONLINE_SCORE ?= 1
# The token reaches the host and the check through the environment, never a command line.
demo-online: export GAME_SIGN_IN_TOKEN = $(DEMO_SIGN_IN)
demo-online: deps
	cmake -S . -B $(BUILD_DEMO) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DEMO) -j $(JOBS) --target game_host gameserver
	sed 's/^at \([0-9]*\) gm 1 8$$/at \1 gm 1 4/' data/demo.script > $(BUILD_DEMO)/demo_online.script
	grep -q '^at [0-9]* gm 1 4$$' $(BUILD_DEMO)/demo_online.script
	DEMO_ONLINE_SCORE=$(DEMO_ONLINE_SCORE) tools/gameserver/demo_online.sh $(BUILD_DEMO)/tools/gameserver/gameserver $(DEMO_ONLINE_OUT) \
	    $(BUILD_DEMO)/app/game_host --package $(BUILD_DEMO)/package --out $(DEMO_ONLINE_OUT) --quiet \
	    --script $(DEMO_ONLINE_SCRIPT) --sign-in-env GAME_SIGN_IN_TOKEN --online-lockstep

test: deps test-asan test-tsan

test-asan:
	cmake -S . -B $(BUILD_DEBUG) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DGAME_SANITIZE=address
	cmake --build $(BUILD_DEBUG) -j $(JOBS)
	cd $(BUILD_DEBUG) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B $(BUILD_TSAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DGAME_SANITIZE=thread -DGAME_THREAD_TESTS_ONLY=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads --no-tests=ignore

# Every target with clang as well (a Debug build without sanitizers): what g++ accepts, clang must too.
.PHONY: clang
clang: deps
	cmake -S . -B $(BUILD_CLANG) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGAME_BENCH=ON
	cmake --build $(BUILD_CLANG) -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD_RELEASE) $(GEN) -DCMAKE_BUILD_TYPE=Release -DGAME_BENCH=ON
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	@rm -rf $(BUILD_RELEASE)/bench-results; mkdir -p $(BUILD_RELEASE)/bench-results; \
	for b in $$(find $(BUILD_RELEASE)/bench -maxdepth 2 -type f -executable -name 'bench_*' | sort); do \
	    echo "== $$b"; $$b --benchmark_out=$(BUILD_RELEASE)/bench-results/$$(basename $$b).json \
	        --benchmark_out_format=json || exit 1; done; \
	echo "== summary"; python3 bench/summary.py $(BUILD_RELEASE)/bench-results

fuzz: deps
	cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGAME_FUZZ=ON -DGAME_SANITIZE=address
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets

# Runs every fuzz target for FUZZ_SECONDS on its committed corpus, with seed 1 so that a failure
# repeats; new inputs go to build/fuzz/corpus/<target>, the committed corpus is only read. A
# crash, a leak or a sanitizer report fails the run and keeps its log in build/fuzz/logs.
FUZZ_SECONDS ?= 5
fuzz-run: fuzz
	@mkdir -p build/fuzz/logs; failed=; \
	for t in $$(find build/fuzz/fuzz -mindepth 2 -maxdepth 2 -type f -executable -name 'fuzz_*' | sort); do \
	    name=$$(basename $$t); area=$$(basename $$(dirname $$t)); work=build/fuzz/corpus/$$name; \
	    mkdir -p $$work; log=build/fuzz/logs/$$name.txt; \
	    if ASAN_OPTIONS=detect_leaks=1 $$t -seed=1 -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	        -artifact_prefix=build/fuzz/logs/$$name- $$work fuzz/$$area/corpus > $$log 2>&1; then \
	        echo "fuzz: $$name $$(grep -o 'cov: [0-9]*' $$log | tail -1)"; \
	    else echo "fuzz: $$name FAILED"; tail -40 $$log; failed="$$failed $$name"; fi; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz targets failed:$$failed"; exit 1; fi

# A long campaign: every fuzz target for FUZZ_LONG_SECONDS (default 30 minutes) on its committed
# corpus, FUZZ_LONG_JOBS at once (default half the processors; FUZZ_LONG_TARGETS, a regular
# expression, picks targets by name); what reaches new code is merged
# into the committed corpus and a table is printed at the end (tools/fuzz_long.sh).
FUZZ_LONG_SECONDS ?= 1800
FUZZ_LONG_JOBS ?= $(shell echo $$(( $$(nproc) / 2 > 0 ? $$(nproc) / 2 : 1 )))
fuzz-long: fuzz
	tools/fuzz_long.sh build/fuzz $(FUZZ_LONG_SECONDS) $(FUZZ_LONG_JOBS)

# The tracked C and C++ sources, NUL-separated.
SOURCES = git ls-files -z '*.cpp' '*.h' '*.c'

format: deps
	$(SOURCES) | xargs -0 clang-format -i

format-check: deps
	$(SOURCES) | xargs -0 clang-format --dry-run --Werror

# The libraries and the includes between their folders follow the layer order of cmake/Layers.txt
# (tools/layercheck); LAYER_CHECK_FLAGS=--list prints the library graph as well.
layer-check:
	python3 tools/layercheck/layercheck.py $(LAYER_CHECK_FLAGS)

clean:
	rm -rf build
