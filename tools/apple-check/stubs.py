#!/usr/bin/env python3
"""Writes the .tbd stubs the check's link resolves against, in place of the SDK's:

  - one per framework (AppKit, CoreFoundation, Foundation, GameKit, StoreKit), holding exactly what
    tools/apple-declarations declares for it: its classes (@interface, not categories), its C
    functions and its constants; so that a symbol the declarations lack cannot link;
  - libobjc: NSObject, the runtime functions the declarations name, and the runtime's entry points
    that the compiler itself calls for message sends, ARC and weak references;
  - libc++: the C++ library's exports, read from Debian's libc++ and libc++abi (the same sources as
    Apple's libc++ and the same ABI namespace);
  - libSystem: this machine's C library's exports for each architecture (its headers stand in for
    Darwin's, so the objects ask for its names), Grand Central Dispatch as declared, and the blocks
    runtime, unwinder, stack protector and compiler builtins that Darwin's C library provides.

    stubs.py DECLARATIONS OUTPUT LIBCXX_DIR
"""
import os
import re
import subprocess
import sys

FRAMEWORKS = ["AppKit", "CoreFoundation", "Foundation", "GameKit", "StoreKit"]
ARCHS = {"x86_64": "x86_64-linux-gnu", "arm64": "aarch64-linux-gnu"}

# What the compiler emits on its own for what the declarations declare.
COMPILER_EMITTED = {
    # every @"..." literal is a constant NSString, whose isa is CoreFoundation's.
    "CoreFoundation": ["___CFConstantStringClassReference"],
}
# Classes the declarations put in Foundation that a Mac's libobjc defines.
RUNTIME_CLASSES = ["NSObject"]
RUNTIME_ENTRY_POINTS = """
    objc_msgSend objc_msgSendSuper objc_msgSendSuper2 objc_msgSend_stret objc_msgSendSuper2_stret
    objc_msgSend_fpret objc_alloc objc_alloc_init objc_allocWithZone objc_opt_new objc_opt_self
    objc_opt_class objc_opt_isKindOfClass objc_opt_respondsToSelector
    objc_retain objc_release objc_autorelease objc_retainAutorelease objc_retainBlock
    objc_autoreleaseReturnValue objc_retainAutoreleaseReturnValue objc_retainAutoreleasedReturnValue
    objc_unsafeClaimAutoreleasedReturnValue objc_storeStrong objc_autoreleasePoolPush
    objc_autoreleasePoolPop objc_initWeak objc_destroyWeak objc_loadWeak objc_loadWeakRetained
    objc_storeWeak objc_copyWeak objc_moveWeak objc_getProperty objc_setProperty_atomic
    objc_setProperty_nonatomic objc_setProperty_atomic_copy objc_setProperty_nonatomic_copy
    objc_copyStruct objc_enumerationMutation objc_sync_enter objc_sync_exit objc_exception_throw
    objc_exception_rethrow objc_begin_catch objc_end_catch __objc_personality_v0 _objc_empty_cache
    OBJC_EHTYPE_id
""".split()
# Darwin's C library (libSystem) besides the C functions: the blocks runtime, the unwinder, the
# stack protector's guard, thread-local variables, atexit (which this C library keeps out of its shared
# part) and the compiler's 128-bit arithmetic.
SYSTEM_RUNTIME = """
    _NSConcreteStackBlock _NSConcreteGlobalBlock _NSConcreteMallocBlock _Block_copy _Block_release
    _Block_object_assign _Block_object_dispose _Unwind_Resume __stack_chk_guard __stack_chk_fail
    _tlv_bootstrap _tlv_atexit atexit
    __udivti3 __umodti3 __divti3 __modti3 __muloti4
""".split()
# This C library's headers declare the C++ overloads of its string search functions under their bare
# assembly names (no "_" prefix); Darwin's headers declare the same functions plainly.
# The lazy binder has a bare name on Darwin too.
BARE_NAMES = "dyld_stub_binder memchr strchr strrchr strpbrk strstr wcschr wcsrchr wcspbrk wcsstr wmemchr".split()


def read_headers(folder):
    text = ""
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(".h"):
                with open(os.path.join(root, name)) as f:
                    text += f.read() + "\n"
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def exception_classes(folder):
    """Classes whose exception type the framework exports (QZ_EXCEPTION_CLASS): @catch of such a
    class refers to its OBJC_EHTYPE_$_ symbol."""
    text = read_headers(folder)
    return re.findall(r"\bQZ_EXCEPTION_CLASS\s+(?:QZ_MACOS\([^)]*\)\s*)?@interface\s+(\w+)", text)


def declared(folder):
    """Classes, functions and data a folder of declarations declares."""
    text = read_headers(folder)
    classes = []
    for match in re.finditer(r"^@interface\s+(\w+)\s*(<[^>]*>)?\s*(\(?)", text, flags=re.M):
        if not match.group(3):
            classes.append(match.group(1))
    # Drop what is not a declaration of a symbol: preprocessor lines, Objective-C blocks, inline code.
    body = re.sub(r"^\s*#[^\n]*(\\\n[^\n]*)*", "", text, flags=re.M)
    body = re.sub(r"@(interface|protocol)\b.*?@end", "", body, flags=re.S)
    body = re.sub(r"static inline[^{]*\{[^}]*\}", "", body)
    body = re.sub(r"\b(QZ_ENUM\([^)]*\)|enum\b[^{;]*)\s*\{[^}]*\}", "", body)
    body = re.sub(r'extern "C"\s*\{', "", body)
    symbols = []
    for statement in body.split(";"):
        statement = " ".join(statement.replace("}", " ").split())
        if not statement or statement.startswith(("typedef", "enum", "QZ_ENUM", "@")) or "typedef" in statement:
            continue
        statement = re.sub(r"__attribute__\s*\(\(.*?\)\)", "", statement)
        statement = re.sub(r"QZ_MACOS(_DEPRECATED)?\([^)]*(\"[^\"]*\")?[^)]*\)", "", statement)
        if "(" in statement:  # a function: the name before its parameters
            match = re.search(r"(\w+)\s*\(", statement)
            if match and not statement.startswith(("QZ_EXTERN", "QZ_WEAK_IMPORT")):
                symbols.append(match.group(1))
                continue
        if re.match(r"^(extern\b|QZ_EXTERN\b|QZ_WEAK_IMPORT\b)", statement):
            match = re.search(r"(\w+)\s*$", statement)
            if match:
                symbols.append(match.group(1))
    return classes, symbols


def exported(library):
    """The defined dynamic symbols of an ELF shared library, without their versions."""
    out = subprocess.run([NM, "-D", "--defined-only", library], check=True, capture_output=True, text=True)
    names = set()
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 3:
            names.add(fields[2].split("@")[0])
    return names


def quoted(names):
    return "[ " + ", ".join("'" + name.replace("'", "''") + "'" for name in sorted(set(names))) + " ]"


def write_tbd(path, install_name, sections, eh_types=()):
    """sections: (list of archs, symbols, classes); eh_types: classes whose exception types are exported"""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    everything = [arch + "-macos" for arch in ARCHS]
    lines = ["--- !tapi-tbd", "tbd-version:     4", "targets:         [ " + ", ".join(everything) + " ]",
             "install-name:    '" + install_name + "'", "current-version: 1", "exports:"]
    for archs, symbols, classes in sections:
        lines.append("  - targets:         [ " + ", ".join(arch + "-macos" for arch in archs) + " ]")
        if symbols:
            lines.append("    symbols:         " + quoted(symbols))
        if classes:
            lines.append("    objc-classes:    " + quoted(classes))
        if eh_types:
            lines.append("    objc-eh-types:   " + quoted(eh_types))
    lines.append("...")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    declarations, output, libcxx = sys.argv[1:4]
    frameworks = os.path.join(output, "System/Library/Frameworks")
    libraries = os.path.join(output, "usr/lib")
    report = []
    for framework in FRAMEWORKS:
        classes, symbols = declared(os.path.join(declarations, framework))
        classes = [name for name in classes if name not in RUNTIME_CLASSES]
        symbols = ["_" + name for name in symbols] + COMPILER_EMITTED.get(framework, [])
        write_tbd(os.path.join(frameworks, framework + ".framework", framework + ".tbd"),
                  "/System/Library/Frameworks/%s.framework/Versions/A/%s" % (framework, framework),
                  [(list(ARCHS), symbols, classes)], exception_classes(os.path.join(declarations, framework)))
        report.append("%s: %d classes, %d symbols" % (framework, len(classes), len(symbols)))
    _, runtime = declared(os.path.join(declarations, "objc"))
    write_tbd(os.path.join(libraries, "libobjc.tbd"), "/usr/lib/libobjc.A.dylib",
              [(list(ARCHS), ["_" + name for name in runtime + RUNTIME_ENTRY_POINTS], RUNTIME_CLASSES)])
    cxx = exported(os.path.join(libcxx, "libc++.so.1")) | exported(os.path.join(libcxx, "libc++abi.so.1"))
    write_tbd(os.path.join(libraries, "libc++.tbd"), "/usr/lib/libc++.1.dylib",
              [(list(ARCHS), ["_" + name for name in cxx], [])])
    _, dispatch = declared(os.path.join(declarations, "dispatch"))
    sections = [(list(ARCHS), ["_" + name for name in dispatch + SYSTEM_RUNTIME] + BARE_NAMES, [])]
    for arch, triple in ARCHS.items():
        names = set()
        for library in ("libc.so.6", "libm.so.6"):
            names |= exported(os.path.join("/usr", triple, "lib", library))
        sections.append(([arch], ["_" + name for name in names], []))
    write_tbd(os.path.join(libraries, "libSystem.tbd"), "/usr/lib/libSystem.B.dylib", sections)
    report.append("libobjc, libc++ (%d symbols), libSystem" % len(cxx))
    print("stubs: " + "; ".join(report))


NM = os.environ.get("NM", "llvm-nm")
if __name__ == "__main__":
    main()
