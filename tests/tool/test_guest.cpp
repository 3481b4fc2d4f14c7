// tavrix guest read|write|format, encrypt and decrypt: on cards that the
// test lays out itself and on cards from the simulator's generator.
#include <algorithm>
#include <array>
#include <sstream>

#include "guest_key_oracle.h"
#include "hex_bytes.h"
#include "tavrix.h"
#include "tavrix_protocol.h"
#include "tool_messages.h"
#include "tool_scenario.h"

using namespace e2e;

namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& bytes) { return test_hex::packed(bytes); }

// Byte 31 of a block: 0xFF minus the sum of plain bytes 0 to 30.
uint8_t record_check(const Bytes& block) {
    // Only the low byte of the sum counts. A block holding just 0x14 and 0x01 sums to 0x15, so its
    // check byte is 0xEA.
    unsigned sum = 0;
    for (size_t i = 0; i < 31; ++i) sum += block[i];
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

// The text that guest read prints. Block 0 comes as hex text because some tests take it straight
// from the simulator's memory.
std::string shown(const std::string& block0, const Bytes& block1, const Bytes& record) {
    return "block 0  " + block0 + "\nblock 1  " + hex(block1) + "\nrecord   " + hex(record) + "\n";
}

// Three bytes, which is exactly one group of the cipher.
const std::string CARD_CODE = "5B16E2";

// A guest card: block 0 with the header and a directory whose entry 2 names
// the record block (address 96), and the plain blocks a host would pass.
struct GuestCard {
    Bytes block0 = Bytes(32), block1 = Bytes(32), record = Bytes(32);

    GuestCard() {
        for (size_t i = 0; i < 32; ++i) {
            // Each block gets its own pattern, so blocks or bytes that changed places would show
            // in the comparisons. The fixed header, directory and marks are laid over it
            // afterwards and must come after this loop.
            block0[i] = static_cast<uint8_t>(0x30 + 5 * i);
            block1[i] = static_cast<uint8_t>(i * 3);
            record[i] = static_cast<uint8_t>(0xC0 - i);
        }
        std::copy(tavrix::ATR_4442, tavrix::ATR_4442 + 4, block0.begin());
        // Seven entries at bytes 14 to 20 of block 0. Entry n stands for the block at address 32 *
        // (n + 1), so entry 2 means 96 and entry 1 means 64.
        const uint8_t directory[7] = {0x00, 0x00, 0x14, 0x14, 0xFF, 0xFF, 0xFF};
        std::copy(directory, directory + 7, block0.begin() + 14);
        block1[0] = 0x00;
        // The record's first byte carries the same mark, 0x14, as its directory entry.
        record[0] = 0x14;
    }
    // Three blocks of 32 bytes make 192 hex digits, the length guest write asks for.
    std::string text() const { return hex(block0) + hex(block1) + hex(record); }

    // The card's security code: the card code enciphered under the key
    // that block 0 gives.
    std::string security_code() const {
        const std::array<uint8_t, 3> oracle = guest_oracle::card_key(block0.data());
        const Bytes key(oracle.begin(), oracle.end());
        // encryp_asc works in place on hex text, so it gets a copy and CARD_CODE stays as it is. A
        // failed call gives an empty string.
        std::string code = CARD_CODE;
        if (encryp_asc(1, hex(key).c_str(), &code[0]) != RC_OK) return "";
        return code;
    }
};

// The generator's plain blocks: block 1 counts 01 to 1E, the record 41 to
// 5D after its mark 14, sequence byte 00.
Bytes generated_block1() {
    Bytes block(32, 0);
    for (unsigned i = 1; i <= 30; ++i) block[i] = static_cast<uint8_t>(i);
    // The check byte comes last because it covers the bytes before it. Here 1 to 30 sum to 465, or
    // 0x1D1, which gives 0x2E.
    block[31] = record_check(block);
    return block;
}
Bytes generated_record() {
    Bytes block(32, 0);
    block[0] = 0x14;
    for (unsigned i = 1; i <= 29; ++i) block[i] = static_cast<uint8_t>(0x40 + i);
    // Byte 30, the sequence byte, is still 0 here. The sum is 2311, or 0x907, so the check byte is
    // 0xF8.
    block[31] = record_check(block);
    return block;
}

// "record=64 key=1A2B3C security=..." -> the value of one field.
std::string field(const std::string& answer, const std::string& name) {
    std::istringstream in(answer);
    for (std::string word; in >> word;)
        if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
    return "";
}

// What the generator made: its answer, and block 0 as stored (in clear).
struct Generated {
    std::string answer;
    std::string block0;
};

}  // namespace

class ToolGuest : public ToolScenario {
protected:
    void start_guest_card(const GuestCard& card) {
        start_reader();
        // Only block 0 goes into the card's memory. Block 1 and the record reach it later, through
        // guest write.
        reader().control("setmem 0 " + hex(card.block0));
        reader().control("setsm 07" + card.security_code());
    }
    // A fresh guest card from the generator for CARD_CODE, record in entry 1
    // (address 64).
    Generated start_generated_card() {
        start_reader();
        Generated card;
        card.answer = reader().control_line("guest " + CARD_CODE);
        EXPECT_EQ(field(card.answer, "record"), "64") << card.answer;
        // The channel prints memory with blanks between the bytes; packed removes them so that the
        // text compares with hex().
        card.block0 = packed(reader().control_line("mem 0 32"));
        return card;
    }
};

TEST_F(ToolGuest, WriteThenReadGivesTheRecordBack) {
    const GuestCard card;
    start_guest_card(card);
    const std::string file = scratch("guest.txt");
    // The break after digit 100 falls inside block 1, so the tool has to join lines that do not
    // end at a block.
    put_file(file, card.text().substr(0, 100) + "\n" + card.text().substr(100) + "\n");
    Finished run = tool({"guest", "write", file, "--code", CARD_CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, GUEST_WRITTEN);

    // Block 1 gets its check byte; the record its sequence byte raised by one.
    Bytes block1 = card.block1, record = card.record;
    block1[31] = record_check(block1);
    // Byte 30 goes from 0xA2 to 0xA3. It is raised before the check byte is computed, as the check
    // covers it.
    record[30] = static_cast<uint8_t>(record[30] + 1);
    record[31] = record_check(record);
    run = tool({"guest", "read"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown(hex(card.block0), block1, record));

    const std::string saved = scratch("saved.txt");
    run = tool({"guest", "read", "--output", saved});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "guest card: 192 hex characters written to " + saved + "\n");
    EXPECT_EQ(file_text(saved), hex(card.block0) + hex(block1) + hex(record) + "\n");
    // What guest read saved, guest write takes back.
    EXPECT_EQ(tool({"guest", "write", saved, "--code", CARD_CODE}).status, 0);
}

TEST_F(ToolGuest, ReadDeciphersTheGeneratedCard) {
    const Generated card = start_generated_card();
    Finished run = tool({"guest", "read"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown(card.block0, generated_block1(), generated_record()));
    EXPECT_EQ(run.err, "");
    // The read must leave the card without power.
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);

    const std::string saved = scratch("guest.txt");
    run = tool({"guest", "read", "-o", saved});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "guest card: 192 hex characters written to " + saved + "\n");
    EXPECT_EQ(file_text(saved), card.block0 + hex(generated_block1()) + hex(generated_record()) + "\n");
}

TEST_F(ToolGuest, WriteTakesATextWithWindowsLineBreaks) {
    const Generated card = start_generated_card();
    Bytes record = generated_record();
    record[1] = 0xCA;
    record[2] = 0xFE;
    const std::string text = card.block0 + hex(generated_block1()) + hex(record);
    const std::string file = scratch("guest.txt");
    put_file(file, text.substr(0, 64) + "\r\n" + text.substr(64, 64) + "\r\n" + text.substr(128) + "\r\n");

    Finished run = tool({"guest", "write", file, "--code", "000000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: writing the guest card: " + refused(0x57) + attempt_used("2 attempts left") + "\n");

    run = tool({"guest", "write", file, "--code", CARD_CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, GUEST_WRITTEN);
    // The writer raises the sequence byte and seals the record again.
    record[30] = static_cast<uint8_t>(record[30] + 1);
    record[31] = record_check(record);
    run = tool({"guest", "read"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown(card.block0, generated_block1(), record));
}

TEST_F(ToolGuest, FormatMakesAFreshCardAGuestCard) {
    start_reader();
    // The code given by --current has to match the card's present one. The refusal comes while
    // presenting it, and the next run succeeds with FFFFFF.
    Finished run = tool({"guest", "format", "--code", CARD_CODE, "--current", "000000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("presenting the code: the reader refused the command: result byte 0x57"),
              std::string::npos)
        << run.err;

    run = tool({"--trace", "guest", "format", "--code", CARD_CODE, "--current", "FFFFFF"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card is now a guest card with an empty record, opened by the given card code\n");
    // The trace goes to stderr and must not reveal the new card code.
    EXPECT_EQ(run.err.find(CARD_CODE), std::string::npos) << run.err;

    // The library reads what the tool laid out: block 0 with its directory,
    // an empty block 1 and an empty record written once.
    Bytes block0(32, 0xFF), block1(32, 0x00), record(32, 0x00);
    std::copy(tavrix::ATR_4442, tavrix::ATR_4442 + 4, block0.begin());
    // The mark stands in entry 1, so the record lies at address 64.
    const uint8_t directory[7] = {0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::copy(directory, directory + 7, block0.begin() + 14);
    block1[31] = record_check(block1);
    record[0] = 0x14;
    record[30] = 0x01;
    record[31] = record_check(record);
    run = tool({"guest", "read"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown(hex(block0), block1, record));
    // Block 0 is stored in clear, so the raw memory must equal the expected block without
    // deciphering.
    EXPECT_EQ(reader().control_line("mem 0 32"), test_hex::spaced(block0));
}

TEST_F(ToolGuest, ReadExplainsCardsThatAreNoGuestCards) {
    const struct {
        const char* setup;
        std::string err;
    } cases[] = {
        {"setmem 14 FF",
         "tavrix: reading the guest card: the card holds no guest record, or its directory or a "
         "block is malformed\n"},
        {"setmem 0 00",
         "tavrix: reading the guest card: the card lacks the 4442 answer-to-reset header\n"},
        {"card remove", "tavrix: reading the guest card: " + refused(0x50) + "\n"},
    };
    for (const auto& c : cases) {
        start_guest_card(GuestCard());
        reader().control(c.setup);
        const Finished run = tool({"guest", "read"});
        EXPECT_EQ(run.status, 1) << c.setup;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ToolGuest, WriteChecksItsInputAndTheCode) {
    const GuestCard card;
    start_guest_card(card);
    const std::string file = scratch("guest.txt");
    put_file(file, card.text());
    Finished run = tool({"--trace", "guest", "write", file, "--code", "000000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("trace: msguestcard(text, \"******\") = 87\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tavrix: writing the guest card: " + refused(0x57) + attempt_used("2 attempts left") + "\n"),
              std::string::npos)
        << run.err;

    const std::string short_file = scratch("short.txt");
    put_file(short_file, card.text().substr(0, 190));
    const std::string bad_file = scratch("bad.txt");
    put_file(bad_file, card.text().substr(0, 10) + "x" + card.text().substr(11));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } bad[] = {
        {{"guest", "write", short_file, "--code", CARD_CODE},
         "tavrix: " + short_file + " holds 190 hex digits; a guest card takes 192\n"},
        {{"guest", "write", bad_file, "--code", CARD_CODE}, "tavrix: bad hex text in " + bad_file + " at pair 6\n"},
        {{"guest", "write", file, "--code", "5B16"}, "tavrix: the card code is 3 bytes (6 hex digits)\n"},
        {{"guest", "write", scratch("none.txt"), "--code", CARD_CODE},
         "tavrix: cannot read " + scratch("none.txt") + ": No such file or directory\n"},
    };
    reader().control("clear");
    for (const auto& c : bad) {
        run = tool(c.args);
        EXPECT_EQ(run.status, 4) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolGuest, AWriteRefusalSaysWhetherTheCodeUsedAnAttempt) {
    // The tool reads the error counter before the write (power, select, read,
    // power-off) and after a refusal; the write presents the code (select,
    // power, header, data) and then writes block 1 (header 9).
    const struct {
        const char* name;
        std::string counter;  // the card's error counter before
        const char* code;
        const char* fault;    // queued before the write, or ""
        std::string err;
        int status = 1;
        bool last_attempt = false;  // --last-attempt given
    } cases[] = {
        {"a wrong code", "07", "000000", "",
         "tavrix: writing the guest card: " + refused(0x57) + attempt_used("2 attempts left") + "\n"},
        {"the last attempt, asked for", "01", "000000", "",
         "tavrix: writing the guest card: " + refused(0x57) + attempt_used("no attempt left: the card is blocked for good") + "\n",
         1, true},
        {"the last attempt, not asked for", "01", "000000", "", "tavrix: " + LAST_ATTEMPT_STOP + LAST_ATTEMPT_HINT + "\n"},
        {"a blocked card", "00", CARD_CODE.c_str(), "", "tavrix: " + BLOCKED_STOP + "\n", 1, true},
        {"a refused write after the code", "07", CARD_CODE.c_str(), "fault result:0x56 after:8",
         "tavrix: writing the guest card: " + refused(0x56) + "\n"},
        // The counter's read is the first to meet it: one wait, the write's own words.
        {"a reader that does not answer", "07", CARD_CODE.c_str(), "fault silent",
         "tavrix: writing the guest card: power_on: POWER on: " + NO_REPLY + "\n" + next_line(CHECK_THE_LINE), 2},
    };
    const GuestCard card;
    const std::string file = scratch("guest.txt");
    put_file(file, card.text());
    for (const auto& c : cases) {
        start_guest_card(card);
        reader().control("setsm " + c.counter + card.security_code());
        if (*c.fault) reader().control(c.fault);
        std::vector<std::string> args = {"guest", "write", file, "--code", c.code};
        if (c.last_attempt) args.push_back("--last-attempt");
        const Finished run = tool(args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

TEST_F(ToolGuest, EncryptAndDecryptNeedNoReader) {
    // Under a zero key a group is its 24-bit value (last byte most
    // significant) rotated left by four bits.
    Finished run = tool({"encrypt", "000000", "123456"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "254163\n");
    run = tool({"decrypt", "000000", "254163"});
    EXPECT_EQ(run.out, "123456\n");

    const std::string plain = "0123456789abcdeffedcba987654";
    // The first 24 digits are four groups. The key is given with blanks here and in lower case
    // below, and both forms must mean the same key.
    run = tool({"encrypt", "A7 3C 19", plain.substr(0, 24)});
    ASSERT_EQ(run.status, 0) << run.err;
    // The 25th character is the line break. This has to hold before the text is cut and passed to
    // decrypt.
    ASSERT_EQ(run.out.size(), 25u);
    EXPECT_NE(run.out.substr(0, 24), "0123456789ABCDEFFEDCBA98");
    const Finished back = tool({"decrypt", "a73c19", run.out.substr(0, 24)});
    EXPECT_EQ(back.out, "0123456789ABCDEFFEDCBA98\n");

    run = tool({"--trace", "encrypt", "A73C19", "123456"});
    EXPECT_NE(run.err.find("trace: encryp_asc(1, \"******\", text) = 0"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("A73C19"), std::string::npos);
}

TEST_F(ToolGuest, TheGeneratedSecurityCodeIsTheCardCodeUnderTheCardKey) {
    const Generated card = start_generated_card();
    const std::string key = field(card.answer, "key");
    const std::string security = field(card.answer, "security");
    // Stops here when the field is missing, as the commands below need a whole key.
    ASSERT_EQ(key.size(), 6u) << card.answer;
    // Key and security code come from the simulator, so this compares the tool's cipher with the
    // generator's result in both directions.
    Finished run = tool({"encrypt", key, CARD_CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, security + "\n");
    run = tool({"decrypt", key, security});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, CARD_CODE + "\n");
}

TEST_F(ToolGuest, CipherInputMustBeWholeGroups) {
    // Each case breaks one rule. The last has twelve digits, which are whole groups, so only the
    // ZZ at pair 5 can be at fault.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"encrypt", "00000G", "123456"}, "tavrix: bad hex text in the key at pair 3\n"},
        {{"encrypt", "0000", "123456"}, "tavrix: the key is 3 bytes (6 hex digits)\n"},
        {{"decrypt", "000000", "12345"}, "tavrix: hex text in the data has an odd number of digits (5)\n"},
        {{"decrypt", "000000", "1234"},
         "tavrix: the data is whole groups of 3 bytes (a multiple of 6 hex digits); it has 4 digits\n"},
        {{"encrypt", "000000", "12345678ZZ12"}, "tavrix: bad hex text in the data at pair 5\n"},
    };
    for (const auto& c : cases) {
        const Finished run = tool(c.args);
        EXPECT_EQ(run.status, 4) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}
