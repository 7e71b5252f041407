// Written for this project's compile check (make apple-check). Stands in for the part of the compiler's
// own runtime library that Apple's clang links into every Mac binary: the version test @available
// compiles to. The check's bundle is linked to be inspected, never run.
int __isPlatformVersionAtLeast(unsigned platform, unsigned major, unsigned minor, unsigned subminor) {
    (void)platform, (void)major, (void)minor, (void)subminor;
    return 0;
}
int __isOSVersionAtLeast(int major, int minor, int subminor) {
    (void)major, (void)minor, (void)subminor;
    return 0;
}
