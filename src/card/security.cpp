// Security codes, erase keys, erasing, protection bits and security memory.
#include "card/security.h"

#include "encoding/hex_text.h"
#include "link/arguments.h"
#include "link/call_lock.h"
#include "link/frame_log.h"
#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

constexpr int32_t BLOCK_COUNT_MAX = 255;  // one byte in the request block
// Must hold the longest hex code before conversion: 255 bytes arrive as 510 characters.
constexpr uint32_t WORK_SIZE = 1024;
// In these fixed blocks the last byte is the count, and it must match the length passed to the
// exchange that uses the block.
constexpr uint8_t SECURITY_BLOCK[4] = {0, 0, 0, 4};
constexpr uint8_t WRITE_CODE_BLOCK[4] = {0, 0, 0, 3};
constexpr uint8_t ALL_PROTECTION_BLOCK[4] = {0, 0, 0, 32};

bool within(int32_t value, int32_t max) { return value >= 0 && value <= max; }

// Callers check the range first: a negative byte count would turn into a huge unsigned one here
// and the scan would run far past the text.
bool hex_ok(const void* text, int32_t byte_count) {
    return first_bad_hex_pair(static_cast<uint32_t>(byte_count), static_cast<const uint8_t*>(text)) == 0;
}

// Copies the code (raw, or hex converted in place) into the work buffer and
// runs the header-and-data exchange. The caller has checked the arguments.
int32_t send_code(uint8_t command, const uint8_t block[4], const void* code, int32_t length, bool hex) {
    uint8_t work[WORK_SIZE];
    const uint32_t count = static_cast<uint32_t>(length);
    // Hex text takes two characters per byte, so a 3-byte code copies 6 characters, which then
    // shrink to 3 bytes at the front of the buffer. The caller's text stays as it was.
    copy_bytes(work, code, hex ? 2 * count : count);
    if (hex) hex_to_bytes(count, work);
    log_code_argument(work, count);
    return two_phase_command(command, block, work, count);
}

// Raw keys may have up to 20 bytes and hex keys up to 10. The whole 32-bit length is tested, so
// 256 is refused here rather than cut to 0 by the cast into the block.
int32_t erase_key(int32_t zone, int32_t length, const void* key, bool hex) {
    if (!within(length, hex ? HEX_CODE_MAX : RAW_CODE_MAX)) return RC_VERIFY;
    if (hex && !hex_ok(key, length)) return RC_VERIFY;
    uint8_t block[4];
    make_code_block(block, static_cast<uint8_t>(zone), static_cast<uint8_t>(length));
    return send_code(CMD_CHECK_ERASE_KEY, block, key, length, hex);
}

// Unlike the calls that present a code, this one accepts up to 255 bytes, the most the count byte
// can carry; it also sends an address along with the zone.
int32_t change_code(int32_t zone, int32_t address, int32_t length, const void* code, bool hex) {
    if (!within(length, BLOCK_COUNT_MAX)) return RC_VERIFY;
    if (hex && !hex_ok(code, length)) return RC_VERIFY;
    uint8_t block[4];
    make_address_block(block, address, static_cast<uint8_t>(zone), static_cast<uint8_t>(length));
    return send_code(CMD_CHANGE_CODE, block, code, length, hex);
}

// The reply lands in a local buffer first, so a failed exchange leaves the caller's memory
// untouched. read_security_text keeps the same promise, and read_security_code relies on it for
// its preset.
int32_t read_security_memory(uint8_t memory[4]) {
    uint8_t work[4];
    const int32_t rc = data_exchange(CMD_READ_SECURITY, SECURITY_BLOCK, work, 4);
    if (rc == RC_OK) copy_bytes(memory, work, 4);
    return rc;
}

// rd_sm into any 8-character destination.
int32_t read_security_text(uint8_t* destination) {
    uint8_t text[8];
    const int32_t rc = read_security_memory(text);
    if (rc != RC_OK) return rc;
    // Four bytes become eight characters in place, which is why the buffer is twice the size of
    // the reply. No terminating zero follows them.
    bytes_to_hex(4, text);
    copy_bytes(destination, text, 8);
    return RC_OK;
}

}  // namespace

// Takes the code as raw bytes and checks nothing: the length is cut to one byte for the block but
// used whole for the data, so both agree only within the range the callers enforce.
int32_t present_code(uint8_t zone, int32_t length, const uint8_t* code) {
    uint8_t block[4];
    make_code_block(block, zone, static_cast<uint8_t>(length));
    return two_phase_command(CMD_CHECK_CODE, block, code, static_cast<uint32_t>(length));
}

int32_t present_hex_code(uint8_t zone, int32_t length, const char* text) {
    // The order matters: the text is scanned only once the length is known to be in range, which
    // also keeps the copy below within the 20 characters of the work buffer.
    if (!within(length, HEX_CODE_MAX) || !hex_ok(text, length)) return RC_VERIFY;
    uint8_t work[2 * HEX_CODE_MAX];
    copy_bytes(work, text, 2 * static_cast<uint32_t>(length));
    hex_to_bytes(static_cast<uint32_t>(length), work);
    log_code_argument(work, static_cast<uint32_t>(length));
    return present_code(zone, length, work);
}

int32_t write_hex_security_code(const char* text) {
    if (!hex_ok(text, 3)) return RC_VERIFY;
    return send_code(CMD_WRITE_CODE, WRITE_CODE_BLOCK, text, 3, true);
}

namespace {

int32_t present_raw_code(int32_t zone, int32_t length8, const unsigned char* code) {
    // Only the low byte of the host's argument counts as the length, and the range check applies
    // to that reduced value, so stray upper bits do not cause a refusal.
    const int32_t length = slot_low8(length8);
    if (!within(length, RAW_CODE_MAX)) return RC_VERIFY;
    uint8_t work[RAW_CODE_MAX];
    copy_bytes(work, code, static_cast<uint32_t>(length));
    log_code_argument(work, static_cast<uint32_t>(length));
    return present_code(static_cast<uint8_t>(zone), length, work);
}

// The value travels in the block's last byte, where the reading and writing commands carry their
// count. No data phase follows; the acknowledgement is the whole answer.
int32_t erase_at(int32_t zone, int32_t address, int32_t value8) {
    uint8_t block[4];
    make_address_block(block, address, static_cast<uint8_t>(zone), static_cast<uint8_t>(value8));
    return command_with_ack(CMD_ERASE, block, 4);
}

int32_t read_protection_bits(int32_t zone, int32_t address, int32_t count, char* destination) {
    if (!within(count, BLOCK_COUNT_MAX)) return RC_VERIFY;
    uint8_t block[4];
    make_address_block(block, address, static_cast<uint8_t>(zone), static_cast<uint8_t>(count));
    uint8_t work[WORK_SIZE];
    const int32_t rc = data_exchange(CMD_READ_PROTECT, block, work, static_cast<uint32_t>(count));
    if (rc != RC_OK) return rc;
    // One reply byte stands for one bit, and whatever is not zero counts as set: 00 01 80 becomes
    // "011". The destination receives exactly count characters, without a terminating zero.
    for (int32_t i = 0; i < count; ++i) work[i] = work[i] == 0 ? '0' : '1';
    copy_bytes(reinterpret_cast<uint8_t*>(destination), work, static_cast<uint32_t>(count));
    return RC_OK;
}

int32_t read_protection_text(char* destination) {
    uint8_t bits[32];
    const int32_t rc = data_exchange(CMD_READ_PROTECT, ALL_PROTECTION_BLOCK, bits, 32);
    if (rc != RC_OK) return rc;
    // The reader promises only zero or not zero per bit; the first bit read
    // is the lowest bit of the first byte.
    uint8_t packed[8] = {0, 0, 0, 0};
    // Packs 32 reply bytes into 4, eight per packed byte. If only bits[0] and bits[9] are set,
    // packed[0] becomes 0x01 and packed[1] 0x02, and the text reads "01020000". The buffer has 8
    // bytes so that the hex text fits in place.
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 8; ++j) {
            if (bits[8 * k + j] != 0) packed[k] = static_cast<uint8_t>(packed[k] | (1u << j));
        }
    }
    bytes_to_hex(4, packed);
    copy_bytes(reinterpret_cast<uint8_t*>(destination), packed, 8);
    return RC_OK;
}

int32_t read_security_code(unsigned char* destination) {
    uint8_t text[8];
    // The preset goes in before the read, which overwrites it only on success.
    copy_bytes(text, RSC_4442_PRESET_TEXT, 8);
    const int32_t rc = read_security_text(text);
    // The code follows the counter byte; a failed read leaves the preset,
    // and the failure is reported so that nobody presents a guessed code.
    hex_to_bytes(3, text + 2);
    // Skipping two characters skips the first byte: "07112233" gives 11 22 33. The destination is
    // written even after a failure, so the host must look at the result before using it.
    copy_bytes(destination, text + 2, 3);
    return rc;
}

}  // namespace

extern "C" {

int32_t TAVRIX_CALL chk_sc_str(int32_t zone, int32_t length8, const unsigned char* code) {
    RETURN_LOCKED(present_raw_code(zone, length8, code), "zone %d, len %d, code %k", zone, slot_low8(length8));
}

int32_t TAVRIX_CALL chk_sc(int32_t zone, int32_t length, const char* text) {
    RETURN_LOCKED(present_hex_code(static_cast<uint8_t>(zone), length, text), "zone %d, len %d, code %k", zone, length);
}

int32_t TAVRIX_CALL chk_erk_str(int32_t zone, int32_t length, const unsigned char* key) {
    RETURN_LOCKED(erase_key(zone, length, key, false), "zone %d, len %d, key %k", zone, length);
}

int32_t TAVRIX_CALL chk_erk(int32_t zone, int32_t length, const char* text) {
    RETURN_LOCKED(erase_key(zone, length, text, true), "zone %d, len %d, key %k", zone, length);
}

int32_t TAVRIX_CALL cpwr_str(int32_t zone, int32_t address, int32_t length, const unsigned char* code) {
    RETURN_LOCKED(change_code(zone, address, length, code, false), "zone %d, addr %a, len %d, code %k", zone, address,
                  length);
}

int32_t TAVRIX_CALL cpwr_asc(int32_t zone, int32_t address, int32_t length, const char* text) {
    RETURN_LOCKED(change_code(zone, address, length, text, true), "zone %d, addr %a, len %d, code %k", zone, address,
                  length);
}

// There is no length argument: the host's buffer must hold 3 bytes, matching the count in the
// fixed block.
int32_t TAVRIX_CALL wr_sc_str(const unsigned char* code) {
    RETURN_LOCKED(send_code(CMD_WRITE_CODE, WRITE_CODE_BLOCK, code, 3, false), "code %k");
}

int32_t TAVRIX_CALL wr_sc(const char* text) { RETURN_LOCKED(write_hex_security_code(text), "code %k"); }

int32_t TAVRIX_CALL era_at(int32_t zone, int32_t address, int32_t value8) {
    // The log masks the value the way erase_at cuts it, so 0x141 is shown as 65, the byte that is
    // sent.
    RETURN_LOCKED(erase_at(zone, address, value8), "zone %d, addr %a, value %d", zone, address, value8 & 0xFF);
}

int32_t TAVRIX_CALL rd_pmbit(int32_t zone, int32_t address, int32_t count, char* destination) {
    RETURN_LOCKED(read_protection_bits(zone, address, count, destination), "zone %d, addr %a, len %d", zone, address,
                  count);
}

// The first three arguments are ignored; the request is always for the same 32 bits, returned as 8
// hex characters.
int32_t TAVRIX_CALL rd_pm(int32_t, int32_t, int32_t, char* destination) {
    RETURN_LOCKED(read_protection_text(destination), "");
}

int32_t TAVRIX_CALL rd_sm(char* destination) {
    RETURN_LOCKED(read_security_text(reinterpret_cast<uint8_t*>(destination)), "");
}

int32_t TAVRIX_CALL rd_sm_str(unsigned char* destination) { RETURN_LOCKED(read_security_memory(destination), ""); }

int32_t TAVRIX_CALL rsc_4442(int32_t, int32_t, unsigned char* destination) {
    RETURN_LOCKED(read_security_code(destination), "");
}

// Answers without any exchange with the reader, which is why it uses the logging macro and not the
// locking one.
int32_t TAVRIX_CALL rsct_4442(int32_t, int32_t* answer) {
    *answer = 1;
    RETURN_LOGGED(RC_OK, "");
}

}  // extern "C"
