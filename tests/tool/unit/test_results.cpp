// The sentences for result codes and for refused code attempts.
#include <gtest/gtest.h>

#include "operations/operation_text.h"
#include "card_types.h"
#include "results.h"
#include "tavrix.h"
#include "tool_messages.h"

using namespace tavrix::cli;

// The tool says what the library says of a code, as the console and the bindings do.
TEST(ResultTexts, AreTheLibrarysWordsWithTheToolsExitStatus) {
    const struct {
        int32_t code;
        std::string text;
        ExitStatus status;
    } cases[] = {
        {RC_OK, "success", EXIT_OK},
        {RC_LINK, e2e::LINK_FAILURE, EXIT_LINK},
        {RC_VERIFY, e2e::BAD_CHECK, EXIT_REFUSED},
        {RC_RECORD, "the card holds no guest record, or its directory or a block is malformed", EXIT_REFUSED},
        {0x57, e2e::refused(0x57), EXIT_REFUSED},
        {256, "not a result this library gives", EXIT_REFUSED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_result(c.code), c.text) << c.code;
        EXPECT_EQ(exit_status_for(c.code), c.status) << c.code;
    }
}

TEST(ResultTexts, EachCallSucceedsWithItsOwnCode) {
    const struct {
        const char* call;
        int32_t code;
        bool ok;
    } cases[] = {
        {"power_on", RC_OK, true},          {"power_on", RC_LINK, false},
        {"inquire", RC_INQUIRE_OK, true},   {"inquire", RC_OK, false},
        {"ic_init", RC_DEVICE_OPEN, true},  {"auto_init", RC_OK, false},
        {"power_on", RC_INQUIRE_OK, false},
    };
    for (const auto& c : cases) EXPECT_EQ(call_succeeded(c.call, c.code), c.ok) << c.call << " " << c.code;
}

TEST(Attempts, TheNoteSaysWhetherTheRefusalUsedAnAttempt) {
    const struct {
        int before, after;
        std::string note;
    } cases[] = {
        {3, 2, "the code was wrong and used an attempt: 2 attempts left"},
        {2, 1, "the code was wrong and used an attempt: 1 attempt left"},
        {1, 0, "the code was wrong and used an attempt: no attempt left: the card is blocked for good"},
        {0, 0, "no attempt left: the card is blocked for good"},
        {3, 3, ""},   // the refusal came from a later step
        {-1, 2, ""},  // the counter before was not known
        {3, -1, ""},  // nor after
    };
    for (const auto& c : cases) EXPECT_EQ(refusal_note(c.before, c.after), c.note) << c.before << " " << c.after;
}

TEST(Attempts, CountedUnderTheTypesCounterMask) {
    EXPECT_EQ(attempts_left(card_type("4442"), 0x07), 3);
    EXPECT_EQ(attempts_left(card_type("4442"), 0xF3), 2);  // bits above the mask are no attempts
    EXPECT_EQ(attempts_left(card_type("102"), 0xFF), 4);
    EXPECT_EQ(attempts_left(card_type("4428"), 0x7F), 7);
}

TEST(CardTypes, NamesMatchInAnyCase) {
    EXPECT_EQ(find_card_type("24C64"), &card_type("24c64"));
    EXPECT_EQ(find_card_type("4418")->size, 1024u);
    EXPECT_EQ(find_card_type("4442x"), nullptr);
    EXPECT_EQ(unknown_card_type("x").rfind("unknown card type \"x\"; the types are 4442, 4432, 4428, 4418,", 0), 0u);
}

TEST(CardTypes, EachAreaLiesWithinItsCard) {
    for (const CardType& type : card_types()) {
        for (const tavrix::CardArea& area : type.areas) {
            EXPECT_GT(area.length, 0u) << type.name << " " << area.name;
            EXPECT_LE(area.first + area.length, type.size) << type.name << " " << area.name;
        }
        EXPECT_EQ(type.restore_end == 0, !type.why_no_restore.empty()) << type.name;
    }
}
