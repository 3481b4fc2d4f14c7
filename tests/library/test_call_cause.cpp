// tavrix_last_error and tavrix_result_text: every cause the port, the
// transport and the reader commands know, in the words a host reads, with
// a log open and without; a success clears the cause; the caller's buffer
// is never written past its size; each thread keeps its own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "caller_buffer.h"
#include "link_fixture.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace {

using fake::Bytes;
using namespace tavrix;

std::string last_error() {
    char text[512];
    const int32_t length = tavrix_last_error(text, sizeof text);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(text)));
    return text;
}

// A data reply of count bytes, cut after its first kept bytes.
Bytes cut_data_reply(uint32_t count, uint32_t kept) {
    Bytes reply = fake::data_reply(Bytes(count, 0x5A));
    reply.resize(kept);
    return reply;
}

unsigned char data[64];

struct Cause {
    const char* name;
    std::function<void(fake::Port&)> script;
    std::function<int32_t()> call;
    int32_t result;
    std::string text;
};

const std::string FAKE_REASON = fake::FAILURE_REASON;

// Each case runs on COM1 open (the open's own cases open COM2).
const Cause CAUSES[] = {
    {"no answer", [](fake::Port& p) { p.no_answer(); }, [] { return chkcom(0x1E); }, RC_LINK,
     "chkcom: ECHO value 0x1E: no reply within 1000 ms"},
    {"a reply that stops part-way", [](fake::Port& p) { p.answer(cut_data_reply(32, 31)); },
     [] { return rd_str(0, 0x0500, 32, data); }, RC_LINK,
     "rd_str: READ zone 0 address 0x0500 count 32: the reply stopped after 31 of 35 bytes"},
    {"a reply that stops after its lead", [](fake::Port& p) { p.answer({FRAME_LEAD}); }, [] { return power_on(); },
     RC_LINK, "power_on: POWER on: the reply stopped after 1 byte"},
    {"a result reply that stops before its check byte",
     [](fake::Port& p) { p.answer({FRAME_LEAD, REPLY_RESULT, 0x00}); }, [] { return power_on(); }, RC_LINK,
     "power_on: POWER on: the reply stopped after 3 of 4 bytes"},
    {"a wrong lead byte", [](fake::Port& p) { p.answer({0x12, 0x01, 0x00, 0x7E}); }, [] { return power_on(); },
     RC_LINK, "power_on: POWER on: a reply with a wrong lead byte (0x12)"},
    {"a status of no kind", [](fake::Port& p) { p.answer({FRAME_LEAD, 0x02, 0x00, 0x7E}); },
     [] { return power_on(); }, RC_LINK, "power_on: POWER on: a reply of no known kind (status 0x02)"},
    {"a wrong check byte", [](fake::Port& p) { p.answer(fake::with_wrong_check(fake::result_reply(0))); },
     [] { return power_on(); }, RC_VERIFY,
     "power_on: POWER on: the reply came whole, but its check byte is wrong: noise on the line, or the wrong speed"},
    {"a refused write", [](fake::Port& p) { p.fail_writes = 1; }, [] { return power_on(); }, RC_LINK,
     "power_on: POWER on: write refused by the system: " + FAKE_REASON},
    {"the reader's result byte", [](fake::Port& p) { p.answer(fake::result_reply(0x57)); },
     [] { return sele_card(CARD_4442); }, 0x57,
     "sele_card: SELECT card type 42: the reader refused the command: result byte 0x57"},
    {"the reader's result byte 4, not a link failure", [](fake::Port& p) { p.answer(fake::result_reply(4)); },
     [] { return power_on(); }, 4, "power_on: POWER on: the reader refused the command: result byte 0x04"},
    {"a refused code in the data phase",
     [](fake::Port& p) {
         p.answer(fake::result_reply(0));
         p.answer(fake::result_reply(0x57));
     },
     [] { return chk_sc(0, 3, "A1B2C3"); }, 0x57,
     "chk_sc: DATA 3 bytes for CHECK_CODE: the reader refused the command: result byte 0x57"},
    {"a result where data was due", [](fake::Port& p) { p.answer(fake::result_reply(0x31)); },
     [] { return rd_str(0, 0x20, 4, data); }, 0x31,
     "rd_str: READ zone 0 address 0x0020 count 4: the reader refused the command: result byte 0x31"},
    {"result 0 where data was due", [](fake::Port& p) { p.answer(fake::result_reply(0)); },
     [] { return rd_str(0, 0x20, 4, data); }, RC_LINK,
     "rd_str: READ zone 0 address 0x0020 count 4: the reader answered result 0 where data was due"},
    {"data where a result was due", [](fake::Port& p) { p.answer(fake::data_reply({0x00})); },
     [] { return power_on(); }, RC_LINK, "power_on: POWER on: a data reply came where a result was due"},
    {"an echo of other bytes", [](fake::Port& p) { p.answer(fake::data_reply({0x06})); },
     [] { return chkcom(0x05); }, RC_VERIFY, "chkcom: ECHO value 0x05: the reply did not repeat what was sent"},
    {"a result where the echo was due", [](fake::Port& p) { p.answer(fake::result_reply(0)); },
     [] { return chkcom(0x05); }, RC_VERIFY,
     "chkcom: ECHO value 0x05: a result reply came where the repeat of what was sent was due"},
    {"bytes after an acknowledgement",
     [](fake::Port& p) { p.answer(fake::joined({fake::result_reply(0), {0x12}})); },
     [] { return chk_sc(0, 3, "A1B2C3"); }, RC_LINK,
     "chk_sc: CHECK_CODE zone 0 length 3: bytes followed the acknowledgement: it may have been an earlier "
     "request's"},
    {"a line that never stops sending", [](fake::Port& p) { p.send(Bytes(4000, 0x33), 0, 1); },
     [] { return power_on(); }, RC_LINK,
     "power_on: bytes were still coming after " + std::to_string(RESYNC_DEADLINE_MS) +
         " ms of draining before the request: a second program or device may be sending"},
    {"a line that cannot be resynchronised",
     [](fake::Port& p) {
         p.answer(cut_data_reply(4, 3));
         p.no_answer();
     },
     [] {
         rd_str(0, 0x20, 4, data);
         return power_on();
     },
     RC_LINK,
     "power_on: ECHO value 0x01: an earlier reply broke off and the line could not be resynchronised: no echo "
     "within 1000 ms of the last byte"},
    {"an argument refused before anything is sent", [](fake::Port&) {}, [] { return chk_sc(0, 3, "A1B2ZZ"); },
     RC_VERIFY, "chk_sc: an argument is outside its limits, or its hex text is not hex: nothing was sent"},
    {"a call without the port refusing its argument", [](fake::Port&) {},
     [] {
         char text[] = "AABBCC";
         return encryp_asc(1, "0102ZZ", text);
     },
     RC_VERIFY, "encryp_asc: an argument is outside its limits, or its hex text is not hex: nothing was sent"},
    {"a port index out of range", [](fake::Port&) {}, [] { return init_com(8); }, RC_LINK,
     "init_com: port index 8 names no port: the library serves 0 to 7 (COM1 to COM8)"},
    {"a port that does not open", [](fake::Port& p) { p.fail_open = true; }, [] { return init_com(1); }, RC_LINK,
     "init_com: COM2 (COM2): " + FAKE_REASON},
    {"a port held already", [](fake::Port&) {}, [] { return ic_init(0, 0); }, RC_LINK,
     "ic_init: COM1 (COM1): " + FAKE_REASON},
    {"a line that refuses its settings", [](fake::Port& p) { p.fail_configure = true; },
     [] { return auto_init(1, 0); }, RC_LINK,
     "auto_init: COM2 (COM2): opened, but refused 9600 baud 8N1: " + FAKE_REASON},
    {"a port variable naming no device", [](fake::Port& p) { p.settings["TAVRIX_COM2"] = "/dev/ttyUSB0"; },
     [] { return init_com(1); }, RC_LINK,
     "init_com: COM2: TAVRIX_COM2=\"/dev/ttyUSB0\" names no device this system opens: nothing opened"},
    {"a close the system refuses", [](fake::Port& p) { p.fail_close = true; }, [] { return close_com(); }, RC_LINK,
     "close_com: the system refused the close: " + FAKE_REASON},
    {"a close with no port open",
     [](fake::Port&) {}, [] {
         close_com();
         return ic_exit(0);
     },
     RC_LINK, "ic_exit: no port is open"},
    {"a call after the close", [](fake::Port&) {}, [] {
         close_com();
         return power_on();
     },
     RC_LINK, "power_on: no port is open"},
};

class CallCauseTest : public LinkTest {};

// The same words whether a log is open or not, and the log unchanged in
// its frames by the noting.
TEST_F(CallCauseTest, EachCauseReadsAsItsCallItsStageAndWhatHappened) {
    for (const bool logged : {false, true}) {
        for (const Cause& c : CAUSES) {
            SCOPED_TRACE(std::string(c.name) + (logged ? ", logged" : ", no log"));
            fake::reset();
            if (logged) port().settings[LOG_VARIABLE] = "host.log";
            open_reader();
            ASSERT_EQ(last_error(), "");
            c.script(port());
            EXPECT_EQ(c.call(), c.result);
            EXPECT_EQ(last_error(), c.text);
            EXPECT_EQ(port().log_files.count("host.log"), logged ? 1u : 0u);
        }
    }
}

// The cause stays until a call on the thread succeeds, also one that uses
// no port; the successes that are not 0 count, and a probe that sets the
// reader's answer aside succeeds.
TEST_F(CallCauseTest, ASuccessClearsTheCause) {
    const struct {
        const char* name;
        std::function<void(fake::Port&)> script;
        std::function<int32_t()> call;
        int32_t result;
    } successes[] = {
        {"RC_OK", [](fake::Port& p) { p.answer(fake::result_reply(0)); }, [] { return power_on(); }, RC_OK},
        {"inquire's 100", [](fake::Port& p) { p.answer(fake::data_reply({0x1E})); }, [] { return inquire(0); },
         RC_INQUIRE_OK},
        {"ic_init's 128", [](fake::Port&) {}, [] { return ic_init(1, 0); }, RC_DEVICE_OPEN},
        {"a probe whose select the reader refused", [](fake::Port& p) { p.answer(fake::result_reply(0x57)); },
         [] { return chk_4442(0); }, 21},
        {"a call without the port", [](fake::Port&) {},
         [] {
             char text[] = "AABBCC";
             return encryp_asc(1, "010203", text);
         },
         RC_OK},
    };
    for (const auto& s : successes) {
        SCOPED_TRACE(s.name);
        restart();
        port().answer(fake::result_reply(0x31));
        ASSERT_EQ(power_on(), 0x31);
        ASSERT_NE(last_error(), "");
        s.script(port());
        EXPECT_EQ(s.call(), s.result);
        EXPECT_EQ(last_error(), "");
    }
}

// A call whose line must be resynchronised first names the echo that
// failed, not the request it never reached.
TEST_F(CallCauseTest, AFailedResyncNamesTheEchoNotTheRequestAfterIt) {
    open_reader();
    port().answer(cut_data_reply(4, 3));
    ASSERT_EQ(rd_str(0, 0x20, 4, data), RC_LINK);
    EXPECT_EQ(last_error(), "rd_str: READ zone 0 address 0x0020 count 4: the reply stopped after 3 of 7 bytes");
    port().fail_writes = 1;
    ASSERT_EQ(power_on(), RC_LINK);
    EXPECT_EQ(last_error(), "power_on: ECHO value 0x01: write refused by the system: " + FAKE_REASON);
}

TEST_F(CallCauseTest, TheCallerBufferIsNeverWrittenPastItsSize) {
    open_reader();
    port().no_answer();
    ASSERT_EQ(chkcom(0x1E), RC_LINK);
    const std::string whole = "chkcom: ECHO value 0x1E: no reply within 1000 ms";
    const int32_t length = static_cast<int32_t>(whole.size());
    for (const int32_t size : {1, 2, 10, length, length + 1, length + 40}) {
        SCOPED_TRACE(size);
        CallerBuffer buffer(static_cast<size_t>(size));
        EXPECT_EQ(tavrix_last_error(buffer.text(), size), length);
        const size_t written = static_cast<size_t>(size - 1 < length ? size - 1 : length);
        std::vector<uint8_t> expected(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(written));
        expected.push_back(0);
        EXPECT_EQ(buffer.all(), buffer.holding(expected));
    }
    for (const int32_t size : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(size);
        CallerBuffer buffer(8);
        EXPECT_EQ(tavrix_last_error(buffer.text(), size), length);
        EXPECT_EQ(buffer.all(), buffer.untouched());
    }
    EXPECT_EQ(tavrix_last_error(nullptr, 100), length);
    // Reading the cause changes it no more than reading a result's text.
    EXPECT_NE(tavrix_result_text(RC_LINK), nullptr);
    EXPECT_EQ(last_error(), whole);
}

// Another thread's failure and success leave this thread's cause alone.
TEST_F(CallCauseTest, EachThreadKeepsItsOwnCause) {
    open_reader();
    port().answer(fake::result_reply(0x31));
    ASSERT_EQ(power_on(), 0x31);
    std::string other_before, other_after;
    std::thread other([&] {
        other_before = last_error();
        port().answer(fake::result_reply(0x57));
        sele_card(CARD_4442);
        other_after = last_error();
    });
    other.join();
    EXPECT_EQ(other_before, "");
    EXPECT_EQ(other_after, "sele_card: SELECT card type 42: the reader refused the command: result byte 0x57");
    EXPECT_EQ(last_error(), "power_on: POWER on: the reader refused the command: result byte 0x31");
}

TEST(ResultText, TheLibrarysCodesInWordsAndEveryOtherByteAsTheReadersRefusal) {
    const struct {
        int32_t code;
        const char* starts;
    } own[] = {
        {RC_OK, "success"},
        {RC_LINK, "link failure: "},
        {RC_VERIFY, "verification failure: "},
        {RC_RECORD, "the card holds no guest record"},
        {RC_CARD_TYPE, "the card lacks the 4442 answer-to-reset header"},
        {RC_INQUIRE_OK, "success of inquire: the reader answers"},
        {RC_DEVICE_OPEN, "success of ic_init and auto_init: the port is open"},
        {-1, "not a result this library gives"},
        {256, "not a result this library gives"},
        {INT32_MIN, "not a result this library gives"},
        {INT32_MAX, "not a result this library gives"},
    };
    for (const auto& o : own) {
        SCOPED_TRACE(o.code);
        const std::string text = tavrix_result_text(o.code);
        EXPECT_EQ(text.rfind(o.starts, 0), 0u) << text;
    }
    for (int32_t code = 1; code <= 255; ++code) {
        if (code == RC_LINK || code == RC_VERIFY || code == RC_RECORD || code == RC_CARD_TYPE ||
            code == RC_INQUIRE_OK || code == RC_DEVICE_OPEN) {
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(code));
        EXPECT_EQ(std::string(tavrix_result_text(code)),
                  std::string("the reader refused the command: result byte ") + hex);
        // The same constant text each time: a host may keep the pointer.
        EXPECT_EQ(tavrix_result_text(code), tavrix_result_text(code));
    }
}

}  // namespace
