// The reader protocol and the library's build settings: one definition,
// shared by the library, the reader simulator and the tests.
#ifndef TAVRIX_PROTOCOL_H
#define TAVRIX_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "tavrix.h"

namespace tavrix {

// Framing. A frame is lead, command (or status), data, check byte; all its
// bytes add up to 0xFF modulo 256.
constexpr uint8_t FRAME_LEAD = 0x80;
constexpr uint8_t FRAME_SUM = 0xFF;
constexpr uint32_t FRAME_BUFFER_SIZE = 1024;
constexpr uint32_t FRAME_MAX_DATA = FRAME_BUFFER_SIZE - 3;

// Reply status byte.
constexpr uint8_t REPLY_DATA = 0;
constexpr uint8_t REPLY_RESULT = 1;

// Reply deadlines, each for one byte, from the start of its wait.
constexpr uint32_t FIRST_BYTE_DEADLINE_MS = 1000;
constexpr uint32_t NEXT_BYTE_DEADLINE_MS = 100;

constexpr uint32_t LINE_BAUD = 9600;

// The ports a host can open: index 0 to PORT_COUNT - 1, COM1 to COM8.
constexpr uint32_t PORT_COUNT = 8;
// Their names where the system names them so (Windows).
constexpr const char* COM_PORT_NAMES[PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4",
                                                    "COM5", "COM6", "COM7", "COM8"};
// The environment variables the library reads at each open of a port:
// TAVRIX_COM1 to TAVRIX_COM8 name the device of port index 0 to 7; TAVRIX_LOG
// names the frame log ("stderr" or a file); TAVRIX_LOG_SECRETS=1 shows codes
// and keys in it.
constexpr char PORT_VARIABLE_PREFIX[] = "TAVRIX_COM";
// A port variable may name a network endpoint instead of a device:
// tcp://HOST:PORT is a raw TCP connection (a device server's TCP server
// mode), rfc2217://HOST:PORT telnet with the COM port option. HOST is a
// name, an IPv4 address or an IPv6 address in brackets; PORT is 1 to 65535.
constexpr char NETWORK_SCHEME_TCP[] = "tcp://";
constexpr char NETWORK_SCHEME_RFC2217[] = "rfc2217://";
// A connection that has not been made within this bound is given up.
constexpr uint32_t NETWORK_CONNECT_BOUND_MS = 3000;
constexpr char LOG_VARIABLE[] = "TAVRIX_LOG";
constexpr char LOG_SECRETS_VARIABLE[] = "TAVRIX_LOG_SECRETS";
constexpr char LOG_TO_STDERR[] = "stderr";

// Whether a TAVRIX_LOG value asks for standard error rather than a file.
inline bool is_log_to_stderr(const char* target) {
    const char* word = LOG_TO_STDERR;
    for (; *word != '\0'; ++word, ++target) {
        if (*target != *word) return false;
    }
    return *target == '\0';
}

// An unsure line: an exchange gave up while its reply was coming in (no byte
// in time, a wrong lead or status, a reply cut short, a data reply where a
// result was due), so the rest of that reply may still be on its way and
// would be read as the next request's. Before the next request the library
// resynchronises: it sends CMD_ECHO with a value other than the last echo
// it sent and discards what comes until that echo's exact reply arrives,
// each byte within FIRST_BYTE_DEADLINE_MS and the whole hunt within
// RESYNC_DEADLINE_MS. Without that reply in time the call fails with
// RC_LINK, sends nothing of its own, and the line stays unsure. A reply that
// failed only its check byte was read whole and leaves the line sure.
constexpr uint32_t RESYNC_DEADLINE_MS = 2000;

// A line out of step: a whole reply of the wrong kind came (a result reply
// where data was due, a data reply where an acknowledgement was due, an echo
// answered with other bytes) or one that failed its check byte, so the
// reader's replies may be one behind the requests. Before the next request
// the drain goes on until no byte has come for longer than QUIET_WINDOW_MS,
// more than a USB serial adapter's latency timer (16 ms), within
// RESYNC_DEADLINE_MS; nothing is added to the line. The same window must
// stay quiet after a resync's echo reply (card data can hold that reply) and
// after each acknowledgement of 0 in a two-phase command (a stale one would
// let the data phase out, or report a write that did not happen).
// Every drain before a request is bounded by RESYNC_DEADLINE_MS: past it the
// call fails with RC_LINK and the line is unsure.
constexpr uint32_t QUIET_WINDOW_MS = 25;

// The lines whose state (unsure, out of step, the last echo value) the
// library keeps apart, keyed by the handle in g_hCom at the time.
constexpr uint32_t LINE_STATE_SLOTS = 16;

// Command codes (the byte after the lead of a request).
constexpr uint8_t CMD_DATA = 0;
constexpr uint8_t CMD_ECHO = 1;
constexpr uint8_t CMD_SELECT = 2;
constexpr uint8_t CMD_POWER = 3;
constexpr uint8_t CMD_STOP = 4;
constexpr uint8_t CMD_HANDSHAKE = 5;
constexpr uint8_t CMD_CARD_OUT = 6;
constexpr uint8_t CMD_BEEP = 7;
constexpr uint8_t CMD_READ = 8;
constexpr uint8_t CMD_ERASE = 9;
constexpr uint8_t CMD_WRITE = 10;
constexpr uint8_t CMD_CHECK_CODE = 11;
constexpr uint8_t CMD_CHECK_ERASE_KEY = 12;
constexpr uint8_t CMD_CHANGE_CODE = 13;
constexpr uint8_t CMD_WRITE_CODE = 15;
constexpr uint8_t CMD_READ_PROTECT = 16;
constexpr uint8_t CMD_READ_SECURITY = 17;
constexpr uint8_t CMD_FUSE = 18;

constexpr uint8_t POWER_ON_ARG = 0;
constexpr uint8_t POWER_OFF_ARG = 1;

// The largest span one read or write request carries.
constexpr uint32_t READ_WRITE_MAX_COUNT = 64;

// Card type codes: defined for hosts in C in tavrix.h, named here too.
using ::CARD_4442;
using ::CARD_24C64;
using ::CARD_24C_SHORT_ADDRESS;
using ::CARD_4428;
using ::CARD_102;
using ::CARD_1604;

// A named span of a card's memory map.
struct CardArea {
    const char* name;
    uint16_t first;
    uint16_t length;
};

// The 102's map in bytes (byte address = bit address / 8), which the
// simulator models and the tool lists, in address order.
constexpr uint32_t MAP_102_SIZE = 196;
enum Map102Area : uint8_t {
    AREA_102_FABRICATION, AREA_102_ISSUER, AREA_102_CODE, AREA_102_COUNTER, AREA_102_SECRET,
    AREA_102_ZONE_1, AREA_102_KEY_1, AREA_102_ZONE_2, AREA_102_KEY_2, AREA_102_REST, AREA_102_COUNT
};
constexpr CardArea MAP_102_AREAS[AREA_102_COUNT] = {
    {"fabrication zone, read-only", 0, 2},
    {"issuer zone, read-only after the fuse", 2, 8},
    {"security code", 10, 2},
    {"attempts counter", 12, 2},
    {"code-protected zone", 14, 8},
    {"application zone 1", 22, 64},
    {"erase key 1", 86, 6},
    {"application zone 2", 92, 64},
    {"erase key 2", 156, 4},
    {"erase counter, test and manufacturer zones", 160, 36},
};

// Where a card keeps what a read or write can carry that the frame log must
// not show: its code, the zone only the code opens, its erase keys and zone
// codes (counters are not secret), by zone and byte address. The 4442's
// security memory is zone 2 beside CMD_READ_SECURITY (counter, then the
// code); the 4428's code follows its counter at 1021; the 102's areas are
// MAP_102_AREAS'; the 1604 (and 1604B, selected alike) as the simulator
// lays it out: code 10-11, and per application zone k (0-3) a zone code at
// 16 + 8k and an erase key at 19 + 8k, 2 bytes each.
struct SecretArea {
    uint8_t card_type;
    uint8_t zone;
    uint16_t first;
    uint16_t length;
};
constexpr SecretArea SECRET_AREAS[] = {
    {CARD_4442, 2, 1, 3},
    {CARD_4428, 0, 1022, 2},
    {CARD_102, 0, MAP_102_AREAS[AREA_102_CODE].first, MAP_102_AREAS[AREA_102_CODE].length},
    {CARD_102, 0, MAP_102_AREAS[AREA_102_SECRET].first, MAP_102_AREAS[AREA_102_SECRET].length},
    {CARD_102, 0, MAP_102_AREAS[AREA_102_KEY_1].first, MAP_102_AREAS[AREA_102_KEY_1].length},
    {CARD_102, 0, MAP_102_AREAS[AREA_102_KEY_2].first, MAP_102_AREAS[AREA_102_KEY_2].length},
    {CARD_1604, 0, 10, 2},
    {CARD_1604, 0, 16, 2}, {CARD_1604, 0, 19, 2}, {CARD_1604, 0, 24, 2}, {CARD_1604, 0, 27, 2},
    {CARD_1604, 0, 32, 2}, {CARD_1604, 0, 35, 2}, {CARD_1604, 0, 40, 2}, {CARD_1604, 0, 43, 2},
};

// The card type codes the library names (tavrix.h); a select of any other
// code leaves the reader's card unknown to the log.
constexpr uint8_t KNOWN_CARD_TYPES[] = {CARD_4442, CARD_24C64, CARD_24C_SHORT_ADDRESS, CARD_4428, CARD_102, CARD_1604};

// Data length of a request for each command; -1 for CMD_DATA (its length is
// byte 3 of the header before it) and for codes outside the command set.
constexpr int request_data_length(uint8_t command) {
    switch (command) {
    case CMD_ECHO: case CMD_SELECT: case CMD_POWER: case CMD_BEEP:
        return 1;
    case CMD_CARD_OUT:
        return 2;
    case CMD_STOP: case CMD_HANDSHAKE: case CMD_READ: case CMD_ERASE:
    case CMD_WRITE: case CMD_CHECK_CODE: case CMD_CHECK_ERASE_KEY:
    case CMD_CHANGE_CODE: case CMD_WRITE_CODE: case CMD_READ_PROTECT:
    case CMD_READ_SECURITY: case CMD_FUSE:
        return 4;
    default:
        return -1;
    }
}

// True for headers that are followed by a CMD_DATA phase.
constexpr bool command_has_data_phase(uint8_t command) {
    return command == CMD_WRITE || command == CMD_CHECK_CODE || command == CMD_CHECK_ERASE_KEY ||
           command == CMD_CHANGE_CODE || command == CMD_WRITE_CODE;
}

// Data length of the reader's data reply to a request, from its command and
// data block: an echo and a handshake come back as sent, the readers give
// the count (block byte 3) of bytes. -1 for requests that get a result reply.
constexpr int reply_data_length(uint8_t command, const uint8_t* data) {
    switch (command) {
    case CMD_ECHO: return 1;
    case CMD_HANDSHAKE: return 4;
    case CMD_READ: case CMD_READ_PROTECT: case CMD_READ_SECURITY:
        return data[3];
    default:
        return -1;
    }
}

// The low 8 bits of the sum of a frame's bytes.
inline uint8_t frame_byte_sum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

// The check byte that makes the frame's bytes add up to 0xFF.
inline uint8_t frame_check_byte(const uint8_t* bytes, size_t count) {
    return static_cast<uint8_t>(FRAME_SUM - frame_byte_sum(bytes, count));
}

inline bool frame_sum_ok(const uint8_t* bytes, size_t count) { return frame_byte_sum(bytes, count) == FRAME_SUM; }

// ---- Build settings: fixed for every reader and card this library serves.

// Sent with CMD_HANDSHAKE; the reader echoes it unchanged.
constexpr uint8_t HANDSHAKE_PATTERN[4] = {0x5A, 0xA5, 0x3C, 0xC3};
// Lower-case ASCII words, no terminator on the wire.
constexpr uint8_t STOP_WORD[4] = {'h', 'a', 'l', 't'};
constexpr uint8_t CARD_OUT_WORD[2] = {'e', 'j'};
constexpr uint8_t FUSE_WORD[4] = {'b', 'u', 'r', 'n'};

// What rsc_4442 holds before the security memory is read: the counter byte
// and a 3-byte code, as hex text.
constexpr char RSC_4442_PRESET_TEXT[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};

// Identification texts, no terminator.
constexpr char VERSION_TEXT[18] = {'Q', 'X', '-', 'M', 'E', 'M', ' ', 'V', '1', '.', '0',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr char DEVICE_ID_TEXT[16] = {'T', 'A', 'V', 'R', 'I', 'X', '-', 'Q',
                                     'X', '-', '0', '0', '0', '0', '0', '1'};

// Positions in a guest card's block 0 whose bytes feed each card-key byte.
// A fixed fact of every guest card ever written: never change it.
constexpr uint8_t CARD_KEY_POSITIONS[3][4] = {
    {4, 9, 23, 28},
    {5, 11, 25, 30},
    {7, 12, 21, 27},
};

// A guest card's key: byte j is the inverted 8-bit sum of block 0's bytes at
// CARD_KEY_POSITIONS[j].
inline void derive_card_key(const uint8_t block0[32], uint8_t key[3]) {
    for (int j = 0; j < 3; ++j) {
        uint32_t sum = 0;
        for (uint8_t position : CARD_KEY_POSITIONS[j]) sum += block0[position];
        key[j] = static_cast<uint8_t>(0xFF - (sum & 0xFF));
    }
}

// A guest card's layout: 32-byte blocks; entry k of the directory, at byte
// GUEST_DIRECTORY_START + k of block 0, describes the block at 32 x (k + 1).
// Entry 0 (block 1) holds 0; the first of entries 1 to 6 that holds
// GUEST_RECORD_MARK names the record block, whose byte 0 is the mark too.
constexpr int32_t GUEST_BLOCK_SIZE = 32;
constexpr int32_t GUEST_DIRECTORY_START = 14;
constexpr int32_t GUEST_DIRECTORY_ENTRIES = 7;
constexpr uint8_t GUEST_RECORD_MARK = 0x14;

// The answer-to-reset header of a 4442-kind card.
constexpr uint8_t ATR_4442[4] = {0xA2, 0x13, 0x10, 0x91};

}  // namespace tavrix

#endif
