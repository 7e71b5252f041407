/* The native stand-in for a game's event callback: it looks at the texts and nothing else. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

static volatile size_t s_bytes;
/* What the entry batches carried, for the benchmark to check that the native load does the work the
 * package's does: entries, and the players' joins among them. */
static volatile uint64_t s_entries;
static volatile uint64_t s_playerJoins;
static volatile uint64_t s_localEntries;

void qz_bench_game_callback(const char* eventName, const char* payload) {
    s_bytes += strlen(eventName) + strlen(payload);
    if (strcmp(eventName, "LoadLocalEntryForPlayerScope") == 0) s_localEntries++;
}

/* The same for an entry batch: the entry joins and the players' joins the plug-in hands over. */
void qz_bench_batch_callback(const char* eventName, uint32_t count, const char* const* entryJoins,
                             const char* const* playerJoins) {
    size_t bytes = strlen(eventName);
    uint64_t players = 0;
    for (uint32_t i = 0; i < count; i++) {
        bytes += strlen(entryJoins[i]);
        if (playerJoins[i] != NULL) {
            bytes += strlen(playerJoins[i]);
            players++;
        }
    }
    s_bytes += bytes;
    s_entries += count;
    s_playerJoins += players;
}

/* The counts since the last call, then zero: entries, players' joins, local entries and text bytes. */
void qz_bench_take_counts(uint64_t* entries, uint64_t* playerJoins, uint64_t* localEntries, uint64_t* bytes) {
    *entries = s_entries;
    *playerJoins = s_playerJoins;
    *localEntries = s_localEntries;
    *bytes = s_bytes;
    s_entries = 0;
    s_playerJoins = 0;
    s_localEntries = 0;
    s_bytes = 0;
}
