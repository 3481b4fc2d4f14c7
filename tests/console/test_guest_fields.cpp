// A guest card's text as the page's fields, and back.
#include <gtest/gtest.h>

#include "guest_fields.h"
#include "results.h"

using namespace tavrix::console;

namespace {

// Block 0: header, key-source bytes 0x11, directory 00 00 00 14 00 14 00
// (the record in entry 3, a second mark in entry 5); block 1 and the record
// with bytes that tell their positions.
std::string sample() {
    std::string block0 = "A2131091" + std::string(20, '1') + "00000014001400" + std::string(22, '1');
    const char* const digits = "0123456789ABCDEF";
    std::string block1 = "00";
    for (int i = 1; i <= 30; ++i) block1 += std::string(1, digits[i / 16]) + digits[i % 16];
    block1 += "CC";
    std::string record = "14";
    for (int i = 1; i <= 29; ++i) record += "A5";
    record += "07" "EE";
    return block0 + block1 + record;
}

}  // namespace

TEST(GuestFields, ShowsTheHeaderTheDirectoryAndEachBlocksBytes) {
    const nlohmann::json fields = guest_fields(sample());
    EXPECT_TRUE(fields["block0"]["header_ok"].get<bool>());
    EXPECT_EQ(fields["block0"]["directory"], (nlohmann::json{"00", "00", "00", "14", "00", "14", "00"}));
    EXPECT_EQ(fields["block0"]["record_entry"], 3);  // the first mark counts
    EXPECT_EQ(fields["block0"]["record_address"], 128);
    EXPECT_EQ(fields["block1"]["first"], "00");
    EXPECT_EQ(fields["block1"]["data"].get<std::string>().substr(0, 6), "010203");
    EXPECT_EQ(fields["block1"]["data"].get<std::string>().size(), 60u);
    EXPECT_EQ(fields["block1"]["check"], "CC");
    EXPECT_EQ(fields["record"]["mark"], "14");
    std::string record_data;
    for (int i = 0; i < 29; ++i) record_data += "A5";
    EXPECT_EQ(fields["record"]["data"], record_data);
    EXPECT_EQ(fields["record"]["sequence"], "07");
    EXPECT_EQ(fields["record"]["check"], "EE");
}

TEST(GuestFields, ACardWithoutHeaderOrRecordEntrySaysSo) {
    std::string text = sample();
    text.replace(0, 2, "00");                     // header broken
    text.replace(2 * 17, 2, "00");                // entry 3 cleared
    text.replace(2 * 19, 2, "00");                // entry 5 cleared
    const nlohmann::json fields = guest_fields(text);
    EXPECT_FALSE(fields["block0"]["header_ok"].get<bool>());
    EXPECT_TRUE(fields["block0"]["record_entry"].is_null());
    EXPECT_TRUE(fields["block0"]["record_address"].is_null());
    // Entry 0 holding the mark names no record: it is block 1's entry.
    text.replace(2 * 14, 2, "14");
    EXPECT_TRUE(guest_fields(text)["block0"]["record_entry"].is_null());
}

TEST(GuestFields, TheEditedFieldsMakeTheTextTheLibraryWrites) {
    const std::string text = sample();
    const nlohmann::json fields = guest_fields(text);
    std::string record_data = fields["record"]["data"];
    record_data.replace(0, 2, "5a");
    const std::string made = guest_text_from_fields(fields["block0"]["hex"], fields["block1"]["data"], record_data,
                                                    fields["record"]["sequence"]);
    ASSERT_EQ(made.size(), 192u);
    EXPECT_EQ(made.substr(0, 64), text.substr(0, 64));
    EXPECT_EQ(made.substr(64, 2), "00");
    EXPECT_EQ(made.substr(66, 60), text.substr(66, 60));
    EXPECT_EQ(made.substr(128, 4), "145A");  // the mark, then the edited byte in upper case
    EXPECT_EQ(made.substr(132, 56), text.substr(132, 56));
    EXPECT_EQ(made.substr(188, 2), "07");  // the sequence byte as read: the library raises it
}

TEST(GuestFields, FieldsOfAnotherLengthAreBadInput) {
    const nlohmann::json fields = guest_fields(sample());
    const std::string b0 = fields["block0"]["hex"], b1 = fields["block1"]["data"], rec = fields["record"]["data"];
    EXPECT_THROW(guest_text_from_fields(b0.substr(2), b1, rec, "07"), tavrix::cli::Failure);
    EXPECT_THROW(guest_text_from_fields(b0, b1 + "00", rec, "07"), tavrix::cli::Failure);
    EXPECT_THROW(guest_text_from_fields(b0, b1, rec.substr(1), "07"), tavrix::cli::Failure);
    EXPECT_THROW(guest_text_from_fields(b0, b1, rec, "7"), tavrix::cli::Failure);
    EXPECT_THROW(guest_text_from_fields(b0, b1, rec, "ZZ"), tavrix::cli::Failure);
    EXPECT_THROW(guest_fields(sample().substr(2)), tavrix::cli::Failure);
}
