// Presenting codes to the card.
#ifndef TAVRIX_CARD_SECURITY_H
#define TAVRIX_CARD_SECURITY_H

#include <stdint.h>

// The largest code the code calls take: raw bytes, and bytes as hex text.
constexpr int32_t RAW_CODE_MAX = 20;
constexpr int32_t HEX_CODE_MAX = 10;

// Sends CMD_CHECK_CODE with the code block, then the code in CMD_DATA.
// The caller keeps length within 0 to RAW_CODE_MAX.
int32_t present_code(uint8_t zone, int32_t length, const uint8_t* code);

// Presents a code given as 2 x length hex characters; RC_VERIFY, with
// nothing sent, for a length outside 0 to HEX_CODE_MAX or bad text.
int32_t present_hex_code(uint8_t zone, int32_t length, const char* text);

// Writes a 3-byte security code given as 6 hex characters; RC_VERIFY, with
// nothing sent, for bad text.
int32_t write_hex_security_code(const char* text);

#endif
