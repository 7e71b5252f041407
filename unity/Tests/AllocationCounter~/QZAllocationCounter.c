/*
 * A counting allocator for the C# tests, loaded with LD_PRELOAD (glibc only).
 *
 * It counts the heap blocks that the plug-in allocates itself (malloc, calloc, strdup called from
 * code inside libQZMacCore) and every free of them, whoever frees. A block freed twice is counted and
 * not passed on, so the test can report it instead of the process aborting. Everything else goes
 * straight to glibc.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <string.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void __libc_free(void* pointer);

#define SLOTS (1u << 16)

/* Open addressing over block addresses; 0 is empty, 1 a deleted slot. */
static uintptr_t s_live[SLOTS];
static uintptr_t s_freed[SLOTS];
static volatile int s_lock;
static uintptr_t s_pluginStart, s_pluginEnd;
static long s_made, s_released, s_doubleFrees, s_overflow;

static void lock(void) {
    while (__atomic_exchange_n(&s_lock, 1, __ATOMIC_ACQUIRE)) {
    }
}
static void unlock(void) { __atomic_store_n(&s_lock, 0, __ATOMIC_RELEASE); }

static size_t slot(uintptr_t p) { return (size_t)((p >> 4) * 2654435761u) & (SLOTS - 1); }

static int insert(uintptr_t* table, uintptr_t p) {
    size_t i = slot(p);
    for (size_t n = 0; n < SLOTS; n++, i = (i + 1) & (SLOTS - 1)) {
        if (table[i] == 0 || table[i] == 1 || table[i] == p) {
            table[i] = p;
            return 1;
        }
    }
    s_overflow++;
    return 0;
}

static int erase(uintptr_t* table, uintptr_t p) {
    size_t i = slot(p);
    for (size_t n = 0; n < SLOTS; n++, i = (i + 1) & (SLOTS - 1)) {
        if (table[i] == 0) return 0;
        if (table[i] == p) {
            table[i] = 1;
            return 1;
        }
    }
    return 0;
}

static int fromPlugin(const void* caller) {
    uintptr_t c = (uintptr_t)caller;
    return s_pluginEnd != 0 && c >= s_pluginStart && c < s_pluginEnd;
}

/* A fresh block: no longer a freed address; tracked when the plug-in asked for it. */
static void* made(void* p, int tracked) {
    if (p == NULL) return p;
    lock();
    erase(s_freed, (uintptr_t)p);
    if (tracked && insert(s_live, (uintptr_t)p)) s_made++;
    unlock();
    return p;
}

void* malloc(size_t size) { return made(__libc_malloc(size), fromPlugin(__builtin_return_address(0))); }

void* calloc(size_t count, size_t size) {
    return made(__libc_calloc(count, size), fromPlugin(__builtin_return_address(0)));
}

char* strdup(const char* text) {
    size_t n = strlen(text) + 1;
    char* copy = made(__libc_malloc(n), fromPlugin(__builtin_return_address(0)));
    if (copy) memcpy(copy, text, n);
    return copy;
}

void* realloc(void* pointer, size_t size) {
    int tracked = 0;
    if (pointer != NULL) {
        lock();
        tracked = erase(s_live, (uintptr_t)pointer);
        if (tracked) s_released++;
        unlock();
    }
    return made(__libc_realloc(pointer, size), tracked || fromPlugin(__builtin_return_address(0)));
}

void free(void* pointer) {
    if (pointer == NULL) return;
    lock();
    if (erase(s_live, (uintptr_t)pointer)) {
        s_released++;
        insert(s_freed, (uintptr_t)pointer);
    } else if (erase(s_freed, (uintptr_t)pointer)) {
        /* Freed before and not handed out since: keep it out of glibc. */
        s_doubleFrees++;
        insert(s_freed, (uintptr_t)pointer);
        unlock();
        return;
    }
    unlock();
    __libc_free(pointer);
}

static int findPlugin(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    if (info->dlpi_name == NULL || strstr(info->dlpi_name, "libQZMacCore") == NULL) return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        if (segment->p_type != PT_LOAD || !(segment->p_flags & PF_X)) continue;
        uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        s_pluginStart = start;
        s_pluginEnd = start + segment->p_memsz;
    }
    return 1;
}

void* dlopen(const char* file, int mode) {
    static void* (*real)(const char*, int);
    if (real == NULL) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    void* handle = real(file, mode);
    if (handle != NULL && s_pluginEnd == 0) dl_iterate_phdr(findPlugin, NULL);
    return handle;
}

/* Read by the tests. */
long qz_alloc_plugin_ready(void) { return s_pluginEnd != 0; }
long qz_alloc_made(void) { return s_made; }
long qz_alloc_released(void) { return s_released; }
long qz_alloc_live(void) { return s_made - s_released; }
long qz_alloc_double_frees(void) { return s_doubleFrees; }
long qz_alloc_overflow(void) { return s_overflow; }
