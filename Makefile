# Entry points for developers and CI. A fresh Debian 12 machine needs only
# `make test` or `make run`: both install what is missing first.

NPROC := $(shell nproc)
WIN64_SOURCES := assocnotify/CMakeLists.txt cmake/mingw-w64.cmake

# Ninja parallelises inside each tree; the steps here run in order.
.NOTPARALLEL:
.PHONY: deps build build-64 build-32 build-win64 test run bench fuzz sanitize build-tsan build-asan clean

deps:
	@if [ "$$(id -u)" -eq 0 ]; then scripts/install-deps; \
	elif command -v sudo >/dev/null; then sudo scripts/install-deps; \
	else scripts/install-deps; fi

build: build-64 build-32 build-win64

build-64 build-32: build-%:
	cmake -S . -B build/$* -G Ninja -DKORVANE_BITS=$*
	cmake --build build/$*

# The Windows tool is a separate CMake project built with the MinGW-w64
# cross toolchain.
build-win64:
	@if [ -f assocnotify/CMakeLists.txt ] && [ -f cmake/mingw-w64.cmake ]; then \
	  set -e; \
	  echo "cmake -S assocnotify -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake"; \
	  cmake -S assocnotify -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake; \
	  cmake --build build/win64; \
	elif [ "$$CI" = true ]; then \
	  echo "build-win64: missing $(WIN64_SOURCES)" >&2; exit 1; \
	else \
	  echo "build-win64: not built yet, $(WIN64_SOURCES) missing"; \
	fi

# Every tree's tests run even when an earlier tree fails; any failure fails.
test: deps build
	@status=0; \
	for tree in build/64 build/32; do \
	  echo "== ctest $$tree"; \
	  ctest --test-dir $$tree --output-on-failure -j$(NPROC) || status=1; \
	done; \
	exit $$status

# Sanitizer trees of the runtime and the library, 64-bit: build/tsan with
# ThreadSanitizer, build/asan with AddressSanitizer and UndefinedBehavior-
# Sanitizer. Any report fails its test. Java-first tests stay out (the java
# launcher cannot load a sanitizer runtime first), as do the tests listed in
# tests/sanitize/exclusions.
build-tsan: SANITIZER := thread
build-asan: SANITIZER := address
build-tsan build-asan: build-%:
	cmake -S . -B build/$* -G Ninja -DKORVANE_BITS=64 -DKORVANE_SANITIZE=$(SANITIZER)
	cmake --build build/$*

sanitize: deps build-tsan build-asan
	@status=0; \
	for tree in tsan asan; do \
	  echo "== ctest build/$$tree"; \
	  tests/sanitize/run-ctest $$tree -j$(NPROC) || status=1; \
	done; \
	exit $$status

# BsfLoadJava finds libjvm.so on the loader's search path.
JVM64_SERVER := /usr/lib/jvm/java-17-openjdk-amd64/lib/server

run: deps build
	LD_LIBRARY_PATH=$(JVM64_SERVER)$${LD_LIBRARY_PATH:+:$$LD_LIBRARY_PATH} \
	  build/64/bin/korvane-rexx examples/hello_java.rex

# Speed and memory against Regina: figures, not a test (see bench/README.md).
bench: deps build
	bench/run --bits 64
	bench/run --bits 32
	bench/bsf-call --bits 64
	bench/bsf-call --bits 32
	bench/java-calls --bits 64
	bench/java-calls --bits 32
	bench/rexx-calls --bits 64
	bench/rexx-calls --bits 32
	build/64/bin/korvane-thread-bench
	build/32/bin/korvane-thread-bench

# The fuzzing harness for FUZZ_SECONDS: mutated golden scripts under the
# runner of the AddressSanitizer tree build/asan (configured when missing,
# only the runner and the harness brought up to date); findings land in
# build/fuzz.
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake -S . -B build/asan -G Ninja -DKORVANE_BITS=64 -DKORVANE_SANITIZE=address
	cmake --build build/asan --target korvane-rexx golden_fuzz
	mkdir -p build/fuzz
	build/asan/bin/golden_fuzz --runner build/asan/bin/korvane-rexx \
	  --corpus rexxhost/tests/golden --seconds $(FUZZ_SECONDS) --out build/fuzz

clean:
	rm -rf build
