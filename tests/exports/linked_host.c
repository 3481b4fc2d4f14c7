/* A host linked at build time against the import library: every call below
 * resolves through its stdcall name (_name@N) to the plain export. Written in
 * C to keep the public header honest for C hosts. */
#include <stdio.h>
#include <string.h>

#include "tavrix.h"

static int failures = 0;
static int passes = 0;

static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (ok) {
        ++passes;
    } else {
        ++failures;
    }
}

int main(void) {
    unsigned char text[20];
    char data[13] = "0123456789ab";
    int32_t answer = 0;

    memset(text, '#', sizeof text);
    check(srd_ver(TAVRIX_DEVICE_HANDLE, 18, text) == RC_OK && memcmp(text, "QX-MEM V1.0       ", 18) == 0 &&
              text[18] == '#',
          "srd_ver copies the version text and nothing after it");
    check(chk_baud(0) == 9600, "chk_baud answers 9600");
    check(rsct_4442(0, &answer) == RC_OK && answer == 1, "rsct_4442 sets its integer");
    check(encryp_asc(2, "A1B2C3", data) == RC_OK && strcmp(data, "0123456789ab") != 0, "encryp_asc changes the text");
    check(unencryp_asc(2, "a1b2c3", data) == RC_OK && strcmp(data, "0123456789AB") == 0,
          "unencryp_asc restores it in upper case");
    check(encryp_asc(1, "XYZ123", data) == RC_VERIFY, "a bad key is refused");
    check(init_com(8) == RC_LINK, "an index out of range opens nothing");
    {
        char cause[96];
        const char* expected = "init_com: port index 8 names no port";
        memset(cause, '#', sizeof cause);
        check(tavrix_last_error(cause, sizeof cause) > (int32_t)strlen(expected) &&
                  strncmp(cause, expected, strlen(expected)) == 0,
              "tavrix_last_error names the call and why it failed");
        check(tavrix_last_error(cause, 5) > 5 && strcmp(cause, "init") == 0, "a short buffer gets a cut text");
        check(strcmp(tavrix_result_text(0x57), "the reader refused the command: result byte 0x57") == 0,
              "tavrix_result_text names the reader's result byte");
        check(chk_baud(0) == 9600 && tavrix_last_error(cause, sizeof cause) == 0 && cause[0] == '\0',
              "a success clears the cause");
    }
    printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
