# Velloria — the two commands a new user needs:
#   make run    installs what is missing, builds, starts the program
#   make test   installs, builds, runs every test layer
SHELL := /bin/bash
.DEFAULT_GOAL := run

PRESET ?= default
HOST_BUILD := build/$(PRESET)
FUZZ_SECONDS ?= 20

.PHONY: run test deps page host build asan fuzz lint format \
        test-host test-fuzz test-unit test-page test-desktop bench sweep clean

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
	@$(MAKE) --no-print-directory lint test-host test-fuzz test-unit test-page test-desktop

lint: deps
	npm run --silent typecheck
	npx prettier --check --log-level warn page tests bench
	@files=$$(git ls-files '*.cpp' '*.h' 2>/dev/null); \
	  if [ -n "$$files" ]; then clang-format --dry-run --Werror $$files; fi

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

bench: build
	@bash bench/run.sh $(HOST_BUILD)

clean:
	rm -rf build
