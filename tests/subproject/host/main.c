/* A host program built with the library from its source tree, in C: the
 * header comes with tavrix::tavrix, the library links, loads and answers. */
#include <stdio.h>
#include <string.h>

#include <tavrix.h>

/* tavrix.h is all a host gets: the tree's protocol table, frame text
 * header and card catalogue stay inside it. */
#if __has_include(<tavrix_protocol.h>) || __has_include(<tavrix_frame_text.h>) || \
    __has_include(<tavrix_card_catalogue.h>)
#error "the tree's private headers reach its host"
#endif

int main(void) {
    char text[7] = "123456";
    if (init_com(8) != RC_LINK) return 1; /* out of range, touches no port */
    if (chk_baud(TAVRIX_DEVICE_HANDLE) != 9600) return 2;
    if (encryp_asc(1, "000000", text) != RC_OK || strcmp(text, "254163") != 0) return 3;
    if (unencryp_asc(1, "000000", text) != RC_OK || strcmp(text, "123456") != 0) return 4;
    printf("host ok\n");
    return 0;
}
