// The table of operations without a reader: each parse refuses bad input
// with the tool's words before any call, and each run, on a scripted card
// library, makes the tool's calls in their order and returns what it did:
// the attempts left, the stage of a failure, how far a transfer got.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include "fake_card_library.h"
#include "operations/operation.h"
#include "operations/operation_text.h"
#include "results.h"
#include "tool_messages.h"

using namespace tavrix::cli;

namespace {

using Calls = std::vector<std::string>;

std::string scratch_file(const std::string& name, const std::string& contents) {
    const std::string path = ::testing::TempDir() + "tavrix_operations_" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

class Operations : public ::testing::Test {
protected:
    // The operation parsed and run on the fake card through port 1.
    Result run(const std::string& name, Fields input, const std::string& card = "4442") {
        input.text("card", card);
        request = operation(name).parse(input);
        Observer observer;
        observer.progress = [this](Stage stage, uint32_t done, uint32_t total) {
            progress.emplace_back(stage, done, total);
        };
        observer.cancelled = [this] { return cancel_after_steps >= 0 && progress.size() > static_cast<size_t>(cancel_after_steps); };
        Session session{1, TracedCalls(tracer, library.library()), observer};
        return operation(name).run(request, session);
    }
    std::string message(const Result& result) {
        return failure_message(request, result, e2e::LOCKED_HINT, e2e::LAST_ATTEMPT_HINT);
    }

    fake::CardLibrary library;
    Tracer tracer{false, false};
    Request request;
    std::vector<std::tuple<Stage, uint32_t, uint32_t>> progress;
    int cancel_after_steps = -1;
};

const Calls OPEN_AND_POWER = {"init_com", "power_on", "sele_card"};
const Calls POWER_OFF_AND_CLOSE = {"power_off", "close_com"};

Calls joined(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(OperationParse, BadInputIsRefusedWithTheToolsWords) {
    const std::string short_image = scratch_file("short.bin", std::string(10, '\xFF'));
    const std::string long_image = scratch_file("long.bin", std::string(257, '\xFF'));
    const std::string short_guest = scratch_file("guest.txt", std::string(190, '0'));
    const std::string missing = ::testing::TempDir() + "tavrix_operations_none.bin";
    const struct {
        const char* operation;
        Fields input;
        std::string message;
    } cases[] = {
        {"read", Fields().text("address", "x").text("length", "1"),
         "the address must be a number (decimal, or hex with 0x): \"x\""},
        {"read", Fields().text("address", "300").text("length", "1"), "the address 300 is above 256"},
        {"read", Fields().text("address", "0").text("length", "0"), "the length must be at least 1"},
        {"read", Fields().text("address", "250").text("length", "10"), "10 bytes at 0x00FA lie outside the 256-byte 4442 card"},
        {"write", Fields().text("address", "16"),
         "no data to write was given: give it as hex text after the address (tavrix write 16 A1B2C3) or from a "
         "file with --file FILE"},
        {"write", Fields().text("address", "16").text("hex", "AA").text("file", short_image),
         "give the data either as hex text or with --file, not both"},
        {"write", Fields().text("address", "16").text("hex", "ZZ"), "bad hex text in the data at pair 1"},
        {"write", Fields().text("address", "255").text("hex", "AABB"), "2 bytes at 0x00FF lie outside the 256-byte 4442 card"},
        {"write", Fields().text("address", "16").text("hex", "AA").text("code", "FFFF"),
         "the code of a 4442 card is 3 bytes (6 hex digits)"},
        {"write", Fields().text("address", "16").text("file", missing), "cannot read " + missing + ": No such file or directory"},
        {"restore", Fields().text("file", short_image), short_image + " holds 10 bytes; a 4442 card holds 256"},
        {"restore", Fields().text("file", long_image), long_image + " holds more than 256 bytes; a 4442 card holds 256"},
        {"code present", Fields().text("code", "GG0000"), "bad hex text in the code at pair 1"},
        {"code change", Fields().text("code", "FFFFFF").text("new_code", "12345"), "hex text in the new code has an odd number of digits (5)"},
        {"code write", Fields().text("code", "FFFF").text("new_code", "123456"), "the code of a 4442 card is 3 bytes (6 hex digits)"},
        {"guest write", Fields().text("file", short_guest).text("code", "123456"),
         short_guest + " holds 190 hex digits; a guest card takes 192"},
        {"guest write", Fields().text("text", std::string(192, '0')).text("code", "1234"), "the card code is 3 bytes (6 hex digits)"},
        {"guest format", Fields().text("new_code", "123456").text("code", "FFFF"), "the code of a 4442 card is 3 bytes (6 hex digits)"},
        {"cipher", Fields().text("key", "1A2B").text("text", "000102"), "the key is 3 bytes (6 hex digits)"},
        {"cipher", Fields().text("key", "1A2B3C").text("text", "0001"),
         "the data is whole groups of 3 bytes (a multiple of 6 hex digits); it has 4 digits"},
        {"beep", Fields().text("value", "256"), "the beep value 256 is above 255"},
        {"power", Fields().text("on", "yes"), "on must be true or false"},
    };
    for (const auto& c : cases) {
        Fields input = c.input;
        input.text("card", "4442");
        try {
            operation(c.operation).parse(input);
            ADD_FAILURE() << c.operation << " took input it should refuse: " << c.message;
        } catch (const Failure& refused) {
            EXPECT_EQ(refused.what(), c.message) << c.operation;
            EXPECT_EQ(refused.status(), EXIT_BAD_INPUT) << c.operation;
        }
    }
}

TEST(OperationParse, WhatACardTypeLacksIsRefusedByName) {
    const struct {
        const char* operation;
        Fields input;
        std::string message;
    } cases[] = {
        {"code present", Fields().text("code", "FFFFFF"), "a 24c02 card has no security code"},
        {"security", Fields(), "a 24c02 card has no security memory"},
        {"protect", Fields(), "a 24c02 card has no protection memory"},
        {"write", Fields().text("address", "0").text("hex", "AA").text("code", "FFFFFF"), "a 24c02 card has no security code"},
    };
    for (const auto& c : cases) {
        Fields input = c.input;
        input.text("card", "24c02");
        try {
            operation(c.operation).parse(input);
            ADD_FAILURE() << c.operation;
        } catch (const Failure& refused) {
            EXPECT_EQ(refused.what(), c.message) << c.operation;
        }
    }
}

// The console's form: a list of spans with JSON numbers for addresses.
TEST(OperationParse, ListedSpansAreCheckedAsTheNumbersTheyAre) {
    auto address = [](Field::Kind kind, uint64_t whole, const std::string& text) {
        Field field;
        field.kind = kind;
        field.whole = whole;
        field.text = text;
        return field;
    };
    auto spans = [](std::vector<Fields> items) {
        Field list;
        list.kind = Field::Kind::list;
        list.items = std::move(items);
        return list;
    };
    auto span = [](Field at, const std::string& hex) {
        Fields item;
        item.named["address"] = std::move(at);
        item.text("hex", hex);
        return item;
    };
    const struct {
        Field list;
        std::string message;
    } cases[] = {
        {spans({span(address(Field::Kind::whole, 4294967312u, "4294967312"), "AA")}),
         "the address 4294967312 lies outside the 256-byte 4442 card"},
        {spans({span(address(Field::Kind::negative, 0, "-1"), "AA")}), "the address -1 is below 0"},
        {spans({span(address(Field::Kind::fraction, 0, "16.5"), "AA")}), "each span needs an address, a whole number from 0"},
        {spans({span(address(Field::Kind::whole, 255, "255"), "AABB")}), "2 bytes at 0x00FF lie outside the 256-byte 4442 card"},
        {spans({span(address(Field::Kind::whole, 16, "16"), "")}), "no data to write at 0x0010"},
        {spans({}), "no bytes to write"},
    };
    for (const auto& c : cases) {
        Fields input;
        input.text("card", "4442").text("code", "FFFFFF");
        input.named["spans"] = c.list;
        try {
            operation("write").parse(input);
            ADD_FAILURE() << c.message;
        } catch (const Failure& refused) {
            EXPECT_EQ(refused.what(), c.message);
        }
    }
    // Where the code must come with the write, a card with one needs it.
    Fields input;
    input.text("card", "4442").flag("code_required", true);
    input.named["spans"] = spans({span(address(Field::Kind::whole, 16, "16"), "AA")});
    EXPECT_THROW(
        {
            try {
                operation("write").parse(input);
            } catch (const Failure& refused) {
                EXPECT_EQ(std::string(refused.what()), "a 4442 card takes writes only after its code: give the code");
                throw;
            }
        },
        Failure);
}

// Each operation that presents the card code, with a wrong one.
struct CodeCase {
    const char* operation;
    Fields input;
};
std::vector<CodeCase> code_cases(const std::string& code) {
    return {
        {"write", Fields().text("address", "0x20").text("hex", "A1").text("code", code)},
        {"code present", Fields().text("code", code)},
        {"code change", Fields().text("code", code).text("new_code", "111111")},
        {"code write", Fields().text("code", code).text("new_code", "111111")},
        {"security", Fields().text("code", code)},
        {"guest format", Fields().text("code", code).text("new_code", "111111")},
    };
}

TEST_F(Operations, EveryRefusedCodeCarriesTheAttemptsLeft) {
    for (const CodeCase& c : code_cases("123456")) {
        library.calls.clear();
        library.counter = 0x07;
        const Result result = run(c.operation, c.input);
        ASSERT_TRUE(result.failure) << c.operation;
        EXPECT_EQ(result.failure->stage, Stage::present_code) << c.operation;
        EXPECT_EQ(result.failure->code, 0x57);
        EXPECT_TRUE(result.code_presented);
        EXPECT_EQ(result.attempts_before, 3) << c.operation;
        EXPECT_EQ(result.attempts_left, 2) << c.operation;
        EXPECT_EQ(message(result), "presenting the code: " + e2e::refused(0x57) + "; 2 attempts left") << c.operation;
        EXPECT_EQ(failure_status(*result.failure), EXIT_REFUSED);
        // The counter read before the code and again after its refusal.
        EXPECT_EQ(library.calls, joined({OPEN_AND_POWER, {"rd_sm_str", "chk_sc", "rd_sm_str"}, POWER_OFF_AND_CLOSE}))
            << c.operation;
    }
}

TEST_F(Operations, NoCodeGoesToACardWithOneAttemptLeftUnlessAskedNorToABlockedOne) {
    const struct {
        uint8_t counter;
        bool last_attempt;
        Stage stage;
        std::string message;
    } cases[] = {
        {0x01, false, Stage::last_attempt, e2e::LAST_ATTEMPT_STOP + e2e::LAST_ATTEMPT_HINT},
        {0x02, false, Stage::last_attempt, e2e::LAST_ATTEMPT_STOP + e2e::LAST_ATTEMPT_HINT},  // one bit under the mask
        {0x00, false, Stage::blocked, e2e::BLOCKED_STOP},
        {0x00, true, Stage::blocked, e2e::BLOCKED_STOP},
    };
    for (const auto& k : cases) {
        for (CodeCase& c : code_cases("FFFFFF")) {
            library.calls.clear();
            library.counter = k.counter;
            const Result result = run(c.operation, c.input.flag("last_attempt", k.last_attempt));
            ASSERT_TRUE(result.failure) << c.operation;
            EXPECT_EQ(result.failure->stage, k.stage) << c.operation << " " << int(k.counter);
            EXPECT_FALSE(result.code_presented);
            EXPECT_EQ(result.attempts_left, k.stage == Stage::blocked ? 0 : 1);
            EXPECT_EQ(message(result), k.message) << c.operation;
            EXPECT_EQ(failure_status(*result.failure), EXIT_REFUSED);
            EXPECT_EQ(library.calls, joined({OPEN_AND_POWER, {"rd_sm_str"}, POWER_OFF_AND_CLOSE})) << c.operation;
        }
    }
    // Asked for, the last attempt is made; the right code restores the counter.
    const uint8_t header[] = {0xA2, 0x13, 0x10, 0x91};  // a 4442's, for the guest format
    std::copy(header, header + 4, library.memory.begin());
    for (CodeCase& c : code_cases("FFFFFF")) {
        library.code = "FFFFFF";
        library.calls.clear();
        library.counter = 0x01;
        const Result result = run(c.operation, c.input.flag("last_attempt", true));
        EXPECT_FALSE(result.failure) << c.operation << ": " << (result.failure ? message(result) : "");
        EXPECT_TRUE(result.code_presented);
        EXPECT_EQ(library.counter, 0x07) << c.operation;
    }
}

TEST_F(Operations, AWriteRefusedForWantOfTheCodeSaysSoOnlyWhereACodeWouldHelp) {
    const struct {
        const char* card;
        const char* code;
        bool code_missing;
    } cases[] = {{"4442", "", true}, {"4442", "FFFFFF", false}, {"24c02", "", false}};
    for (const auto& c : cases) {
        library.fail_next("write", 0x55);
        const Result result = run("write", Fields().text("address", "0x20").text("hex", "A1B2C3").text("code", c.code), c.card);
        ASSERT_TRUE(result.failure) << c.card;
        EXPECT_EQ(result.failure->stage, Stage::write);
        EXPECT_EQ(result.failure->code_missing, c.code_missing) << c.card << " " << c.code;
        EXPECT_EQ(message(result), "writing 3 bytes at 0x0020: " + e2e::refused(0x55) + (c.code_missing ? e2e::LOCKED_HINT : ""));
    }
}

TEST_F(Operations, AFailedPieceNamesItsStageAndHowFarTheReadGot) {
    library.fail_next("read", RC_OK);
    library.fail_next("read", 0x52);
    const Result result = run("dump", Fields());
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->stage, Stage::read);
    EXPECT_EQ(result.failure->address, 128u);
    EXPECT_EQ(result.failure->length, 128u);
    EXPECT_EQ(result.moved, 128u);
    EXPECT_EQ(result.total, 256u);
    // The dump keeps the bytes it read, and says how many.
    EXPECT_TRUE(result.partial);
    EXPECT_EQ(result.bytes, Bytes(library.memory.begin(), library.memory.begin() + 128));
    EXPECT_EQ(message(result), "reading 128 bytes at 0x0080: " + e2e::refused(0x52) + "; 128 of 256 bytes were read");
    EXPECT_EQ(library.calls, joined({OPEN_AND_POWER, {"read", "read"}, POWER_OFF_AND_CLOSE}));
}

TEST_F(Operations, ProgressComesAfterEachStepAndACancelStopsBetweenThem) {
    const Result whole = run("dump", Fields(), "4428");  // 1024 bytes, 8 steps
    ASSERT_FALSE(whole.failure);
    EXPECT_EQ(whole.bytes.size(), 1024u);
    ASSERT_EQ(progress.size(), 9u);
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], std::make_tuple(Stage::read, static_cast<uint32_t>(128 * i), 1024u)) << i;

    progress.clear();
    library.calls.clear();
    cancel_after_steps = 2;  // asked once more than the start and one step were told
    const Result cancelled = run("dump", Fields(), "4428");
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.failure);
    EXPECT_EQ(cancelled.moved, 256u);
    EXPECT_EQ(library.calls, joined({OPEN_AND_POWER, {"read", "read"}, POWER_OFF_AND_CLOSE}));
}

TEST_F(Operations, AVerifiedWriteNamesTheFirstByteThatDiffers) {
    library.stuck = {0x21};
    const Result result = run("write", Fields().text("address", "0x20").text("hex", "A1B2C3").flag("verify", true));
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->stage, Stage::verify);
    EXPECT_EQ(result.failure->differs_at, 0x21u);
    EXPECT_EQ(message(result), "wrote 3 bytes at 0x0020, but the card holds other data at 0x0021");
    EXPECT_EQ(failure_status(*result.failure), EXIT_REFUSED);
    EXPECT_EQ(library.calls, joined({OPEN_AND_POWER, {"write", "read"}, POWER_OFF_AND_CLOSE}));

    library.stuck.clear();
    const Result verified = run("write", Fields().text("address", "0x20").text("hex", "A1B2C3").flag("verify", true));
    ASSERT_FALSE(verified.failure);
    ASSERT_EQ(verified.spans.size(), 1u);
    EXPECT_EQ(verified.spans[0].data, (Bytes{0xA1, 0xB2, 0xC3}));  // as read back
}

TEST_F(Operations, APortThatWillNotOpenIsClosedAgainAndTouchesNoCard) {
    library.fail_next("init_com", RC_LINK);
    const Result result = run("read", Fields().text("address", "0").text("length", "4"));
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->stage, Stage::open);
    EXPECT_EQ(result.failure->port, 1);
    EXPECT_EQ(failure_status(*result.failure), EXIT_LINK);
    EXPECT_EQ(library.calls, (Calls{"init_com", "close_com"}));
}

TEST_F(Operations, ACardThatWillNotPowerOrSelectIsNotPoweredOff) {
    for (const char* call : {"power_on", "sele_card"}) {
        library.calls.clear();
        library.fail_next(call, RC_LINK);
        const Result result = run("read", Fields().text("address", "0").text("length", "4"));
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->stage, std::string(call) == "power_on" ? Stage::power_on : Stage::select);
        EXPECT_EQ(failure_status(*result.failure), EXIT_LINK);
        Calls expected = {"init_com", "power_on"};
        if (std::string(call) == "sele_card") expected.push_back("sele_card");
        expected.push_back("close_com");
        EXPECT_EQ(library.calls, expected) << call;
        EXPECT_EQ(message(result), (std::string(call) == "power_on" ? "card power on: " : "selecting card type 4442: ") +
                                       e2e::LINK_FAILURE);
    }
}

TEST_F(Operations, AGuestWriteRefusalSaysWhetherTheCodeUsedAnAttempt) {
    library.code = "654321";
    const Result result = run("guest write", Fields().text("text", std::string(192, '0')).text("code", "123456"));
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->stage, Stage::write_guest);
    EXPECT_EQ(result.attempts_before, 3);
    EXPECT_EQ(result.attempts_left, 2);
    EXPECT_EQ(message(result), "writing the guest card: " + e2e::refused(0x57) + e2e::attempt_used("2 attempts left"));
    const Calls counter = {"power_on", "sele_card", "rd_sm_str", "power_off"};
    EXPECT_EQ(library.calls, joined({{"init_com"}, counter, {"msguestcard"}, counter, {"close_com"}}));

    // One attempt left: the call that presents the code is not made unless asked.
    for (const bool asked : {false, true}) {
        library.calls.clear();
        library.counter = 0x01;
        const Result last = run("guest write", Fields()
                                                   .text("text", std::string(192, '0'))
                                                   .text("code", "654321")
                                                   .flag("last_attempt", asked));
        EXPECT_EQ(last.failure.has_value(), !asked);
        if (!asked) {
            EXPECT_EQ(message(last), e2e::LAST_ATTEMPT_STOP + e2e::LAST_ATTEMPT_HINT);
        }
        Calls expected = joined({{"init_com"}, counter});
        if (asked) expected.push_back("msguestcard");
        expected.push_back("close_com");
        EXPECT_EQ(library.calls, expected) << asked;
    }
}

TEST_F(Operations, ACheckTakesOnlyTheInquireAnswerAsSuccess) {
    EXPECT_FALSE(run("check", Fields()).failure);
    library.fail_next("inquire", RC_OK);
    const Result result = run("check", Fields());
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->stage, Stage::inquire);
    EXPECT_EQ(message(result), "inquire: " + e2e::BAD_CHECK);
}

TEST_F(Operations, SecurityCountsTheAttemptsUnderTheCounterMask) {
    library.counter = 0xF3;  // bits above the mask are no attempts
    const Result result = run("security", Fields());
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.attempts_left, 2);
    EXPECT_EQ(counter_text(result), "error counter: 0xF3, 2 attempts left");
    EXPECT_EQ(library.calls, joined({OPEN_AND_POWER, {"rd_sm_str"}, POWER_OFF_AND_CLOSE}));
}

// The library's line for the failed call is the message's cause where the
// code stands for several (4, 10), and its kind picks the one next step; a
// later call (the counter's read, the port's close) does not replace it.
TEST_F(Operations, AFailureSaysTheLibrarysCauseAndOneNextStep) {
    const std::string read_stage = "srd_4442: READ zone 0 address 0x0000 count 4: ";
    const std::string power_stage = "power_on: POWER on: ";
    const struct {
        const char* operation;
        Fields input;
        const char* call;
        int32_t code;
        std::string cause;
        std::string message;
        std::string next;
    } cases[] = {
        {"read", Fields().text("address", "0").text("length", "4"), "power_on", RC_LINK,
         power_stage + e2e::NO_REPLY, "card power on: " + power_stage + e2e::NO_REPLY, e2e::CHECK_THE_LINE},
        {"read", Fields().text("address", "0").text("length", "4"), "read", RC_LINK,
         read_stage + "the reply stopped after 5 of 7 bytes", "reading 4 bytes at 0x0000: " + read_stage +
         "the reply stopped after 5 of 7 bytes", e2e::CHECK_SPEED_AND_SHARING},
        {"read", Fields().text("address", "0").text("length", "4"), "read", RC_LINK,
         read_stage + "a reply with a wrong lead byte (0x81)", "reading 4 bytes at 0x0000: " + read_stage +
         "a reply with a wrong lead byte (0x81)", e2e::CHECK_SPEED_AND_SHARING},
        {"read", Fields().text("address", "0").text("length", "4"), "read", RC_VERIFY,
         read_stage + e2e::WRONG_CHECK_BYTE, "reading 4 bytes at 0x0000: " + read_stage + e2e::WRONG_CHECK_BYTE,
         e2e::CHECK_SPEED_AND_SHARING},
        // No reply to the echo after a broken reply is a broken line, not a silent reader.
        {"power", Fields().flag("on", true), "power_on", RC_LINK,
         "power_on: ECHO value 0x01: an earlier reply broke off and the line could not be resynchronised: no echo "
         "within 1000 ms of the last byte",
         "card power on: power_on: ECHO value 0x01: an earlier reply broke off and the line could not be "
         "resynchronised: no echo within 1000 ms of the last byte",
         e2e::CHECK_SPEED_AND_SHARING},
        {"power", Fields().flag("on", true), "power_on", RC_LINK,
         power_stage + "write refused by the system: the line hung up (the device went away)",
         "card power on: " + power_stage + "write refused by the system: the line hung up (the device went away)",
         e2e::PLUG_IT_IN_AGAIN},
        {"power", Fields().flag("on", true), "power_on", RC_LINK,
         power_stage + "write refused by the system: The device does not recognize the command. (error 22)",
         "card power on: " + power_stage + "write refused by the system: The device does not recognize the command. "
         "(error 22)",
         e2e::PLUG_IT_IN_AGAIN},
        // The counter read after the refusal leaves the refused call's cause.
        {"code present", Fields().text("code", "FFFFFF"), "chk_sc", RC_VERIFY,
         "chk_sc: DATA 3 bytes for CHECK_CODE: " + e2e::WRONG_CHECK_BYTE,
         "presenting the code: chk_sc: DATA 3 bytes for CHECK_CODE: " + e2e::WRONG_CHECK_BYTE + "; 3 attempts left",
         e2e::CHECK_SPEED_AND_SHARING},
        {"guest write", Fields().text("text", std::string(192, '0')).text("code", "FFFFFF"), "msguestcard", RC_VERIFY,
         "msguestcard: the guest record read back differs from what was written",
         "writing the guest card: msguestcard: the guest record read back differs from what was written",
         e2e::CHECK_SPEED_AND_SHARING},
        // The counter's own session failing is the guest write's failure, with its cause.
        {"guest write", Fields().text("text", std::string(192, '0')).text("code", "FFFFFF"), "power_on", RC_LINK,
         power_stage + e2e::NO_REPLY, "writing the guest card: " + power_stage + e2e::NO_REPLY, e2e::CHECK_THE_LINE},
        // A reader's refusal is its byte, as the code says; no step is guessed.
        {"power", Fields().flag("on", true), "power_on", 0x50, power_stage + e2e::refused(0x50),
         "card power on: " + e2e::refused(0x50), ""},
        // The reader's own byte 4: the library's words tell it from a link failure.
        {"power", Fields().flag("on", true), "power_on", RC_LINK, power_stage + e2e::refused(0x04),
         "card power on: " + power_stage + e2e::refused(0x04), ""},
        // No cause from the library: the code's meaning, and no step.
        {"power", Fields().flag("on", true), "power_on", RC_LINK, "", "card power on: " + e2e::LINK_FAILURE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        library = fake::CardLibrary();
        library.fail_next(c.call, c.code, c.cause);
        library.fail_next("power_off", RC_LINK, "power_off: POWER off: " + e2e::NO_REPLY);
        library.fail_next("close_com", RC_LINK, "close_com: no port is open");
        const Result result = run(c.operation, c.input);
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->cause, c.cause);
        EXPECT_EQ(message(result), c.message);
        EXPECT_EQ(next_step(*result.failure), c.next);
        EXPECT_EQ(failure_status(*result.failure), exit_status_for(c.code));
    }
}

// On a network port the next step speaks of the server and the connection.
TEST_F(Operations, ANetworkPortsNextStepSpeaksOfTheServer) {
    const std::string power_stage = "power_on: POWER on: ";
    const struct {
        const char* endpoint;
        std::string cause;
        std::string next;
    } cases[] = {
        {"tcp://10.0.0.5:4001", power_stage + e2e::NO_REPLY, e2e::CHECK_THE_SERVERS_LINE},
        {"rfc2217://10.0.0.5:2217", power_stage + "the reply stopped after 2 of 4 bytes", e2e::CHECK_THE_TELNET_SERVER},
        {"tcp://10.0.0.5:2217", power_stage + "a reply with a wrong lead byte (0xFF)", e2e::CHECK_THE_RAW_SERVER},
        {"tcp://10.0.0.5:4001", power_stage + e2e::WRONG_CHECK_BYTE, e2e::CHECK_THE_RAW_SERVER},
        {"tcp://10.0.0.5:4001", power_stage + "write refused by the system: the far end had closed the connection",
         e2e::CONNECT_AGAIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + c.cause);
        setenv("TAVRIX_COM1", c.endpoint, 1);
        library = fake::CardLibrary();
        library.fail_next("power_on", RC_LINK, c.cause);
        const Result result = run("power", Fields().flag("on", true));
        EXPECT_EQ(result.failure ? next_step(*result.failure) : "no failure", c.next);
        unsetenv("TAVRIX_COM1");
    }
}

TEST_F(Operations, AnOpenKeepsItsOwnCauseAndNotTheClosesAfterIt) {
    library.fail_next("init_com", RC_LINK, "init_com: COM1 (/dev/ttyTEST0): permission denied (errno 13)");
    library.fail_next("close_com", RC_LINK, "close_com: no port is open");
    const Result result = run("check", Fields());
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->stage, Stage::open);
    EXPECT_EQ(result.failure->cause, "init_com: COM1 (/dev/ttyTEST0): permission denied (errno 13)");
}
