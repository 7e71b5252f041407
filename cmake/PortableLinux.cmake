# The Linux library for the engine package (QZ_PORTABLE_LINUX), loadable on glibc 2.31 and later
# (Ubuntu 20.04, Debian 11 and newer): the C++ runtime linked in, so that no libstdc++ newer than the
# distribution's is needed; every symbol of the archives linked in kept inside the library (the
# version script exports only the plug-in's names, and --exclude-libs keeps the archives' own out of
# the dynamic table); the C library's functions bound at versions glibc 2.31 has (GlibcBaseline.c).
# libpthread and libdl are named, as before 2.34 they hold the thread and dynamic-loading functions.
set(QZ_GLIBC_WRAPPED
    pthread_once pthread_key_create __pthread_key_create pthread_key_delete pthread_getspecific
    pthread_setspecific pthread_rwlock_init pthread_rwlock_destroy pthread_rwlock_rdlock
    pthread_rwlock_wrlock pthread_rwlock_unlock dlopen dlsym dlclose dlerror dladdr stat lstat fstat fstatat
    __libc_single_threaded arc4random)
target_sources(QZMacCore PRIVATE ${CMAKE_SOURCE_DIR}/cmake/GlibcBaseline.c)
target_link_options(QZMacCore PRIVATE -static-libstdc++ -Wl,--exclude-libs,ALL)
foreach(symbol IN LISTS QZ_GLIBC_WRAPPED)
    target_link_options(QZMacCore PRIVATE -Wl,--wrap=${symbol})
endforeach()
target_link_libraries(QZMacCore PRIVATE -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -l:libdl.so.2 -Wl,--pop-state)
