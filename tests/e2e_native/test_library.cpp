// libtavrix.so against the simulated reader on each line it is reached by
// (its pseudo-terminal, TCP, ser2net raw and RFC 2217): broken replies, the
// drain that follows them, and card traffic.
#include "harness/network_lines.h"

using namespace e2e;

TEST_P(LineTest, EveryBrokenReplyFailsAndTheNextExchangeWorks) {
    const struct {
        const char* fault;
        int32_t result;
    } cases[] = {
        {"silent", RC_LINK},    {"badcheck", RC_VERIFY}, {"badlead", RC_LINK},
        {"status2", RC_LINK},   {"cut:3", RC_LINK},      {"junk:80FF01", RC_LINK},
        {"result:0x21", 0x21},  {"delay:300", RC_OK},    {"gap:60", RC_OK},
    };
    start_reader_on_line();
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(42), RC_OK);
    unsigned char data[8];
    for (const auto& c : cases) {
        reader().control(std::string("fault ") + c.fault);
        EXPECT_EQ(rd_str(0, 0, 8, data), c.result) << c.fault;
        // Whatever the broken reply left in the line is drained first.
        EXPECT_EQ(hand_shake(), RC_OK) << "after " << c.fault;
        EXPECT_EQ(inquire(0), RC_INQUIRE_OK) << "after " << c.fault;
    }
}

TEST_P(LineTest, CardMemoryAndSecurityCrossTheLine) {
    start_reader_on_line();
    reader().control("setsm 07A1B2C3");
    ASSERT_EQ(ic_init(slot().index(), 0), RC_DEVICE_OPEN);

    unsigned char header[4] = {0, 0, 0, 0};
    EXPECT_EQ(srd_4442(TAVRIX_DEVICE_HANDLE, 0, 4, header), RC_OK);
    EXPECT_EQ(std::vector<unsigned char>(header, header + 4),
              (std::vector<unsigned char>{0xA2, 0x13, 0x10, 0x91}));

    EXPECT_EQ(csc_4442(TAVRIX_DEVICE_HANDLE, 3, "A1B2C3"), RC_OK);
    // 0xFF alone, in pairs and at the end: telnet's command byte on RFC 2217.
    const unsigned char written[40] = {1, 0xFF, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xFF, 0xFF,
                                       21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 0xFF, 0xFF, 0xFF, 0xFE, 35, 36, 37, 38, 39, 0xFF};
    EXPECT_EQ(swr_4442(TAVRIX_DEVICE_HANDLE, 100, 40, written), RC_OK);
    char text[80];
    EXPECT_EQ(rd_asc(0, 100, 40, text), RC_OK);
    EXPECT_EQ(std::string(text, 80), packed(reader().control_line("mem 100 40")));

    char security[8];
    EXPECT_EQ(rd_sm(security), RC_OK);
    EXPECT_EQ(std::string(security, 8), "07A1B2C3");
    EXPECT_EQ(ic_exit(TAVRIX_DEVICE_HANDLE), RC_OK);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineTest, ::testing::ValuesIn(every_line()),
                         [](const ::testing::TestParamInfo<Line>& info) { return line_name(info.param); });
