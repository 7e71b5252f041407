/* Linked into the Linux library the engine package ships (cmake/PortableLinux.cmake). The C library
 * of the build machine gives some functions newer symbol versions than older distributions have:
 * glibc 2.32 to 2.36 moved the thread and dynamic-loading functions into libc under GLIBC_2.34, made
 * stat a symbol of its own (2.33), added __libc_single_threaded (2.32) and arc4random (2.36). The
 * link sends every reference to them, ours and the static archives' alike (--wrap), here, where each
 * calls the same function at the version glibc 2.31 exports, or does without it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#define QZ_HIDDEN __attribute__((visibility("hidden")))
/* The symbol at its old version, under a name of our own. */
#define QZ_OLD(name, version) __asm__(".symver qz_old_" #name "," #name "@" version)

/* Thread-specific data, once-only initialisation and read-write locks: libpthread.so.0 before 2.34. */
QZ_OLD(pthread_once, "GLIBC_2.2.5");
QZ_OLD(pthread_key_create, "GLIBC_2.2.5");
QZ_OLD(__pthread_key_create, "GLIBC_2.2.5");
QZ_OLD(pthread_key_delete, "GLIBC_2.2.5");
QZ_OLD(pthread_getspecific, "GLIBC_2.2.5");
QZ_OLD(pthread_setspecific, "GLIBC_2.2.5");
QZ_OLD(pthread_rwlock_init, "GLIBC_2.2.5");
QZ_OLD(pthread_rwlock_destroy, "GLIBC_2.2.5");
QZ_OLD(pthread_rwlock_rdlock, "GLIBC_2.2.5");
QZ_OLD(pthread_rwlock_wrlock, "GLIBC_2.2.5");
QZ_OLD(pthread_rwlock_unlock, "GLIBC_2.2.5");
int qz_old_pthread_once(pthread_once_t*, void (*)(void));
int qz_old_pthread_key_create(pthread_key_t*, void (*)(void*));
int qz_old___pthread_key_create(pthread_key_t*, void (*)(void*));
int qz_old_pthread_key_delete(pthread_key_t);
void* qz_old_pthread_getspecific(pthread_key_t);
int qz_old_pthread_setspecific(pthread_key_t, const void*);
int qz_old_pthread_rwlock_init(pthread_rwlock_t*, const pthread_rwlockattr_t*);
int qz_old_pthread_rwlock_destroy(pthread_rwlock_t*);
int qz_old_pthread_rwlock_rdlock(pthread_rwlock_t*);
int qz_old_pthread_rwlock_wrlock(pthread_rwlock_t*);
int qz_old_pthread_rwlock_unlock(pthread_rwlock_t*);

QZ_HIDDEN int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) { return qz_old_pthread_once(once, init); }
QZ_HIDDEN int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return qz_old_pthread_key_create(key, destructor);
}
/* The C++ runtime tests this one's address to tell whether threads are in use: they always are. */
QZ_HIDDEN int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return qz_old___pthread_key_create(key, destructor);
}
QZ_HIDDEN int __wrap_pthread_key_delete(pthread_key_t key) { return qz_old_pthread_key_delete(key); }
QZ_HIDDEN void* __wrap_pthread_getspecific(pthread_key_t key) { return qz_old_pthread_getspecific(key); }
QZ_HIDDEN int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
    return qz_old_pthread_setspecific(key, value);
}
QZ_HIDDEN int __wrap_pthread_rwlock_init(pthread_rwlock_t* lock, const pthread_rwlockattr_t* attributes) {
    return qz_old_pthread_rwlock_init(lock, attributes);
}
QZ_HIDDEN int __wrap_pthread_rwlock_destroy(pthread_rwlock_t* lock) { return qz_old_pthread_rwlock_destroy(lock); }
QZ_HIDDEN int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) { return qz_old_pthread_rwlock_rdlock(lock); }
QZ_HIDDEN int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) { return qz_old_pthread_rwlock_wrlock(lock); }
QZ_HIDDEN int __wrap_pthread_rwlock_unlock(pthread_rwlock_t* lock) { return qz_old_pthread_rwlock_unlock(lock); }

/* Dynamic loading (libcrypto's, for engines and providers): libdl.so.2 before 2.34. */
QZ_OLD(dlopen, "GLIBC_2.2.5");
QZ_OLD(dlsym, "GLIBC_2.2.5");
QZ_OLD(dlclose, "GLIBC_2.2.5");
QZ_OLD(dlerror, "GLIBC_2.2.5");
QZ_OLD(dladdr, "GLIBC_2.2.5");
void* qz_old_dlopen(const char*, int);
void* qz_old_dlsym(void*, const char*);
int qz_old_dlclose(void*);
char* qz_old_dlerror(void);
int qz_old_dladdr(const void*, Dl_info*);

QZ_HIDDEN void* __wrap_dlopen(const char* file, int mode) { return qz_old_dlopen(file, mode); }
QZ_HIDDEN void* __wrap_dlsym(void* handle, const char* name) { return qz_old_dlsym(handle, name); }
QZ_HIDDEN int __wrap_dlclose(void* handle) { return qz_old_dlclose(handle); }
QZ_HIDDEN char* __wrap_dlerror(void) { return qz_old_dlerror(); }
QZ_HIDDEN int __wrap_dladdr(const void* address, Dl_info* info) { return qz_old_dladdr(address, info); }

/* Before 2.33 stat, lstat, fstat and fstatat were inline calls of these, with the structure's version
 * (1 on x86_64). */
QZ_OLD(__xstat, "GLIBC_2.2.5");
QZ_OLD(__lxstat, "GLIBC_2.2.5");
QZ_OLD(__fxstat, "GLIBC_2.2.5");
QZ_OLD(__fxstatat, "GLIBC_2.4");
int qz_old___xstat(int, const char*, struct stat*);
int qz_old___lxstat(int, const char*, struct stat*);
int qz_old___fxstat(int, int, struct stat*);
int qz_old___fxstatat(int, int, const char*, struct stat*, int);
enum { kStatVersion = 1 };

QZ_HIDDEN int __wrap_stat(const char* path, struct stat* buffer) { return qz_old___xstat(kStatVersion, path, buffer); }
QZ_HIDDEN int __wrap_lstat(const char* path, struct stat* buffer) { return qz_old___lxstat(kStatVersion, path, buffer); }
QZ_HIDDEN int __wrap_fstat(int file, struct stat* buffer) { return qz_old___fxstat(kStatVersion, file, buffer); }
QZ_HIDDEN int __wrap_fstatat(int folder, const char* path, struct stat* buffer, int flags) {
    return qz_old___fxstatat(kStatVersion, folder, path, buffer, flags);
}

/* The C++ runtime skips atomic reference counts while this says the process has one thread; never
 * saying so costs a little speed and is always right. */
QZ_HIDDEN char __wrap___libc_single_threaded = 0;

/* std::random_device: the kernel's generator (getrandom is 2.25), /dev/urandom should it be missing. */
QZ_HIDDEN uint32_t __wrap_arc4random(void) {
    uint32_t value = 0;
    for (;;) {
        ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == (ssize_t)sizeof value) return value;
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    int file = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        size_t done = 0;
        while (done < sizeof value) {
            ssize_t got = read(file, (char*)&value + done, sizeof value - done);
            if (got > 0) {
                done += (size_t)got;
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close(file);
    }
    return value;
}
