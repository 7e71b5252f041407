# Sourced by the apple-check scripts: the stand-in for a Mac's toolchain and SDK. Apple's SDK is not on
# this machine; what stands in for it:
#   - the C++ library: Debian's libc++ 16 headers, with the Apple availability annotations its own
#     configuration switches off switched back on, so that a facility the deployment target's libc++
#     lacks (floating-point to_chars, std::filesystem before 10.15, ...) is an error as on a Mac;
#   - the C library: this machine's glibc headers for each slice's architecture (Debian's cross
#     packages), with the few Darwin-only declarations libc++ needs (darwin-libc/);
#   - the frameworks: tools/apple-declarations, our own declarations of the Apple API we use;
#   - the linker: ld64.lld, against .tbd stubs written from those declarations (stubs.py).
# Every file is compiled with the flags the macOS build gives it (CMakeLists.txt: {fmt} header-only, as
# its fmt::fmt-header-only target), warnings as errors.

darwin_llvm=${DARWIN_LLVM:-/usr/lib/llvm-16}
darwin_cxx=$darwin_llvm/bin/clang++
darwin_ld=$darwin_llvm/bin/ld64.lld
darwin_lipo=$darwin_llvm/bin/llvm-lipo
darwin_nm=$darwin_llvm/bin/llvm-nm
darwin_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The slices of the bundle: architecture and the oldest macOS it runs on (CMakeLists.txt's deployment
# target for x86_64; Apple silicon starts at 11.0).
darwin_slices=(x86_64 arm64)
darwin_target() {
    case $1 in
        x86_64) echo x86_64-apple-macos10.14 ;;
        arm64) echo arm64-apple-macos11 ;;
        arm64-15) echo arm64-apple-macos15 ;;  # not a slice: faults.sh's view of a current system
        *) echo "unknown slice $1" >&2; return 1 ;;
    esac
}
darwin_triple() {  # Debian's name of the slice's architecture
    case $1 in x86_64) echo x86_64-linux-gnu ;; arm64 | arm64-15) echo aarch64-linux-gnu ;; esac
}

# darwin_setup WORK: the include folders the flags name, under WORK/sdk.
darwin_setup() {
    local sdk=$1/sdk
    for tool in "$darwin_cxx" "$darwin_ld" "$darwin_lipo" "$darwin_nm"; do
        [ -x "$tool" ] || { echo "apple-check: $tool not found (tools/install-deps.sh installs it)" >&2; return 1; }
    done
    mkdir -p "$sdk/libcxx" "$sdk/third-party"
    local site=$darwin_llvm/include/c++/v1/__config_site
    grep -q '^#define _LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS' "$site" || {
        echo "apple-check: $site no longer switches the availability annotations off; check darwin.sh" >&2
        return 1
    }
    sed '/^#define _LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS/d' "$site" > "$sdk/libcxx/__config_site"
    # Header-only libraries the sources use, and nothing else of this machine's /usr/include.
    for library in nlohmann fmt fast_float; do
        [ -d "/usr/include/$library" ] || { echo "apple-check: /usr/include/$library not found" >&2; return 1; }
        ln -sfn "/usr/include/$library" "$sdk/third-party/$library"
    done
    for slice in "${darwin_slices[@]}"; do
        local libc=/usr/$(darwin_triple "$slice")/include
        [ -f "$libc/stdio.h" ] || { echo "apple-check: no C library headers at $libc" >&2; return 1; }
    done
}

# darwin_flags WORK SLICE SOURCE_ROOT LANGUAGE(c++|objective-c++): prints one flag a line.
darwin_flags() {
    local sdk=$1/sdk slice=$2 src=$3 language=$4
    local resource
    resource=$("$darwin_cxx" -print-resource-dir)
    printf '%s\n' -target "$(darwin_target "$slice")" -x "$language" -std=c++20 \
        -Wall -Wextra -Werror -O2 -fvisibility=hidden -fvisibility-inlines-hidden \
        -U__nonnull -U__nullable -D_GNU_SOURCE \
        -nostdinc -nostdinc++ \
        -isystem "$sdk/libcxx" -isystem "$darwin_llvm/include/c++/v1" -isystem "$resource/include" \
        -isystem "$darwin_here/darwin-libc" -isystem "/usr/$(darwin_triple "$slice")/include" \
        -isystem "$sdk/third-party" -include "$darwin_here/darwin-libc/Availability.h" \
        -I "$src" -I "$src/include" -DQZ_BUILDING_PLUGIN=1 -DFMT_HEADER_ONLY=1
    if [ "$language" = objective-c++ ]; then
        printf '%s\n' -fobjc-arc -fobjc-arc-exceptions -fblocks -Wunguarded-availability -Wunguarded-availability-new \
            -Wnullable-to-nonnull-conversion -Wnullability-completeness -Wimplicit-retain-self \
            -Wundeclared-selector -Wstrict-selector-match -isystem "$src/tools/apple-declarations"
    fi
}
