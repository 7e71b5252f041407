# Entry points for developers and CI. Each target installs what it needs first.
# At most 8 parallel jobs: the build machines are shared.
JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ "$$n" -gt 8 ] && n=8; echo $$n)
CMAKE_COMMON = -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps test test-plain test-asan apple-check test-windows package test-package build bench demo fuzz clean
FUZZ_SECONDS ?= 60

deps:
	@./tools/install-deps.sh

build: deps
	cmake -S . -B build/plain $(CMAKE_COMMON) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
	cmake --build build/plain -j $(JOBS)

# The whole suite twice: built with g++ plainly, then with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the macOS bundles' compile and link check, then the Windows DLL under Wine, then the package.
# All run always; any failing fails the target.
test: deps
	@failed=""; \
	$(MAKE) --no-print-directory test-plain || failed="$$failed plain"; \
	$(MAKE) --no-print-directory test-asan || failed="$$failed sanitizers"; \
	$(MAKE) --no-print-directory apple-check || failed="$$failed apple-check"; \
	$(MAKE) --no-print-directory test-windows || failed="$$failed windows"; \
	$(MAKE) --no-print-directory test-package || failed="$$failed package"; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed"; exit 1; fi; \
	echo "make test: both runs, the macOS bundles' check, the Windows run and the package passed"

test-plain: build
	ctest --test-dir build/plain --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B build/asan $(CMAKE_COMMON) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQZ_SANITIZE=ON -DQZ_FUZZ=ON >/dev/null
	cmake --build build/asan -j $(JOBS)
	ctest --test-dir build/asan --output-on-failure -j $(JOBS)

# Both macOS bundles (Apple's frameworks; the simulated platform for the editor), every source compiled
# for x86_64 (macOS 10.14) and arm64 (macOS 11) against libc++ with Apple's availability annotations and
# our declarations of Apple's API (Apple's SDK is not on this machine), linked with ld64.lld against
# stubs of those declarations and their exports checked; then shown to fail on the faults it exists to
# catch; and the macOS build as CMake configures it.
apple-check: deps
	JOBS=$(JOBS) bash tools/apple-check/compile.sh . build/apple-check/darwin
	bash tools/apple-check/cmake.sh . build/apple-check/cmake
	JOBS=$(JOBS) bash tools/apple-check/faults.sh . build/apple-check/darwin build/apple-check/faults

# The simulated plug-in as a Windows DLL (build/windows/QZMacCore.dll, Release: the file the editor
# loads), cross-compiled with MinGW-w64; its exports checked, then the unit suite, the end-to-end
# tests and the demo host's timelines run under Wine, in a Wine prefix inside the build folder.
test-windows:
	@./tools/install-deps.sh --windows
	cmake -S . -B build/windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
	cmake --build build/windows -j $(JOBS)
	ctest --test-dir build/windows --output-on-failure -j $(JOBS)

# The installable package (dist/<name>-<version>.tgz, for "Add package from tarball"): unity/ with a
# .meta for everything and the libraries built here, the Linux .so and the Windows DLL, for the editor.
# Only those two libraries are built, not the suite: the Linux one in build/package for older
# distributions (glibc 2.31 on, its C++ runtime and crypto library inside: QZ_PORTABLE_LINUX); both
# are stripped in the tarball. The macOS workflow adds the macOS bundles (tools/package/add-bundles.sh).
package: deps
	@./tools/install-deps.sh --windows
	cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_PORTABLE_LINUX=ON \
	      -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
	cmake --build build/package -j $(JOBS) --target QZMacCore
	cmake -S . -B build/windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
	cmake --build build/windows -j $(JOBS) --target QZMacCore
	bash tools/package/build.sh . dist build/package/libQZMacCore.so build/windows/QZMacCore.dll

# The tarball checked as the package manager reads it, the check shown to fail on each fault, the
# engine-only code compiled against the engine's declarations, and the tests run from the package.
test-package: package
	bash tools/package/test.sh dist/$$(bash -c '. tools/package/common.sh && package_tarball_name unity') build/package-test

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
	cmake --build build/bench -j $(JOBS) --target qz_bench QZMacCore
	bash bench/run.sh build/bench

# Each fuzz target for FUZZ_SECONDS from its seed corpus, under AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz: deps
	cmake -S . -B build/fuzz $(CMAKE_COMMON) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQZ_SANITIZE=ON -DQZ_FUZZ=ON -DQZ_TESTS=OFF >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target fuzz_calls fuzz_iso8601 fuzz_leaderboard_join fuzz_world
	@for target in fuzz_calls fuzz_iso8601 fuzz_leaderboard_join fuzz_world; do \
	    echo "== $$target ($(FUZZ_SECONDS) s)"; \
	    bash fuzz/run-fuzzer.sh build/fuzz/fuzz/$$target fuzz/corpus/$$target $(FUZZ_SECONDS) || exit 1; \
	done

# Only the library and the host: the demo needs nothing of the test suite.
demo: deps
	cmake -S . -B build/plain $(CMAKE_COMMON) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
	cmake --build build/plain -j $(JOBS) --target QZMacCore qzhost
	./build/plain/qzhost demo

clean:
	rm -rf build
