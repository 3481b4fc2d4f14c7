/* A host program built with pkg-config against the installed packages:
 * reads COUNT bytes of the 4442 card in the reader on COMn from ADDRESS and
 * prints them as hex.
 *
 *   host PORT ADDRESS COUNT      (PORT 1 to 8; ADDRESS and COUNT in C notation) */
#include <stdio.h>
#include <stdlib.h>

#include <tavrix.h>

int main(int argc, char** argv) {
    unsigned char bytes[256];
    if (argc != 4) {
        fprintf(stderr, "usage: host PORT ADDRESS COUNT\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    const long address = strtol(argv[2], NULL, 0);
    const long count = strtol(argv[3], NULL, 0);
    if (count < 1 || count > (long)sizeof bytes) return 2;

    int32_t rc = init_com(port - 1);
    if (rc != RC_OK) {
        fprintf(stderr, "init_com(%d): %d\n", port - 1, (int)rc);
        close_com();
        return 1;
    }
    rc = srd_4442(TAVRIX_DEVICE_HANDLE, (int32_t)address, (int32_t)count, bytes);
    close_com();
    if (rc != RC_OK) {
        fprintf(stderr, "srd_4442: %d\n", (int)rc);
        return 1;
    }
    for (long i = 0; i < count; ++i) printf(i ? " %02X" : "%02X", bytes[i]);
    printf("\n");
    return 0;
}
