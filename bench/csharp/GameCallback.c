/* The native stand-in for a game's event callback: it looks at the texts and nothing else. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

static volatile size_t s_bytes;

void qz_bench_game_callback(const char* eventName, const char* payload) {
    s_bytes += strlen(eventName) + strlen(payload);
}

/* The same for an entry batch: the entry joins and the players' joins the plug-in hands over. */
void qz_bench_batch_callback(const char* eventName, uint32_t count, const char* const* entryJoins,
                             const char* const* playerJoins) {
    size_t bytes = strlen(eventName);
    for (uint32_t i = 0; i < count; i++) {
        bytes += strlen(entryJoins[i]);
        if (playerJoins[i] != NULL) bytes += strlen(playerJoins[i]);
    }
    s_bytes += bytes;
}
