/* The native stand-in for a game's event callback: it looks at the texts and nothing else. */
#include <stddef.h>
#include <string.h>

static volatile size_t s_bytes;

void qz_bench_game_callback(const char* eventName, const char* payload) {
    s_bytes += strlen(eventName) + strlen(payload);
}
