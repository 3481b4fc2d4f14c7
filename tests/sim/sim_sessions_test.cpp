// Whole sessions as the library's calls drive the reader: a 4442 card from
// code check to protected bytes, a 24C64 read and written in full, and the
// span readers and writers of every card model.
#include <gtest/gtest.h>

#include "card_factory.h"
#include "control.h"
#include "sim_reader_driver.h"

namespace tavrix::sim {
namespace {

using namespace reader_error;

const Bytes SECURITY_BLOCK{0, 0, 0, 4};
const Bytes WRITE_CODE_BLOCK{0, 0, 0, 3};
const Bytes ALL_PROTECTION_BLOCK{0, 0, 0, 32};

Bytes pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + 13 * i + (i >> 8));
    return bytes;
}

class Sle4442Session : public ::testing::Test {
protected:
    Bytes security() {
        Bytes out;
        EXPECT_EQ(drive.data(CMD_READ_SECURITY, SECURITY_BLOCK, out), OK);
        return out;
    }
    // rd_pmbit over 0 to 31, one bit per request.
    std::string bits_one_by_one() {
        std::string bits;
        for (uint32_t at = 0; at < 32; ++at) {
            Bytes bit;
            EXPECT_EQ(drive.data(CMD_READ_PROTECT, address_block(at, 0, 1), bit), OK);
            bits += bit.size() == 1 && bit[0] != 0 ? '1' : '0';
        }
        return bits;
    }
    std::string all_bits() {
        Bytes out;
        EXPECT_EQ(drive.data(CMD_READ_PROTECT, ALL_PROTECTION_BLOCK, out), OK);
        std::string bits;
        for (uint8_t b : out) bits += b != 0 ? '1' : '0';
        return bits;
    }
    // wr_str with zone z: pieces of 32 bytes.
    uint8_t write(uint8_t zone, uint32_t address, const Bytes& bytes) {
        for (uint32_t done = 0; done < bytes.size(); done += 32) {
            const uint32_t n = std::min<uint32_t>(32, static_cast<uint32_t>(bytes.size()) - done);
            const Bytes piece(bytes.begin() + done, bytes.begin() + done + n);
            if (uint8_t rc = drive.two_phase(CMD_WRITE, address_block(address + done, zone, static_cast<uint8_t>(n)), piece))
                return rc;
        }
        return OK;
    }
    Bytes read(uint32_t address, uint8_t count) {
        Bytes out;
        EXPECT_EQ(drive.data(CMD_READ, address_block(address, 0, count), out), OK);
        return out;
    }
    std::string control_line(const std::string& line) { return control.handle(line, 0); }

    Simulator sim{make_card("4442"), {}};
    ControlChannel control{sim};
    ReaderDriver drive{sim.reader()};
};

TEST_F(Sle4442Session, CodesCounterWritesAndCodeChange) {
    ASSERT_EQ(drive.power_on(), OK);
    ASSERT_EQ(drive.select(CARD_4442), OK);
    EXPECT_EQ(write(0, 0x40, {0x01}), LOCKED);

    EXPECT_EQ(drive.present_code({0x11, 0x22, 0x33}), WRONG_CODE);
    EXPECT_EQ(security(), (Bytes{0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(drive.present_code({0xFF, 0xFF, 0xFF}), OK);
    EXPECT_EQ(security(), (Bytes{0x07, 0xFF, 0xFF, 0xFF}));

    const Bytes data = pattern(40, 0x21);
    ASSERT_EQ(write(0, 0x40, data), OK);
    Bytes back = read(0x40, 32);
    const Bytes tail = read(0x60, 8);
    back.insert(back.end(), tail.begin(), tail.end());
    EXPECT_EQ(back, data);

    ASSERT_EQ(drive.two_phase(CMD_WRITE_CODE, WRITE_CODE_BLOCK, {0x12, 0x34, 0x56}), OK);
    EXPECT_EQ(security(), (Bytes{0x07, 0x12, 0x34, 0x56}));
    // A new session: the code is hidden again and only the new one opens.
    ASSERT_EQ(drive.power_off(), OK);
    ASSERT_EQ(drive.power_on(), OK);
    EXPECT_EQ(security(), (Bytes{0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(drive.present_code({0xFF, 0xFF, 0xFF}), WRONG_CODE);
    EXPECT_EQ(drive.present_code({0x12, 0x34, 0x56}), OK);
    EXPECT_EQ(security(), (Bytes{0x07, 0x12, 0x34, 0x56}));
}

TEST_F(Sle4442Session, ThreeWrongCodesBlockTheCardForGood) {
    ASSERT_EQ(drive.power_on(), OK);
    const uint8_t counters[] = {0x03, 0x01, 0x00};
    for (uint8_t counter : counters) {
        EXPECT_EQ(drive.present_code({0, 0, 0}), WRONG_CODE);
        EXPECT_EQ(security()[0], counter);
    }
    EXPECT_EQ(drive.present_code({0xFF, 0xFF, 0xFF}), CARD_BLOCKED);
    EXPECT_EQ(write(0, 0x40, {0x01}), LOCKED);
}

// Bytes are protected through the protection zone (wr_str zone 1 with the
// bytes' own values) or by the control channel's setpm.
TEST_F(Sle4442Session, ProtectedBytesRefuseWrites) {
    ASSERT_EQ(drive.power_on(), OK);
    ASSERT_EQ(drive.select(CARD_4442), OK);
    EXPECT_EQ(bits_one_by_one(), std::string(32, '1'));
    EXPECT_EQ(all_bits(), std::string(32, '1'));
    EXPECT_EQ(write(1, 5, {0xFF, 0xFF}), LOCKED);
    ASSERT_EQ(drive.present_code({0xFF, 0xFF, 0xFF}), OK);
    ASSERT_EQ(write(0, 4, {0x44, 0x55, 0x66, 0x77}), OK);

    EXPECT_EQ(write(1, 5, {0x55, 0x00}), PROTECT_MISMATCH);
    EXPECT_EQ(all_bits(), std::string(32, '1'));
    ASSERT_EQ(write(1, 5, {0x55, 0x66}), OK);
    ASSERT_EQ(control_line("setpm 01111001" + std::string(24, '1')), "ok\n");  // byte 0 as well
    const std::string expected = "01111001" + std::string(24, '1');
    EXPECT_EQ(bits_one_by_one(), expected);
    EXPECT_EQ(all_bits(), expected);

    EXPECT_EQ(write(0, 0, {0x00}), PROTECTED);
    EXPECT_EQ(write(0, 6, {0x00}), PROTECTED);
    // All or nothing: the unprotected byte 4 keeps its value too.
    EXPECT_EQ(write(0, 4, {0x00, 0x00}), PROTECTED);
    EXPECT_EQ(read(4, 4), (Bytes{0x44, 0x55, 0x66, 0x77}));
    // Writing a protected byte's own value changes nothing and is accepted;
    // bytes beyond 31 have no protection.
    EXPECT_EQ(write(0, 4, {0x01, 0x55, 0x66, 0x02}), OK);
    EXPECT_EQ(read(4, 4), (Bytes{0x01, 0x55, 0x66, 0x02}));
    EXPECT_EQ(write(0, 32, {0x00}), OK);
}

// srd_24c64 and swr_24c64 over the whole 8 KiB, 32 bytes a request.
TEST(Sessions, Eeprom24c64InFullThroughPiecesOf32) {
    Reader reader(make_card("24c64"));
    ReaderDriver drive(reader);
    Bytes out;
    ASSERT_EQ(drive.device_read(CARD_24C64, 0, 8192, out), OK);
    EXPECT_EQ(out, Bytes(8192, 0xFF));
    const Bytes data = pattern(8192, 0x5A);
    ASSERT_EQ(drive.device_write(0, data), OK);
    EXPECT_EQ(reader.card()->memory(), data);
    ASSERT_EQ(drive.device_read(CARD_24C64, 0, 8192, out), OK);
    EXPECT_EQ(out, data);
}

// Each model with the span reader the library has for it (power on, the
// 4442 and 24C64 readers also select), the host's code check if the card
// has a code, then the span writer, which sends nothing but the writes.
TEST(Sessions, SpanReadersAndWritersOfEveryModel) {
    struct Case {
        const char* type;
        std::optional<uint8_t> select;
        Bytes code;
        uint32_t offset;
    };
    const Case cases[] = {
        {"4442", CARD_4442, {0xFF, 0xFF, 0xFF}, 0x40},
        {"4432", std::nullopt, {}, 0x40},
        {"4428", std::nullopt, {0xFF, 0xFF}, 0x100},
        {"4418", std::nullopt, {}, 0x3D0},
        {"24c01a", std::nullopt, {}, 0x10},
        {"24c02", std::nullopt, {}, 0x80},
        {"24c04", std::nullopt, {}, 0x1D0},
        {"24c08", std::nullopt, {}, 0x3D0},
        {"24c16", std::nullopt, {}, 0x7D0},
        {"24c64", CARD_24C64, {}, 0x1FD0},
        {"102", std::nullopt, {0xF0, 0xF0}, 22},   // application zone 1
        {"1604", std::nullopt, {0xF0, 0xF0}, 48},  // application zone 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Reader reader(make_card(c.type));
        ReaderDriver drive(reader);
        const Bytes data = pattern(40, 0x30);
        EXPECT_EQ(drive.device_write(c.offset, data), NOT_POWERED);  // no earlier power-on

        Bytes out;
        ASSERT_EQ(drive.device_read(c.select, c.offset, 40, out), OK);
        EXPECT_EQ(out, Bytes(40, 0xFF));
        if (!c.code.empty()) {
            EXPECT_EQ(drive.device_write(c.offset, data), LOCKED);
            ASSERT_EQ(drive.present_code(c.code), OK);
        }
        ASSERT_EQ(drive.device_write(c.offset, data), OK);
        ASSERT_EQ(drive.device_read(c.select, c.offset, 40, out), OK);
        EXPECT_EQ(out, data);
        EXPECT_EQ(Bytes(reader.card()->memory().begin() + c.offset,
                        reader.card()->memory().begin() + c.offset + 40),
                  data);
    }
}

// chk_card selects 42 whatever card is in: the 24C02 reader, which does not
// select, is then refused until a select that fits (or a new card).
TEST(Sessions, AProbesSelectionStaysUntilAFittingSelect) {
    Reader reader(make_card("24c02"));
    ReaderDriver drive(reader);
    Bytes out;
    drive.send(CMD_SELECT, {CARD_4442});
    EXPECT_EQ(drive.device_read(std::nullopt, 0, 8, out), WRONG_TYPE);
    ASSERT_EQ(drive.select(CARD_24C_SHORT_ADDRESS), OK);
    EXPECT_EQ(drive.device_read(std::nullopt, 0, 8, out), OK);
}

}  // namespace
}  // namespace tavrix::sim
