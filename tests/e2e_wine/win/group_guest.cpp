// Guest cards made by the simulator's generator, read with mscarddata and
// written back with msguestcard: the text, the blocks and check bytes on
// the card, the frames, the card's error counter and its power afterwards.
#include <algorithm>
#include <functional>
#include <sstream>

#include "card_sim.h"
#include "memory_helpers.h"
#include "reader_errors.h"
#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

namespace refusal = tavrix::sim::reader_error;

constexpr uint32_t BLOCK = 32;
// Three blocks of 32 bytes, two hex digits for each byte.
constexpr size_t TEXT_CHARS = 192;
constexpr uint8_t RECORD_MARK = 0x14;
// Entry k stands for the block at 32 * (k + 1): entry 1 is address 64, entry 6 is 224. Entry 0
// would be address 32, which is block 1 and so no place for a record.
constexpr size_t DIRECTORY_AT = 14;  // entry k at byte 14 + k
// Goes up by one with each successful msguestcard.
constexpr size_t SEQUENCE_BYTE = 30;
constexpr size_t CHECK_BYTE = 31;
const char* const CARD_CODE = "5B16E2";

// What the generator reports about the card it made.
struct MadeCard {
    // 0 means not reported. It cannot be a real record address, since block 0 lies there.
    uint32_t record_address = 0;
    Bytes security_code;  // the card code enciphered under the card key
};

// Has the simulator make the card and picks the two values needed from the first line of its
// answer. A missing or malformed value fails the check here, so callers need only test for an
// empty result.
std::optional<MadeCard> make_guest_card(Context& ctx, const std::string& arguments) {
    std::vector<std::string> lines;
    if (!sim_command(ctx, ctx.reader_a, "guest " + arguments, &lines)) return std::nullopt;
    MadeCard made;
    std::istringstream words(lines.empty() ? "" : lines[0]);
    for (std::string word; words >> word;) {
        // rfind with position 0 tests only the start of the word, and substr(7) skips the seven
        // characters of "record=".
        if (word.rfind("record=", 0) == 0) made.record_address = std::stoul(word.substr(7));
        if (word.rfind("security=", 0) == 0)
            made.security_code = parse_hex(word.substr(9)).value_or(Bytes{});
    }
    if (made.record_address == 0 || made.security_code.size() != 3) {
        ctx.checks.fail("guest " + arguments + " describes the card",
                        lines.empty() ? "" : lines[0]);
        return std::nullopt;
    }
    return made;
}

// Covers bytes 0 to 30 and leaves out the check byte itself. The fresh block 1 holds 01 to 1E,
// whose sum is 465 or 0x1D1, so its check byte is FF - D1 = 2E. The fresh record sums to 0x907,
// which gives F8.
uint8_t check_byte(const Bytes& block) {
    unsigned sum = 0;
    for (size_t i = 0; i < CHECK_BYTE; ++i) sum += block[i];
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

// The host text as its three blocks.
struct GuestText {
    Bytes block0, block1, record;

    std::string text() const {
        return packed_hex(block0) + packed_hex(block1) + packed_hex(record);
    }
    static GuestText of(const std::string& text) {
        // Block n starts at character 64 * n, so the record starts at 128. The text must have all
        // 192 characters, as substr throws when it starts past the end. A block that is not hex
        // becomes 32 zero bytes and then fails the comparison that uses it.
        auto block = [&text](size_t n) {
            return parse_hex(text.substr(2 * BLOCK * n, 2 * BLOCK)).value_or(Bytes(BLOCK));
        };
        return {block(0), block(1), block(2)};
    }
};

// The generator's plain bytes: block 1 counts 01 to 1E, the record 41 to
// 5D, its sequence byte starts at 00.
GuestText fresh_text(const Bytes& block0) {
    // Block 0 comes from the caller because it is expected exactly as stored on the card.
    GuestText t{block0, Bytes(BLOCK), Bytes(BLOCK)};
    t.block1[0] = 0x00;
    t.record[0] = RECORD_MARK;
    for (size_t i = 1; i <= 30; ++i) t.block1[i] = static_cast<uint8_t>(i);
    // Stops one byte earlier than the loop for block 1, because byte 30 of the record is its
    // sequence byte.
    for (size_t i = 1; i < SEQUENCE_BYTE; ++i) t.record[i] = static_cast<uint8_t>(0x40 + i);
    t.record[SEQUENCE_BYTE] = 0x00;
    // The check bytes come last, as they cover all the bytes set above.
    t.block1[CHECK_BYTE] = check_byte(t.block1);
    t.record[CHECK_BYTE] = check_byte(t.record);
    return t;
}

const Bytes POWER_ON = request(tavrix::CMD_POWER, {tavrix::POWER_ON_ARG});
const Bytes POWER_OFF = request(tavrix::CMD_POWER, {tavrix::POWER_OFF_ARG});
const Bytes SELECT_4442 = request(tavrix::CMD_SELECT, {tavrix::CARD_4442});

// Block 0 has to be read before the record, because its directory tells where the record is.
std::vector<Bytes> card_read(uint32_t record_address) {
    return {SELECT_4442,
            POWER_ON,
            read_request(0, 0, BLOCK),
            read_request(0, BLOCK, BLOCK),
            read_request(0, record_address, BLOCK),
            POWER_OFF};
}

// What msguestcard sends for a card that accepts the code: the blocks as
// they are on the card afterwards.
std::vector<Bytes> card_write(const MadeCard& made, const Bytes& block1, const Bytes& record) {
    // Block contents are passed in as found on the card, since they are enciphered. A match shows
    // that the frames and the card agree. Whether the contents are right is shown by reading the
    // card again with mscarddata.
    std::vector<Bytes> frames = {SELECT_4442, POWER_ON};
    frames = concat(frames, two_phase(tavrix::CMD_CHECK_CODE, {0, 0, 0, 3}, made.security_code));
    frames = concat(frames, write_requests(0, BLOCK, block1));
    frames = concat(frames, write_requests(0, made.record_address, record));
    return concat(frames, {read_request(0, made.record_address, BLOCK), POWER_OFF});
}

Bytes commands_of(const std::vector<Bytes>& frames) {
    Bytes commands;
    // The command is the second byte of a frame. A frame too short to have one is kept as FF, so
    // that it still shows as a difference.
    for (const Bytes& frame : frames) commands.push_back(frame.size() > 1 ? frame[1] : 0xFF);
    return commands;
}

void expect_powered_off(Context& ctx, const std::string& what) {
    if (std::optional<std::string> power = card_state(ctx, ctx.reader_a, "power"))
        ctx.checks.expect_eq(*power, "off", what + ": the card is left powered off");
}

// mscarddata into a buffer with guards; the text, or nothing on a failure.
std::optional<std::string> read_card(Context& ctx, uint32_t record_address,
                                     const std::string& what) {
    GuardedBuffer buffer(TEXT_CHARS);
    if (!clear_frames(ctx, ctx.reader_a)) return std::nullopt;
    // A failure is remembered but does not end the check: the frames, the guards and the card's
    // power are still examined, as they must hold on a failure too.
    const bool read =
        ctx.checks.expect_eq(ctx.lib.mscarddata(buffer.text()), RC_OK, what + ": mscarddata");
    expect_request_list(ctx, ctx.reader_a, card_read(record_address),
                        what + ": select, power, blocks 0 and 1, the record at " +
                            std::to_string(record_address) + ", power off");
    std::string where;
    ctx.checks.expect(buffer.guards_intact(&where), what + ": 192 characters, nothing past them",
                      where);
    expect_powered_off(ctx, what);
    if (!read) return std::nullopt;
    return buffer.text_contents();
}

// mscarddata refused: its code, the buffer untouched, the card powered off.
void expect_read_refused(Context& ctx, int32_t result, const std::vector<Bytes>& requests,
                         const std::string& what) {
    GuardedBuffer buffer(TEXT_CHARS);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.mscarddata(buffer.text()), result, what + ": mscarddata");
    expect_request_list(ctx, ctx.reader_a, requests, what + ": the reads, then power off");
    expect_buffer(ctx.checks, buffer, {}, what + ": the buffer untouched");
    expect_powered_off(ctx, what);
}

void check_write_back(Context& ctx) {
    std::optional<MadeCard> made = make_guest_card(ctx, CARD_CODE);
    // Taken from the simulator before the library touches the card, so it can serve as the
    // reference for the first read and for the block after the write.
    std::optional<Bytes> block0 = card_memory(ctx, ctx.reader_a, 0, BLOCK);
    if (!made || !block0) return;
    ctx.checks.expect_eq(made->record_address, 64, "the generator put the record in entry 1 (64)");
    std::optional<std::string> first = read_card(ctx, 64, "a fresh guest card");
    if (!first) return;
    ctx.checks.expect_eq(*first, fresh_text(*block0).text(),
                         "mscarddata gives block 0 as stored and both blocks deciphered");

    GuestText changed = GuestText::of(*first);
    // Only plain bytes change, and the check bytes in the text are left as they were. They no
    // longer fit, so msguestcard must compute new ones instead of copying or refusing them.
    const Bytes block1_bytes = {0xCA, 0xFE, 0xBA, 0xBE}, record_bytes = {0x12, 0x34, 0x56};
    std::copy(block1_bytes.begin(), block1_bytes.end(), changed.block1.begin() + 5);
    std::copy(record_bytes.begin(), record_bytes.end(), changed.record.begin() + 10);
    if (!clear_frames(ctx, ctx.reader_a)) return;
    ctx.checks.expect_eq(ctx.lib.msguestcard(changed.text().c_str(), CARD_CODE), RC_OK,
                         "msguestcard with changed plain bytes and the card's code");
    // One read covers both blocks only because this record is at 64, directly behind block 1.
    std::optional<Bytes> written = card_memory(ctx, ctx.reader_a, BLOCK, 2 * BLOCK);
    if (!written) return;
    const Bytes block1_on_card(written->begin(), written->begin() + BLOCK);
    const Bytes record_on_card(written->begin() + BLOCK, written->end());
    expect_request_list(ctx, ctx.reader_a, card_write(*made, block1_on_card, record_on_card),
                        "msguestcard presents the enciphered code, writes block 1 and the record, "
                        "reads the record back");

    GuestText expected = changed;
    // The sequence byte must be raised before the record's check byte is computed, because the sum
    // includes it. With the changes above, the check byte goes from F8 to 3C in the record and
    // from 2E to 08 in block 1.
    expected.record[SEQUENCE_BYTE] = static_cast<uint8_t>(expected.record[SEQUENCE_BYTE] + 1);
    expected.record[CHECK_BYTE] = check_byte(expected.record);
    expected.block1[CHECK_BYTE] = check_byte(expected.block1);
    // Marks and check bytes are stored in clear.
    ctx.checks.expect_eq(
        packed_hex({block1_on_card[0], block1_on_card[CHECK_BYTE], record_on_card[0],
                    record_on_card[CHECK_BYTE]}),
        packed_hex({0x00, expected.block1[CHECK_BYTE], RECORD_MARK, expected.record[CHECK_BYTE]}),
        "the card holds the marks and the new check bytes in clear");
    // The security memory is the error counter followed by the three code bytes, here in their
    // enciphered form.
    if (std::optional<Bytes> security = card_security(ctx, ctx.reader_a))
        ctx.checks.expect_eq(packed_hex(*security), "07" + packed_hex(made->security_code),
                             "the right code keeps the error counter at 07");
    expect_powered_off(ctx, "msguestcard");
    if (std::optional<Bytes> block0_after = card_memory(ctx, ctx.reader_a, 0, BLOCK))
        expect_bytes(ctx.checks, *block0_after, *block0, "block 0 on the card is never written");

    // The second read is what proves the enciphered bytes of both blocks, which the comparison of
    // marks and check bytes cannot.
    std::optional<std::string> second = read_card(ctx, 64, "the written card");
    if (!second) return;
    ctx.checks.expect_eq(
        *second, expected.text(),
        "mscarddata gives the text written, record byte 30 one higher, new check bytes");

    // A wrong card code: one attempt spent, nothing written.
    std::optional<Bytes> before = card_memory(ctx, ctx.reader_a, BLOCK, 256 - BLOCK);
    if (!before || !clear_frames(ctx, ctx.reader_a)) return;
    // The text is the one just read and so is valid, which leaves the card code as the only reason
    // to refuse.
    ctx.checks.expect_eq(ctx.lib.msguestcard(second->c_str(), "000000"), refusal::WRONG_CODE,
                         "msguestcard with a wrong card code gives the reader's 0x57");
    // The code travels enciphered under a key this program does not know.
    bool read = false;
    const std::vector<Bytes> seen = only(frames_seen(ctx, ctx.reader_a, &read), Direction::host);
    const Bytes commands = {tavrix::CMD_SELECT, tavrix::CMD_POWER, tavrix::CMD_CHECK_CODE,
                            tavrix::CMD_DATA, tavrix::CMD_POWER};
    if (read) {
        // Only the command bytes are compared. They do not tell power on from power off, so the
        // last frame is then compared in full.
        ctx.checks.expect_eq(to_hex(commands_of(seen)), to_hex(commands),
                             "the wrong code: select, power, the code's header and data, power");
        ctx.checks.expect(!seen.empty() && seen.back() == POWER_OFF,
                          "the last request powers the card off");
    }
    if (std::optional<Bytes> after = card_memory(ctx, ctx.reader_a, BLOCK, 256 - BLOCK))
        expect_bytes(ctx.checks, *after, *before, "the wrong code writes nothing");
    // One bit of the counter is cleared for the failed attempt, 07 to 03, and the stored code
    // stays as it was.
    if (std::optional<Bytes> security = card_security(ctx, ctx.reader_a))
        ctx.checks.expect_eq(packed_hex(*security), "03" + packed_hex(made->security_code),
                             "the wrong code costs one attempt: counter 03");
    expect_powered_off(ctx, "msguestcard with a wrong code");
}

// A record check byte damaged on the card, then a card without the header.
void check_damaged_cards(Context& ctx) {
    std::optional<MadeCard> made = make_guest_card(ctx, CARD_CODE);
    if (!made) return;
    // For a record at 64 this is address 95. The check byte is stored in clear, so changing one
    // bit here damages it and nothing else.
    const uint32_t check_at = made->record_address + CHECK_BYTE;
    std::optional<Bytes> stored = card_memory(ctx, ctx.reader_a, check_at, 1);
    if (!stored ||
        !set_card_memory(ctx, ctx.reader_a, check_at, {static_cast<uint8_t>((*stored)[0] ^ 0x01)}))
        return;
    // The damage can only be found once the record has been read, so all three reads are expected,
    // and the power off after them.
    expect_read_refused(ctx, RC_VERIFY, card_read(made->record_address),
                        "a damaged record check byte");

    // The check byte is put back first, so that the header is the only thing wrong with the card.
    // The refusal is then expected right after block 0, with no further reads.
    if (!set_card_memory(ctx, ctx.reader_a, check_at, *stored) ||
        !set_card_memory(ctx, ctx.reader_a, 0, {0xA2, 0x13, 0x10, 0x90}))
        return;
    expect_read_refused(ctx, RC_CARD_TYPE,
                        {SELECT_4442, POWER_ON, read_request(0, 0, BLOCK), POWER_OFF},
                        "a card whose header ends in 90, not 91");
}

// Where the directory puts the record: the first entry with the mark counts,
// and no block but block 1 and the record is ever written.
void check_record_entries(Context& ctx) {
    struct Entries {
        const char* arguments;  // of the generator: the record's entry, a later marked entry
        uint32_t record_address;
        const char* what;
    };
    // Entry 6 gives 32 * 7 = 224, and that block ends at the last byte, 255. With marks in entries
    // 2 and 5 the record must be at 96; taking the later mark would lead to 192.
    const Entries cases[] = {
        {"6", 224, "a record in entry 6, the card's last block"},
        {"2 5", 96, "record marks in entries 2 and 5"},
    };
    for (const Entries& c : cases) {
        const std::string what = c.what;
        std::optional<MadeCard> made =
            make_guest_card(ctx, std::string(CARD_CODE) + " " + c.arguments);
        if (!made) return;
        ctx.checks.expect_eq(made->record_address, c.record_address,
                             what + ": the generator's record address");
        std::optional<std::string> text = read_card(ctx, c.record_address, what);
        // Taken after the read and before the write, so any difference later on comes from
        // msguestcard.
        std::optional<Bytes> before = card_memory(ctx, ctx.reader_a, 0, 256);
        if (!text || !before) return;
        // Character 128 is the first of the record, after two blocks of 64 characters.
        ctx.checks.expect_eq(text->substr(128, 2), "14",
                             what + ": the record read starts with its mark");
        if (!clear_frames(ctx, ctx.reader_a)) return;
        ctx.checks.expect_eq(ctx.lib.msguestcard(text->c_str(), CARD_CODE), RC_OK,
                             what + ": msguestcard writes it back");
        std::optional<Bytes> after = card_memory(ctx, ctx.reader_a, 0, 256);
        if (!after) return;
        // Needs address + 32 to stay within the 256 bytes of the dump, which the highest case,
        // 224, just does.
        auto block = [](const Bytes& memory, uint32_t address) {
            return Bytes(memory.begin() + address, memory.begin() + address + BLOCK);
        };
        expect_request_list(
            ctx, ctx.reader_a,
            card_write(*made, block(*after, BLOCK), block(*after, c.record_address)),
            what + ": msguestcard writes blocks 32 and " + std::to_string(c.record_address) +
                ", reads the record back");
        Bytes others_before = *before, others_after = *after;
        // The two blocks that may change are zeroed in both copies, so comparing the copies covers
        // all the rest of the card.
        for (uint32_t address : {BLOCK, c.record_address}) {
            std::fill_n(others_before.begin() + address, BLOCK, 0);
            std::fill_n(others_after.begin() + address, BLOCK, 0);
        }
        expect_bytes(ctx.checks, others_after, others_before,
                     what + ": every other block unchanged");
        std::optional<std::string> again = read_card(ctx, c.record_address, what + ", written");
        // Record byte 30 is characters 188 and 189 of the text, as 128 + 60 = 188.
        if (again)
            ctx.checks.expect_eq(again->substr(128 + 2 * SEQUENCE_BYTE, 2), "01",
                                 what + ": the record's sequence byte went from 00 to 01");
    }
}

// Text that msguestcard refuses before it powers the card: no frame at all.
void check_refused_texts(Context& ctx) {
    std::optional<MadeCard> made = make_guest_card(ctx, CARD_CODE);
    std::optional<Bytes> block0 = card_memory(ctx, ctx.reader_a, 0, BLOCK);
    if (!made || !block0) return;
    // Byte n of the host text is characters 2n and 2n + 1.
    static const auto set_byte = [](std::string& text, size_t at, uint8_t value) {
        // Two characters are replaced by two, so the text keeps its length and later offsets stay
        // right. The helper is static so that the lambdas in the table, which capture nothing, can
        // use it.
        text.replace(2 * at, 2, packed_hex({value}));
    };
    struct Refused {
        const char* what;
        std::function<void(std::string&)> change;
        const char* code;
        int32_t result;
    };
    // Each case alters one thing in an otherwise valid text. Overwriting entry 1 leaves no mark at
    // all, because this card's record is in that entry. The stale check bytes are not what is
    // refused: check_write_back shows such a text being accepted.
    const Refused cases[] = {
        {"record byte 0 is 15, not 14", [](std::string& t) { set_byte(t, 2 * BLOCK, 0x15); },
         CARD_CODE, RC_RECORD},
        {"block 1 byte 0 is 01", [](std::string& t) { set_byte(t, BLOCK, 0x01); }, CARD_CODE,
         RC_RECORD},
        {"directory entry 0 holds the record mark",
         [](std::string& t) { set_byte(t, DIRECTORY_AT, RECORD_MARK); }, CARD_CODE, RC_RECORD},
        {"no directory entry holds the record mark",
         [](std::string& t) { set_byte(t, DIRECTORY_AT + 1, 0xFF); }, CARD_CODE, RC_RECORD},
        {"a pair in the record is not hex", [](std::string& t) { t[2 * (2 * BLOCK + 7)] = 'x'; },
         CARD_CODE, RC_VERIFY},
        {"the card code is not hex", [](std::string&) {}, "5B16EG", RC_VERIFY},
    };
    for (const Refused& c : cases) {
        // Built anew for each case, so that changes do not add up.
        std::string text = fresh_text(*block0).text();
        c.change(text);
        if (!clear_frames(ctx, ctx.reader_a)) return;
        const std::string what = std::string("msguestcard when ") + c.what;
        ctx.checks.expect_eq(ctx.lib.msguestcard(text.c_str(), c.code), c.result,
                             what + ": result");
        // An empty list means not even a select or power request was sent, so the refusal comes
        // from the text and the code alone.
        expect_request_list(ctx, ctx.reader_a, {}, what + ": nothing reaches the reader");
    }
}

}  // namespace
}  // namespace e2e

E2E_GROUP(guest, "guest cards read with mscarddata and written back with msguestcard") {
    // The port stays open for all four checks. Each of them makes its own card, so none depends on
    // what the one before left behind.
    if (!e2e::open_port(ctx, e2e::PORT_READER_A)) return;
    e2e::check_write_back(ctx);
    e2e::check_damaged_cards(ctx);
    e2e::check_record_entries(ctx);
    e2e::check_refused_texts(ctx);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
}
