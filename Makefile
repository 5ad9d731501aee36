# Velloria — the two commands a new user needs:
#   make run    installs what is missing, builds, starts the program
#   make test   installs, builds, runs every test layer
SHELL := /bin/bash
.DEFAULT_GOAL := run

# The host's build preset and folder; PRESET=ci builds in build/ci with every
# compiler warning an error (what .ci/run uses).
PRESET ?= default
HOST_BUILD := build/$(PRESET)
FUZZ_SECONDS ?= 20

.PHONY: run test deps page host build asan fuzz lint format \
        test-host test-fuzz test-unit test-page test-desktop test-sweep test-asan bench bench-startup sweep clean

deps:
	@bash scripts/install-deps.sh

page: deps
	npm run --silent build

host: page
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

build: host

run: build
	@bash scripts/run.sh $(HOST_BUILD)/src/velloria-tmp

test: build
	@$(MAKE) --no-print-directory --keep-going lint test-host test-fuzz test-unit test-page test-desktop test-sweep

lint: deps
	npm run --silent typecheck
	npx eslint --max-warnings 0 page/src
	npx prettier --check --log-level warn page tests bench
	@files=$$(git ls-files '*.cpp' '*.h' 2>/dev/null); \
	  if [ -n "$$files" ]; then clang-format --dry-run --Werror $$files; fi
	bash scripts/check-layers.sh
	desktop-file-validate packaging/com.kvarden.velloria.desktop
	appstreamcli validate --no-net --explain packaging/com.kvarden.velloria.metainfo.xml

format: deps
	npx prettier --write --log-level warn page tests bench
	git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

test-host: host
	ctest --preset $(PRESET)

asan: page
	cmake --preset asan >/dev/null
	cmake --build --preset asan

test-fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	@bash scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

test-unit: deps
	npx vitest run --project unit

test-page: page
	npx vitest run --project page

test-desktop: host
	VELLORIA_BUILD=$(HOST_BUILD) npx vitest run --project desktop

# The corpus sweep through the real program: `make test` runs the short list,
# `make sweep` every file, then the host under ASan + UBSan.
test-sweep: host
	VELLORIA_BUILD=$(HOST_BUILD) npx vitest run --project sweep

sweep: host
	SWEEP=full VELLORIA_BUILD=$(HOST_BUILD) npx vitest run --project sweep
	@$(MAKE) --no-print-directory test-asan

# The host built with ASan + UBSan runs the desktop tests and the hostile-input tests
# (about 5 minutes; the corpus sweep is too slow under the sanitizers for its bounds).
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=25:log_path=$(CURDIR)/build/asan-logs/asan \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1:log_path=$(CURDIR)/build/asan-logs/ubsan
test-asan: page
	cmake --preset asan >/dev/null
	cmake --build --preset asan --target velloria-tmp velloria-test-host
	@rm -rf build/asan-logs && mkdir -p build/asan-logs
	$(SAN_ENV) VELLORIA_BUILD=build/asan npx vitest run --project desktop --project sweep tests/desktop tests/sweep/hostile.test.ts
	@bash tests/sanitizers/check-logs.sh build/asan-logs

bench: build
	@bash bench/run.sh $(HOST_BUILD)

# Start-up and memory only: RUNS=3 by default; VELLORIA_CORPUS names the corpus folder.
bench-startup: build
	@node bench/startup/startup.mjs $(HOST_BUILD) $(RUNS)

clean:
	rm -rf build
