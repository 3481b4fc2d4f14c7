// encryp_asc and unencryp_asc: the triplet cipher on hex text.
#include "encoding/hex_text.h"
#include "encoding/triplet_cipher.h"
#include "link/arguments.h"
#include "link/call_lock.h"
#include "tavrix.h"

namespace {

// Each group is converted, ciphered and written back before the next is
// read, so the text never holds a half-written group.
int32_t cipher_text(int32_t count, const char* key_text, char* data_text, bool encipher) {
    uint8_t key[6];
    copy_bytes(key, key_text, 6);
    if (hex_to_bytes(3, key) != 0) return RC_VERIFY;
    for (int32_t i = 0; i < count; ++i) {
        char* group_text = data_text + 6 * static_cast<int64_t>(i);
        uint8_t group[6];
        copy_bytes(group, group_text, 6);
        if (hex_to_bytes(3, group) != 0) return RC_VERIFY;
        if (encipher) {
            scramble_triplets(1, key, group);
        } else {
            unscramble_triplets(1, key, group);
        }
        bytes_to_hex(3, group);
        copy_bytes(reinterpret_cast<uint8_t*>(group_text), group, 6);
    }
    return RC_OK;
}

}  // namespace

extern "C" {

// The key stays out of the log; the groups are the host's data.
int32_t TAVRIX_CALL encryp_asc(int32_t count, const char* key_text, char* data_text) {
    RETURN_LOGGED(cipher_text(count, key_text, data_text, true), "groups %d", count);
}

int32_t TAVRIX_CALL unencryp_asc(int32_t count, const char* key_text, char* data_text) {
    RETURN_LOGGED(cipher_text(count, key_text, data_text, false), "groups %d", count);
}

}  // extern "C"
