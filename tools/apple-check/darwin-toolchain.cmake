# Lets this Linux machine configure the macOS build (QZ_PLATFORM=apple) and show the commands it would
# run, without Apple's SDK or linker: the compilers are taken as working and nothing is linked at
# configure time. Used by tools/apple-check/cmake.sh only; a Mac configures natively.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_C_COMPILER /usr/bin/clang)
set(CMAKE_CXX_COMPILER /usr/bin/clang++)
set(CMAKE_OBJCXX_COMPILER /usr/bin/clang++)
set(CMAKE_C_COMPILER_WORKS ON)
set(CMAKE_CXX_COMPILER_WORKS ON)
set(CMAKE_OBJCXX_COMPILER_WORKS ON)
set(CMAKE_C_ABI_COMPILED ON)
set(CMAKE_CXX_ABI_COMPILED ON)
set(CMAKE_OBJCXX_ABI_COMPILED ON)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_INSTALL_NAME_TOOL /bin/true)
# An empty folder stands for the SDK.
set(CMAKE_OSX_SYSROOT ${CMAKE_BINARY_DIR}/sdk)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sdk)
# The libraries the build finds (Homebrew's on a Mac) are this machine's packages, some of which keep
# their CMake files under the machine's multiarch folder.
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE QZ_HOST_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_LIBRARY_ARCHITECTURE ${QZ_HOST_MULTIARCH})
