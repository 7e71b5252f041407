/* A game server's check in C, built against the installed verifier: verifies a request file with a
 * test authority and a fixed clock, prints the outcome and exits with its number. */
#include <qzverify/QZVerify.h>
#include <stdio.h>
#include <stdlib.h>

/* The context is the address of main's now, read again on each call, so that variable must stay
   alive as long as the verifier may ask for the time. */
static uint64_t fixedClock(void* context) {
    return *(const uint64_t*)context;
}

/* Returns the whole file as terminated text that the caller frees, or NULL when the file cannot be
   opened. The buffer grows by 4096 bytes a round, with one more for the terminator, and an empty
   file gives "" because the first round allocates before it reads. */
static char* readText(const char* path) {
    FILE* file = fopen(path, "rb");
    char* text = NULL;
    size_t length = 0;
    if (file == NULL) return NULL;
    for (;;) {
        char* grown = realloc(text, length + 4096 + 1);
        size_t n;
        if (grown == NULL) break;
        text = grown;
        n = fread(text + length, 1, 4096, file);
        length += n;
        text[length] = '\0';
        if (n == 0) break;
    }
    fclose(file);
    return text;
}

int main(int argc, char** argv) {
    QZVerifier* verifier;
    char* request;
    char* detail = NULL;
    uint64_t now;
    QZVerifyResult result;
    if (argc != 5) {
        fprintf(stderr, "usage: check BUNDLE-ID ROOTS.pem NOW-MS REQUEST.json\n");
        return 64;
    }
    request = readText(argv[4]);
    verifier = QZVerifier_Create(argv[1]);
    /* The tests run left to right and stop at the first failure, so the roots and the origin are
       set only on a verifier that exists. */
    if (request == NULL || verifier == NULL || !QZVerifier_TrustRootsFile(verifier, argv[2]) ||
        !QZVerifier_AllowOrigin(verifier, "file://")) {
        fprintf(stderr, "check: %s\n", request == NULL ? "cannot read the request" : QZVerifier_LastError(verifier));
        return 64;
    }
    now = strtoull(argv[3], NULL, 10);
    QZVerifier_SetClock(verifier, fixedClock, &now);
    result = QZVerifier_CheckJSON(verifier, request, &detail);
    printf("%s: %s\n", QZVerify_ResultName(result), detail ? detail : "");
    QZVerify_Free(detail);
    QZVerifier_Destroy(verifier);
    free(request);
    return (int)result;
}
