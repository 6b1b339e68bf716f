# ZUL desktop panel: `make run` starts the panel, `make test` runs every test layer.
SHELL := /bin/bash
ROOT := $(abspath .)
BUILD := $(ROOT)/build
SHELL_BUILD := $(BUILD)/shell
JOBS ?= $(shell nproc)

.PHONY: all deps build page control-plane shell package run install uninstall test test-shell test-page test-control-plane test-e2e lint format bench fuzz clean

all: build

deps:
	@.tools/install-deps.sh

build: deps
	@$(MAKE) --no-print-directory page control-plane shell

page:
	npm run --silent -w desktop/page build

control-plane:
	npm run --silent -w control-plane build

shell: page
	cmake -S desktop/shell -B $(SHELL_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	cmake --build $(SHELL_BUILD) -j $(JOBS)

# The Windows panel, cross-built with MinGW-w64, and its per-user installer:
# build/package/ZUL-<version>-x64.msi (needs the WebView2 SDK that `make deps` restores, and wixl).
package: deps page
	desktop/shell/tools/build-mingw.sh

run: build
	$(SHELL_BUILD)/zul-desktop

install: build
	@.tools/desktop-entry.sh install
	@.tools/toggle-shortcut.sh

uninstall:
	@.tools/desktop-entry.sh uninstall

test: build
	@.tools/test-all.sh

lint:
	@.tools/lint.sh

format:
	@.tools/lint.sh --fix

bench: build
	@.tools/bench.sh

fuzz:
	@.tools/fuzz.sh

clean:
	rm -rf $(BUILD) desktop/dist control-plane/dist
