# Front door of the kit: `make` (the programs), `make demo`, `make check`, `make bench`,
# `make check-sanitize`, `make check-portable`, `make fuzz`, `make package`, `make install`,
# `make check-windows`, `make package-windows`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# ON in CI: a compiler warning fails the build.
WERROR ?= OFF
PREFIX ?= /usr/local
# A ~ the shell left as it is (zsh, sh: `PREFIX=~/.local` as an argument) is the home.
prefix_dir = $(patsubst ~%,$(HOME)%,$(PREFIX))
CONFIGURE = cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIT_WERROR=$(WERROR)

.PHONY: all build check demo bench check-sanitize check-portable fuzz fuzz-smoke clean deps \
  package install uninstall check-windows package-windows

all: build

# What every target needs; `.ci/deps check` (sanitize, fuzz, package) for one of them.
deps:
	@bash .ci/deps all

# The programs alone need no test framework: a first configuration leaves the tests out, and
# `make check` adds them to the same build.
build:
	@bash .ci/deps build
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) -DKIT_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

check:
	@bash .ci/deps check
	$(CONFIGURE) -DKIT_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# DUMPS=1: every file of the demo byte by byte as well.
demo: build
	bash demo/run.sh "$(BUILD)" $(if $(filter 1 yes on ON,$(DUMPS)),--dumps)

bench: build
	@bash .ci/deps bench
	bash bench/run.sh $(BUILD)

# The Debian package of the installed kit, in $(BUILD).
package: build
	@bash .ci/deps package
	cd $(BUILD) && cpack -G DEB

# The kit under $(PREFIX) (`make install PREFIX=~/.local` without root); uninstall removes
# what the last install there put in place, by its manifest.
install: build
	cmake --install "$(BUILD)" --prefix "$(prefix_dir)"
uninstall:
	@bash packaging/uninstall.sh "$(BUILD)/install_manifest.txt" "$(prefix_dir)"

check-sanitize:
	@bash .ci/deps sanitize
	cmake -S . -B build-sanitize $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON \
	  -DKIT_WERROR=$(WERROR) -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# The tests on the plain scans, which builds for processors without vectors would use.
check-portable:
	@bash .ci/deps check
	cmake -S . -B build-portable $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_PORTABLE=ON \
	  -DKIT_WERROR=$(WERROR)
	cmake --build build-portable -j $(JOBS)
	ctest --test-dir build-portable --output-on-failure -j $(JOBS)

# The cross build for 64-bit Windows with MinGW-w64, its tests run under wine.
WINDOWS_BUILD ?= build-windows
check-windows:
	@bash .ci/deps windows
	cmake -S . -B $(WINDOWS_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_TESTS=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKIT_WERROR=$(WERROR)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	bash cmake/wine_check.sh $(WINDOWS_BUILD) $(JOBS)

# The Windows programs, README and the manual pages as text, in one zip archive.
package-windows:
	@bash .ci/deps windows check
	cmake -S . -B $(WINDOWS_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKIT_WERROR=$(WERROR)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	bash packaging/windows_zip.sh $(WINDOWS_BUILD) .

FUZZ_SECONDS ?= 60
# Every library is instrumented for coverage and checked by the sanitizers; the targets
# themselves link the libFuzzer driver.
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all \
  -fno-omit-frame-pointer
fuzz:
	@bash .ci/deps fuzz
	cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_FUZZ=ON \
	  -DKIT_TESTS=OFF -DKIT_WERROR=$(WERROR) -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)"
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-sanitize build-portable build-fuzz $(WINDOWS_BUILD)
