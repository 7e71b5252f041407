/*
 * QZMacCoreSim: the control interface of the simulated platform.
 *
 * On machines without Apple's platform the plug-in runs against an in-memory Game Center, iCloud
 * key-value store and desktop (the "world"). Hosts and tests drive that world through these
 * functions: load a world, pump the queue of platform completions, make things happen outside the
 * game, and read the world's state back.
 *
 * The platform never runs a completion inside the call that started it: every completion is queued
 * and runs only when the host pumps (QZSim_Pump) or picks one (QZSim_RunPending), on the host's thread.
 */
#ifndef QZMACCORESIM_H
#define QZMACCORESIM_H

#include <stdint.h>

#include "QZMacCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replace the whole world by the one given as JSON text (see docs/world-format.md); null loads the
 * built-in default world. False for a malformed world, which leaves the world unchanged.
 * A loaded world starts with an empty completion queue: the old world's identity-verification
 * requests answer within the call with an error, its other completions are dropped. */
QZ_EXPORT uint8_t QZSim_LoadWorld(const char* json);

/* Why the last QZSim_ call failed; borrowed text, valid until the next QZSim_ call. */
QZ_EXPORT const char* QZSim_LastError(void);

/* The world's current state as JSON; a heap string the caller frees. */
QZ_EXPORT char* QZSim_Snapshot(void);

/* Receive every platform-log line; null restores the default (standard error). */
QZ_EXPORT void QZSim_SetLogSink(void (*sink)(const char* line));

/* Completions queued and not yet run. */
QZ_EXPORT int32_t QZSim_PendingCount(void);

/* Run queued completions in order, including ones queued meanwhile, until none is left;
 * returns how many ran. */
QZ_EXPORT int32_t QZSim_Pump(void);

/* Run only the index-th queued completion (0 is the oldest); false if there is none. */
QZ_EXPORT uint8_t QZSim_RunPending(int32_t index);

/* Make something happen in the outside world: {"action": NAME, ...}; false for an unknown or
 * malformed action (see docs/world-format.md for the actions). */
QZ_EXPORT uint8_t QZSim_Act(const char* json);

/* Return every plug-in module to the state it has when the library has just been loaded
 * (callbacks, separators, caches, registry, record, listeners). The world is left as it is. */
QZ_EXPORT void QZSim_ResetPlugin(void);

/* Where identity verification publishes the certificate a game's server fetches: the platform
 * writes identity.cer (DER X.509) and, for a key it made, authority.pem (the test authority to trust)
 * into the folder, and answers with the file's file:// URL, or with baseURL + "identity.cer" when
 * the host serves the folder at baseURL (for example "http://127.0.0.1:8080/keys/"). A null or empty
 * folder is a temporary one per world, removed with the world; a null or empty baseURL, file URLs.
 * A relative folder is taken against the working directory of this call.
 * False, with the setting unchanged, when the folder does not exist. */
QZ_EXPORT uint8_t QZSim_SetPublicKeyLocation(const char* folder, const char* baseURL);

#ifdef __cplusplus
}
#endif

#endif /* QZMACCORESIM_H */
