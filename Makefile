# The two commands of a fresh machine:
#   make run    installs what is missing, builds, and runs the show
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
# One configuration for `make run` and `make test` in one build folder, so
# that neither rebuilds what the other built: warnings are errors in both.
CONFIG_FLAGS = -DVREDE_WERROR=ON $(CMAKE_FLAGS)
JOBS ?= $(shell nproc)
WEB ?= build-web

.PHONY: all deps deps-run configure build run test test-sanitize test-threads bench bench-memory bench-web fuzz install uninstall web web-page serve-web clean

all: build

# Everything the tests, the web page and the fuzz targets need too.
deps:
	@scripts/install-deps

# What building and running needs, no more (no emscripten, browser, clang or node).
deps-run:
	@scripts/install-deps run

configure: deps-run
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CONFIG_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-show $(BUILD)

# WEB_TESTS=no leaves out the web page and its browser tests.
WEB_TESTS ?= yes
WEB_PAGE_FLAG = -DVREDE_WEB_PAGE=$(if $(filter yes,$(WEB_TESTS)),$(abspath $(WEB)),)

test: deps
	@$(MAKE) --no-print-directory build BUILD=$(BUILD) CMAKE_FLAGS="$(WEB_PAGE_FLAG) $(CMAKE_FLAGS)"
ifeq ($(WEB_TESTS),yes)
	@$(MAKE) --no-print-directory web-page BUILD=$(BUILD)
endif
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer (the
# web page, which the sanitizers do not reach, is tested by make test), then
# the threaded parts under ThreadSanitizer.
test-sanitize: deps
	@$(MAKE) --no-print-directory test BUILD=build-sanitize BUILD_TYPE=Debug CMAKE_FLAGS="-DVREDE_SANITIZE=ON" WEB_TESTS=no
	@$(MAKE) --no-print-directory test-threads

# The threaded parts under ThreadSanitizer, in build-threads/: the window
# (its playback's machine thread beside the window's, SDL's sound thread),
# the video encoder's threads, the sound file's writing thread, and the
# headless runs beside them. Run
# without address randomisation, which ThreadSanitizer's memory layout can
# clash with on some kernels.
THREAD_TESTS ?= ^(Live|Playback|Headless|FrameQueue)\.|^AudioFile\.WritesInTheBackground
test-threads: deps
	@$(MAKE) --no-print-directory configure BUILD=build-threads BUILD_TYPE=Debug CMAKE_FLAGS="-DVREDE_THREAD_SANITIZE=ON -DVREDE_WEB_PAGE="
	@cmake --build build-threads -j $(JOBS) --target test_host vrede default_data
	@cd build-threads && TSAN_OPTIONS="halt_on_error=1 $(TSAN_OPTIONS)" setarch $$(uname -m) -R \
		ctest --output-on-failure -j $(JOBS) -R '$(THREAD_TESTS)'

# The web page, built with emscripten into $(WEB)/ from the same sources,
# with the native build's default data and console font beside it.
# (Debian's emscripten finds its optimizer's modules through NODE_PATH.)
web: deps build
	@$(MAKE) --no-print-directory web-page BUILD=$(BUILD)

web-page:
	@NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} emcmake cmake -S . -B $(WEB)/.build -G Ninja \
		-DVREDE_NATIVE_BUILD=$(abspath $(BUILD)) -DVREDE_PAGE_DIR=$(abspath $(WEB)) >/dev/null
	@NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} cmake --build $(WEB)/.build -j $(JOBS)

# The page on http://127.0.0.1:$(PORT)/, only its own files (not the build's
# folder inside it); any static web server will do.
PORT ?= 8000
serve-web: web
	@python3 host/web/serve_page.py $(WEB) $(PORT)

bench: build
	@$(BUILD)/vrede-bench

# Each tool's peak memory on inputs made to cost it the most.
bench-memory: deps build
	@scripts/tool-memory $(BUILD)

# The web page's transfer, start and CPU share in headless Chromium.
bench-web: deps web
	@node bench/web/page_bench.mjs $(WEB)

# Installs under PREFIX (default /usr/local); DESTDIR stages the files for a
# package. The programs, their default data and manual pages, and the library.
# The build learns PREFIX too, so that the manual pages' examples name the
# data folder where it is installed.
PREFIX ?= /usr/local
install: deps-run
	@$(MAKE) --no-print-directory build BUILD=$(BUILD) CMAKE_FLAGS="-DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX)) $(CMAKE_FLAGS)"
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(abspath $(PREFIX))"

# Removes what `make install` with the same PREFIX (and DESTDIR) put there.
uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall $(BUILD) "$(abspath $(PREFIX))"

# Each fuzz target for FUZZ_SECONDS (a few minutes by default), built with
# clang in build-fuzz.
FUZZ_SECONDS ?= 180
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz

clean:
	rm -rf build build-sanitize build-threads build-fuzz $(WEB)
