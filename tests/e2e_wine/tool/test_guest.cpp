// tavrix.exe guest read and write on a card from the simulator's guest
// card generator, and the cipher commands.
#include <cstdio>
#include <sstream>

#include "harness/tool_messages.h"
#include "wine_tool.h"

using namespace e2e;

namespace {

using Bytes = std::vector<unsigned>;

const std::string CARD_CODE = "5B16E2";

std::string hex(const Bytes& bytes) {
    std::string text;
    char pair[3];
    for (unsigned b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b & 0xFF);
        text += pair;
    }
    return text;
}

// Byte 31 of a block: 0xFF minus the sum of plain bytes 0 to 30.
void seal(Bytes& block) {
    unsigned sum = 0;
    for (size_t i = 0; i < 31; ++i) sum += block[i];
    block[31] = 0xFF - (sum & 0xFF);
}

// The generator's plain blocks: block 1 counts 01 to 1E, the record 41 to
// 5D after its mark 14, sequence byte 00.
Bytes generated_block1() {
    Bytes block(32, 0);
    for (unsigned i = 1; i <= 30; ++i) block[i] = i;
    seal(block);
    return block;
}
Bytes generated_record() {
    Bytes block(32, 0);
    block[0] = 0x14;
    for (unsigned i = 1; i <= 29; ++i) block[i] = 0x40 + i;
    seal(block);
    return block;
}

std::string shown(const std::string& block0, const Bytes& block1, const Bytes& record) {
    return "block 0  " + block0 + "\nblock 1  " + hex(block1) + "\nrecord   " + hex(record) + "\n";
}

// "record=64 key=1A2B3C security=..." -> the value of one field.
std::string field(const std::string& answer, const std::string& name) {
    std::istringstream in(answer);
    for (std::string word; in >> word;)
        if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
    return "";
}

}  // namespace

class ToolGuest : public WineToolTest {
protected:
    // A fresh guest card for CARD_CODE, record in entry 1 (address 64).
    void SetUp() override {
        WineToolTest::SetUp();
        generated_ = reader().control_line("guest " + CARD_CODE);
        ASSERT_EQ(field(generated_, "record"), "64") << generated_;
        block0_ = packed(reader().control_line("mem 0 32"));
    }
    std::string generated_;  // the control channel's answer
    std::string block0_;     // as stored: block 0 is kept in clear
};

TEST_F(ToolGuest, ReadDeciphersTheGeneratedCard) {
    Finished run = tool({"guest", "read"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown(block0_, generated_block1(), generated_record()));
    EXPECT_EQ(run.err, "");
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);

    run = tool({"guest", "read", "-o", "guest.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "guest card: 192 hex characters written to guest.txt\n");
    EXPECT_EQ(file_text("guest.txt"), block0_ + hex(generated_block1()) + hex(generated_record()) + "\n");
}

TEST_F(ToolGuest, WriteTakesATextWithWindowsLineBreaks) {
    Bytes record = generated_record();
    record[1] = 0xCA;
    record[2] = 0xFE;
    const std::string text = block0_ + hex(generated_block1()) + hex(record);
    put_file("guest.txt", text.substr(0, 64) + "\r\n" + text.substr(64, 64) + "\r\n" + text.substr(128) + "\r\n");

    Finished run = tool({"guest", "write", "guest.txt", "--code", "000000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: writing the guest card: " + refused(0x57) + "\n");

    run = tool({"guest", "write", "guest.txt", "--code", CARD_CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, GUEST_WRITTEN);
    // The writer raises the sequence byte and seals the record again.
    record[30] += 1;
    seal(record);
    run = tool({"guest", "read"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown(block0_, generated_block1(), record));
}

TEST_F(ToolGuest, CipherRoundTrips) {
    // Under a zero key a group is its 24-bit value (last byte most
    // significant) rotated left by four bits.
    Finished run = tool_as_is({"encrypt", "000000", "123456"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "254163\n");
    run = tool_as_is({"decrypt", "000000", "254163"});
    EXPECT_EQ(run.out, "123456\n");

    // The card's security code is the card code enciphered under its key.
    const std::string key = field(generated_, "key");
    const std::string security = field(generated_, "security");
    ASSERT_EQ(key.size(), 6u) << generated_;
    run = tool_as_is({"encrypt", key, CARD_CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, security + "\n");
    run = tool_as_is({"decrypt", key, security});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, CARD_CODE + "\n");

    const std::string plain = "0123456789ABCDEFFEDCBA98";
    run = tool_as_is({"encrypt", key, plain});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), plain.size() + 1) << run.out;
    EXPECT_NE(run.out.substr(0, plain.size()), plain);
    run = tool_as_is({"decrypt", key, run.out.substr(0, plain.size())});
    EXPECT_EQ(run.out, plain + "\n");
}
