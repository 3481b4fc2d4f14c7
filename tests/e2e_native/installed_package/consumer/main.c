/* A host program built against the installed library, in C: it finds the
 * header and the library, links, loads and calls into it, and prints the
 * header's version. */
#include <stdio.h>
#include <string.h>

#include <tavrix.h>

int main(void) {
    char text[7] = "123456";
    int32_t answer = 0;
    if (init_com(8) != RC_LINK) return 1; /* out of range, touches no port */
    if (chk_baud(TAVRIX_DEVICE_HANDLE) != 9600) return 2;
    if (rsct_4442(TAVRIX_DEVICE_HANDLE, &answer) != RC_OK || answer != 1) return 3;
    if (encryp_asc(1, "000000", text) != RC_OK || strcmp(text, "254163") != 0) return 4;
    if (unencryp_asc(1, "000000", text) != RC_OK || strcmp(text, "123456") != 0) return 5;
    if (sele_card(CARD_4442) != RC_LINK) return 6; /* no port is open */
    printf("consumer ok %s\n", TAVRIX_VERSION_TEXT);
    return 0;
}
