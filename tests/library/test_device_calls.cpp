// The device-handle calls on the scripted port: card type probes, code
// presenters and writers, identification texts, the calls that answer at
// once, and the companion bridge off Windows.
#include <algorithm>
#include <string>
#include <vector>

#include "device_call_fixture.h"

using namespace tavrix;

// ---- card type probes ----

TEST_F(DeviceCallTest, ProbesSendTheirSelectAndReturnTheirNumberWhateverTheAnswer) {
    // The returned number belongs to the call and not to the frame: chk_24c64 and chk_ssf1101 send
    // the same select, yet return 7 and 53.
    const struct {
        const char* name;
        int32_t (*call)(int32_t);
        uint8_t card_type;
        int32_t number;
    } probes[] = {
        {"chk_4442", chk_4442, CARD_4442, 21},
        {"chk_card", chk_card, CARD_4442, 21},
        {"chk_24c64", chk_24c64, CARD_24C64, 7},
        {"chk_ssf1101", chk_ssf1101, CARD_24C64, 53},
    };
    // In order: success, refusal, silence, a wrong check byte, a data reply where a result is due,
    // and a reply that starts with 0x81 instead of 0x80. None of them may change the number, so a
    // probe's return value does not tell whether the card accepted the select.
    const Bytes answers[] = {ACK, fake::result_reply(3), {}, fake::with_wrong_check(ACK), fake::data_reply({0}),
                             {0x81, 0x01, 0x00, 0x7E}};
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        for (const Bytes& answer : answers) {
            // A silent or damaged answer can leave the link out of step, so each answer gets a
            // fresh start and cannot affect the next one.
            fresh();
            script({answer});
            EXPECT_EQ(p.call(ANY_HANDLE), p.number);
            // Comparing the whole recording also proves that a bad answer leads to no second
            // select.
            EXPECT_EQ(frames(), std::vector<Bytes>{fake::request(CMD_SELECT, {p.card_type})});
        }
        fresh();
        // A request that cannot be written is the one case here in which a probe gives up its
        // number and returns RC_LINK.
        port().fail_writes = 1;
        EXPECT_EQ(p.call(ANY_HANDLE), RC_LINK);
        EXPECT_TRUE(frames().empty());
    }
}

// A probe waits for its select's acknowledgement, so that the next call on
// a line that answers after a few milliseconds does not take it for its own.
TEST_F(DeviceCallTest, TheProbesAcknowledgementIsNotTheNextCallsReply) {
    port().answer(ACK, 5, 1);
    EXPECT_EQ(chk_4442(ANY_HANDLE), 21);
    port().answer(fake::data_reply({0x1E}), 5, 1);
    EXPECT_EQ(chkcom(0x1E), RC_OK);
    EXPECT_EQ(frames(), (std::vector<Bytes>{fake::request(CMD_SELECT, {CARD_4442}), fake::request(CMD_ECHO, {0x1E})}));
    EXPECT_TRUE(port().input.empty());
}

// ---- code presenters and code writers ----

namespace {

// The arguments are the handle, the code length in bytes and the code as hex text. Both presenter
// tests run over this table, so every function in it must send the same frames and reject the same
// input, whatever card its name mentions.
const struct {
    const char* name;
    int32_t (*call)(int32_t, int32_t, const char*);
} PRESENTERS[] = {
    {"csc_4442", csc_4442}, {"csc_4428", csc_4428},   {"csc_4406", csc_4406}, {"csc_4404", csc_4404},
    {"csc_1604", csc_1604}, {"csc_1604b", csc_1604b}, {"csc_102", csc_102},
};

// The signature matches that of the presenters, but the second argument has no effect here: a
// writer takes three bytes, which is six hex digits, whatever number is passed.
const struct {
    const char* name;
    int32_t (*call)(int32_t, int32_t, const char*);
} CODE_WRITERS[] = {
    {"wsc_4442", wsc_4442}, {"wsc_4428", wsc_4428},   {"wsc_4406", wsc_4406}, {"wsc_4404", wsc_4404},
    {"wsc_1604", wsc_1604}, {"wsc_1604b", wsc_1604b}, {"wsc_102", wsc_102},
};

}  // namespace

TEST_F(DeviceCallTest, PresentersSendTheCodeBlockOfZone0ThenTheCode) {
    const struct {
        const char* what;
        // Counted in bytes, so the text needs two digits for each. Only the low 16 bits matter:
        // 0x10002 becomes 2, and "FFee" gives FF EE.
        int32_t length;
        const char* text;
        // The decoded bytes expected in the data frame. An empty code still sends both frames, a
        // header with count 0 and a data frame without payload.
        Bytes code;
    } cases[] = {
        {"3 bytes, mixed case", 3, "a1B2c3", {0xA1, 0xB2, 0xC3}},
        {"nothing", 0, "", {}},
        {"10 bytes", 10, "00112233445566778899", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
        {"length 0x10002 is 2", 0x10002, "FFee", {0xFF, 0xEE}},
        {"text after the code is not read", 2, "0102zz", {0x01, 0x02}},
    };
    for (const auto& p : PRESENTERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.what);
            // The header is acknowledged each time, so a returned 0x09 can only come from the
            // reply to the data frame.
            for (uint8_t last : {0x00, 0x09}) {
                fresh();
                port().answer(ACK);
                port().answer(fake::result_reply(last));
                EXPECT_EQ(p.call(ANY_HANDLE, c.length, c.text), last);
                // For "a1B2c3" the header block is 00 00 00 03 and the data is A1 B2 C3. The last
                // byte of the block is the count, and the three zeros stay the same for every row.
                const std::vector<Bytes> expected = {
                    fake::request(CMD_CHECK_CODE, {0x00, 0x00, 0x00, static_cast<uint8_t>(c.code.size())}),
                    fake::request(CMD_DATA, c.code),
                };
                EXPECT_EQ(frames(), expected);
            }
        }
        SCOPED_TRACE(p.name);
        fresh();
        port().answer(fake::result_reply(0x03));
        // The text is valid, so the 0x03 returned here is the reader's refusal of the header,
        // handed through unchanged.
        EXPECT_EQ(p.call(ANY_HANDLE, 3, "A1B2C3"), 0x03);
        EXPECT_EQ(frames().size(), 1u) << "no code after a refused header";
    }
}

TEST_F(DeviceCallTest, PresentersRejectBadLengthsAndTextBeforeTheReader) {
    // Ten bytes is the longest code accepted, so 11 is the first length refused. 0x8000 read as a
    // signed 16-bit number is -32768. The character "/" comes just before "0" in ASCII, which
    // tests the lower edge of the digit range.
    const struct {
        const char* what;
        int32_t length;
        const char* text;
    } cases[] = {
        {"11 bytes", 11, "0011223344556677889900"},
        {"-1", -1, "00"},
        {"0x8000 is negative", 0x8000, "00"},
        {"bad first digit", 3, "A1G2C3"},
        {"bad last digit", 3, "A1B2C "},
        {"bad only pair", 1, "/0"},
    };
    for (const auto& p : PRESENTERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.what);
            fresh();
            EXPECT_EQ(p.call(ANY_HANDLE, c.length, c.text), RC_VERIFY);
            // The whole text has to be decoded before the header goes out. Otherwise "A1B2C ",
            // whose only fault is its last character, would be noticed with an exchange already
            // begun.
            expect_no_contact();
        }
    }
}

TEST_F(DeviceCallTest, CodeWritersIgnoreTheirSecondArgumentAndWriteThreeBytes) {
    for (const auto& w : CODE_WRITERS) {
        // With 2 a writer that used this argument would send two bytes, and with -1 it would
        // refuse the call. All four values must give the same two frames.
        for (int32_t ignored : {0, 2, -1, 0x7FFFFFFF}) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(ignored));
            fresh();
            port().answer(ACK);
            port().answer(fake::result_reply(0x0B));
            EXPECT_EQ(w.call(ANY_HANDLE, ignored, "0a1B2c"), 0x0B);
            // The header carries the fixed count 3, and "0a1B2c" decodes to 0A 1B 2C with digits
            // of either case.
            const std::vector<Bytes> expected = {
                {0x80, 0x0F, 0x00, 0x00, 0x00, 0x03, 0x6D},
                fake::request(CMD_DATA, {0x0A, 0x1B, 0x2C}),
            };
            EXPECT_EQ(frames(), expected);
        }
        SCOPED_TRACE(w.name);
        fresh();
        port().answer(fake::result_reply(0x02));
        EXPECT_EQ(w.call(ANY_HANDLE, 0, "0a1B2c"), 0x02);
        EXPECT_EQ(frames().size(), 1u);
        // The bad character stands first, last and in the middle, so each digit of a pair has to
        // be checked, and checked before any frame is sent.
        for (const char* bad : {"G00000", "00000g", "12 456"}) {
            fresh();
            EXPECT_EQ(w.call(ANY_HANDLE, 0, bad), RC_VERIFY) << bad;
            expect_no_contact();
        }
    }
}

// ---- identification texts ----

TEST_F(DeviceCallTest, IdentificationTextsCopyAtMostTheWholeText) {
    const std::string version = "QX-MEM V1.0       ";
    const std::string device_id(DEVICE_ID_TEXT, DEVICE_ID_TEXT + sizeof DEVICE_ID_TEXT);
    // sizeof would count a terminating zero, so this equality also requires that VERSION_TEXT has
    // none. The copies below therefore hold only the text and its padding spaces.
    ASSERT_EQ(std::string(VERSION_TEXT, VERSION_TEXT + sizeof VERSION_TEXT), version);
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, unsigned char*);
        // A reference to one of the strings above, which must outlive the table.
        const std::string& text;
    } calls[] = {
        {"srd_ver", srd_ver, version},       {"srd_snr", srd_snr, device_id},   {"srd_dvsc", srd_dvsc, device_id},
        {"swr_dvsc", swr_dvsc, device_id}, {"cmp_dvsc", cmp_dvsc, device_id},
    };
    const struct {
        // The length is taken as a signed 16-bit number: 0x1000B is 11, while 0x8000 is negative
        // and gives RC_VERIFY with nothing copied.
        int32_t length;
        int32_t rc;
        int copied;  // -1: the whole text
    } lengths[] = {
        {11, RC_OK, 11}, {18, RC_OK, 18}, {16, RC_OK, 16}, {100, RC_OK, -1}, {0, RC_OK, 0},
        {0x1000B, RC_OK, 11}, {-1, RC_VERIFY, 0}, {0x8000, RC_VERIFY, 0},
    };
    for (const auto& c : calls) {
        for (const auto& l : lengths) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(l.length));
            fresh();
            // The buffer is larger than the longest request of 100, so bytes written past the text
            // or past the length show up in the comparison.
            CallerBuffer buffer(120);
            EXPECT_EQ(c.call(ANY_HANDLE, l.length, buffer.data()), l.rc);
            // The shorter of text and length wins. With length 100 the version text gives 18
            // bytes, and the rest of the buffer must stay untouched, with no terminating zero
            // added.
            const size_t copied = l.copied < 0 ? c.text.size() : std::min(c.text.size(), static_cast<size_t>(l.copied));
            EXPECT_EQ(buffer.all(), buffer.holding(Bytes(c.text.begin(), c.text.begin() + static_cast<long>(copied))));
            expect_no_contact();
        }
    }
}

// ---- calls that answer at once ----

TEST_F(DeviceCallTest, ConstantAnswersContactNoReader) {
    // There is one table for each number of arguments, as the function pointer types differ. Only
    // this one needs a result column, because chk_baud answers 9600 and the calls in the other
    // tables all return RC_OK.
    const struct {
        const char* name;
        int32_t (*call)(int32_t);
        int32_t result;
    } one[] = {
        {"eral_ssf1101", eral_ssf1101, 0}, {"eral_93c46", eral_93c46, 0}, {"eral_93c46a", eral_93c46a, 0},
        {"auto_pull", auto_pull, 0},       {"psnl_102", psnl_102, 0},     {"psnl_1604", psnl_1604, 0},
        {"psnl_1604b", psnl_1604b, 0},     {"psnl_4404", psnl_4404, 0},   {"psnl_4406", psnl_4406, 0},
        {"chk_baud", chk_baud, 9600},
    };
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t);
    } two[] = {
        {"set_baud", set_baud},       {"setsc_md", setsc_md},         {"cpu_reset", cpu_reset},
        {"eswc_4406", eswc_4406},     {"fakefus_102", fakefus_102},   {"fakefus_1604", fakefus_1604},
        {"fakefus_1604b", fakefus_1604b}, {"fakefus_4404", fakefus_4404},
    };
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, int32_t);
    } three[] = {{"exp_dis", exp_dis}, {"prd_4442", prd_4442}, {"prd_4432", prd_4432}, {"ser_4404", ser_4404}};
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, int32_t, int32_t);
    } four[] = {
        {"ser_102", ser_102},         {"ser_1604", ser_1604},         {"ser_1604b", ser_1604b},
        {"wesc_102", wesc_102},       {"wesc_1604", wesc_1604},       {"wesc_1604b", wesc_1604b},
        {"wesc_4404", wesc_4404},     {"rdwpb_4418", rdwpb_4418},     {"rdwpb_4428", rdwpb_4428},
        {"wrwpb_4418", wrwpb_4418},   {"wrwpb_4428", wrwpb_4428},     {"sam_slt_reset", sam_slt_reset},
        {"set_code", set_code},
    };
    const struct {
        const char* name;
        int32_t (*call)(int32_t, int32_t, int32_t, int32_t, int32_t);
    } five[] = {{"cesc_102", cesc_102}, {"cesc_1604", cesc_1604}, {"cesc_1604b", cesc_1604b}, {"cesc_4404", cesc_4404}};

    // The same value fills every argument, so neither a zero or negative handle nor odd parameters
    // may change an answer or cause contact with the reader.
    for (int32_t a : {0, ANY_HANDLE, -1}) {
        SCOPED_TRACE(a);
        for (const auto& c : one) {
            fresh();
            EXPECT_EQ(c.call(a), c.result) << c.name;
            expect_no_contact();
        }
        for (const auto& c : two) {
            fresh();
            EXPECT_EQ(c.call(a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        for (const auto& c : three) {
            fresh();
            EXPECT_EQ(c.call(a, a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        for (const auto& c : four) {
            fresh();
            EXPECT_EQ(c.call(a, a, a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        for (const auto& c : five) {
            fresh();
            EXPECT_EQ(c.call(a, a, a, a, a), RC_OK) << c.name;
            expect_no_contact();
        }
        fresh();
        // The only call here with six arguments, so it is made directly instead of through a
        // table.
        EXPECT_EQ(sam_slt_protocol(a, a, a, a, a, a), RC_OK);
        expect_no_contact();

        fresh();
        // The outer two elements are guards: val_read must store 0 in the middle one and leave its
        // neighbours at 77.
        int32_t value[3] = {77, 77, 77};
        EXPECT_EQ(val_read(a, &value[1]), RC_OK);
        EXPECT_EQ(value[0], 77);
        EXPECT_EQ(value[1], 0);
        EXPECT_EQ(value[2], 77);
        expect_no_contact();
    }
}

// ---- the companion bridge, which has no companion off Windows ----

TEST_F(DeviceCallTest, BridgeCallsReportALinkFailureAndTouchNothing) {
    CallerBuffer a(16), b(16), c(16), d(16);
    void* p1 = a.data();
    void* p2 = b.data();
    void* p3 = c.data();
    void* p4 = d.data();
    // The calls run while this table is being built, one after another in the order written. The
    // buffer checks that follow the table therefore cover all of them together.
    const struct {
        const char* name;
        int32_t result;
    } results[] = {
        {"ic_encrypt", ic_encrypt(p1, p2, 8, p3)},
        {"ic_decrypt", ic_decrypt(p1, p2, 8, p3)},
        {"DES_Encrypt", DES_Encrypt(p1, 8, p2, p3, p4)},
        {"DES_Decrypt", DES_Decrypt(p1, 8, p2, p3, p4)},
        {"lib_ver", lib_ver(p1)},
        {"asc_hex", asc_hex(p1, p2, p3)},
        {"hex_asc", hex_asc(p1, p2, p3)},
        {"asc_asc", asc_asc(p1, p2, p3)},
        {"short_uchar", short_uchar(0x12345, p1)},
        {"float_uchar", float_uchar(p1, p2)},
        {"uchar_float", uchar_float(p1, p2)},
        {"uchar_short", uchar_short(p1, p2)},
        {"long_uchar", long_uchar(p1, p2)},
        {"uchar_long", uchar_long(p1, p2)},
    };
    for (const auto& r : results) EXPECT_EQ(r.result, RC_LINK) << r.name;
    // Each buffer must be as it was created, including those a call would use for its output, so a
    // caller cannot expect even a cleared result after RC_LINK.
    for (const CallerBuffer* buffer : {&a, &b, &c, &d}) EXPECT_EQ(buffer->all(), buffer->holding({}));
    expect_no_contact();
}
