// The hex text codec: which characters are digits, in-place conversion in
// both directions, and what a bad pair leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "encoding/hex_text.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Closing byte put behind the text in a buffer, so that a conversion writing past its count shows
// up in the comparison. 0xEE lies outside ASCII and so is no hex digit itself.
constexpr uint8_t GUARD = 0xEE;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The digit value of c, or -1; written from the accepted ranges themselves.
int expected_digit(int c) {
    static const std::string upper = "0123456789ABCDEF";
    static const std::string lower = "0123456789abcdef";
    // The index where c is found is the digit value, the same in both strings: 'b' and 'B' are
    // both at 11.
    for (int v = 0; v < 16; ++v) {
        if (c == upper[v] || c == lower[v]) return v;
    }
    return -1;
}

}  // namespace

TEST(HexText, EveryCharacterIsJudgedAsADigitInBothPositionsOfAPair) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const int value = expected_digit(c);
        const uint8_t ch = static_cast<uint8_t>(c);

        // The partner is a '0', a valid digit, so a refusal can only come from the character under
        // test.
        Bytes high = {ch, '0', GUARD};
        Bytes low = {'0', ch, GUARD};
        const Bytes high_before = high;
        const Bytes low_before = low;
        const int32_t high_rc = hex_to_bytes(1, high.data());
        const int32_t low_rc = hex_to_bytes(1, low.data());
        // Pairs are numbered from 1, which leaves 0 free to mean success; a buffer of one pair can
        // only report 1.
        if (value < 0) {
            EXPECT_EQ(high_rc, 1);
            EXPECT_EQ(low_rc, 1);
            EXPECT_EQ(high, high_before);  // a failed pair writes nothing
            EXPECT_EQ(low, low_before);
            // Judging again after the conversion works only because the failed pair is still text.
            EXPECT_EQ(first_bad_hex_pair(1, high.data()), 1);
            EXPECT_EQ(first_bad_hex_pair(1, low.data()), 1);
        } else {
            EXPECT_EQ(high_rc, 0);
            EXPECT_EQ(low_rc, 0);
            // The first character gives the upper four bits: for 'A', "A0" becomes 0xA0 and "0A"
            // becomes 0x0A.
            EXPECT_EQ(high[0], value << 4);
            EXPECT_EQ(low[0], value);
            EXPECT_EQ(high[1], '0');  // the tail of the text stays in place
            EXPECT_EQ(low[1], ch);
            EXPECT_EQ(high[2], GUARD);
            EXPECT_EQ(low[2], GUARD);
        }
    }
}

TEST(HexText, CharactersAtTheEdgesOfTheDigitRanges) {
    // The refused characters include the direct neighbours of the three ranges, such as '/' before
    // '0' and ':' after '9'. Refusing 'x' means that a "0x" prefix is not skipped.
    const struct {
        char c;
        bool accepted;
    } cases[] = {
        {'/', false}, {':', false}, {'@', false}, {'G', false}, {'`', false}, {'g', false},
        {'x', false}, {' ', false}, {'\0', false}, {'0', true},  {'9', true},  {'A', true},
        {'F', true},  {'a', true},  {'f', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        Bytes text = {static_cast<uint8_t>(c.c), static_cast<uint8_t>(c.c)};
        EXPECT_EQ(hex_to_bytes(1, text.data()), c.accepted ? 0 : 1);
    }
}

TEST(HexText, HexToBytesConvertsPairsInPlaceAndNumbersTheFirstBadPair) {
    const struct {
        const char* what;
        // A std::string with an explicit length can carry the zero byte case, where a plain C
        // string would end early.
        std::string text;
        // Counts pairs, not characters: "0aFf9G12" has count 4. Pairs 1 and 2 become 0x0A and
        // 0xFF, pair 3 "9G" stops the call with 3, and the text from index 2 on stays, including
        // the good pair "12".
        uint32_t count;
        int32_t rc;
        Bytes after;  // the whole buffer after the call
    } cases[] = {
        {"count 0 leaves even bad text alone", "zz", 0, 0, text_bytes("zz")},
        {"tail of the text stays", "1234", 2, 0, {0x12, 0x34, '3', '4'}},
        {"mixed case", "aBcD", 2, 0, {0xAB, 0xCD, 'c', 'D'}},
        {"lower case", "ab", 1, 0, {0xAB, 'b'}},
        {"bad digit in pair 3", "0aFf9G12", 4, 3, {0x0A, 0xFF, 'F', 'f', '9', 'G', '1', '2'}},
        {"bad second digit", "1Z", 1, 1, text_bytes("1Z")},
        {"bad first digit", "Z1", 1, 1, text_bytes("Z1")},
        {"bad second pair keeps the first byte", "121Z", 2, 2, {0x12, '2', '1', 'Z'}},
        {"zero byte is no digit", std::string("12\0" "4", 4), 2, 2, {0x12, '2', 0x00, '4'}},
        {"only the counted pairs are judged", "12zz", 1, 0, {0x12, '2', 'z', 'z'}},
        {"last pair bad", "00112G", 3, 3, {0x00, 0x11, '1', '1', '2', 'G'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes buffer = text_bytes(c.text);
        buffer.push_back(GUARD);
        // This has to run before the conversion, which overwrites the front of the text: "1234"
        // would by then start with 0x12 0x34, and those are no digits.
        EXPECT_EQ(first_bad_hex_pair(c.count, buffer.data()), c.rc);
        EXPECT_EQ(hex_to_bytes(c.count, buffer.data()), c.rc);
        Bytes expected = c.after;
        expected.push_back(GUARD);
        EXPECT_EQ(buffer, expected);
    }
}

// Exactly sized heap buffers: reading past the failing pair shows under the
// sanitizers.
TEST(HexText, NothingIsReadPastTheFailingCharacter) {
    // The count promises four pairs but the buffer holds one byte, so the call must stop at 'G'
    // without looking at its partner.
    Bytes bad_first = {'G'};
    EXPECT_EQ(hex_to_bytes(4, bad_first.data()), 1);
    EXPECT_EQ(first_bad_hex_pair(4, bad_first.data()), 1);
    Bytes bad_second = {'1', 'Z'};
    EXPECT_EQ(hex_to_bytes(100, bad_second.data()), 1);
    EXPECT_EQ(first_bad_hex_pair(100, bad_second.data()), 1);
    // Two pairs would need four characters. The first becomes 0x12, then 'z' ends the call before
    // the absent fourth is needed.
    Bytes bad_third = {'1', '2', 'z'};
    EXPECT_EQ(hex_to_bytes(2, bad_third.data()), 2);
    EXPECT_EQ(bad_third, (Bytes{0x12, '2', 'z'}));
}

TEST(HexText, FirstBadPairLeavesTheTextAsItWas) {
    const Bytes text = text_bytes("0aFf9G12");
    Bytes copy = text;
    EXPECT_EQ(first_bad_hex_pair(4, copy.data()), 3);
    EXPECT_EQ(copy, text);
    // Two pairs cover only "0aFf", so the bad third pair is not seen.
    EXPECT_EQ(first_bad_hex_pair(2, copy.data()), 0);
}

TEST(HexText, BytesToHexWritesExactlyTwoUpperCaseCharactersPerByte) {
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x00, 0xAB, 0x5F}, "00AB5F"},
        {{0xF0}, "F0"},
        {{0x09, 0x0A, 0x90, 0xA0}, "090A90A0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text grows over its own source: the two characters for byte 0 cover byte 1, which
        // must therefore be taken before it is overwritten. Three bytes need six places, plus two
        // guards; with no bytes only the guards remain.
        Bytes buffer(2 * c.bytes.size() + 2, GUARD);
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin());
        bytes_to_hex(static_cast<uint32_t>(c.bytes.size()), buffer.data());
        Bytes expected = text_bytes(c.text);
        expected.push_back(GUARD);
        expected.push_back(GUARD);
        EXPECT_EQ(buffer, expected);
    }
}

TEST(HexText, EveryByteValueSurvivesTheRoundTrip) {
    Bytes buffer(512 + 1, GUARD);
    std::string expected_text;
    for (int b = 0; b < 256; ++b) {
        buffer[b] = static_cast<uint8_t>(b);
        // Two digits and the terminator that snprintf adds.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        expected_text += pair;
    }
    bytes_to_hex(256, buffer.data());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 512), expected_text);
    EXPECT_EQ(buffer[512], GUARD);

    // The input is the text the codec has just written, so both directions must agree.
    EXPECT_EQ(hex_to_bytes(256, buffer.data()), 0);
    for (int b = 0; b < 256; ++b) {
        // ASSERT ends the test at the first wrong byte instead of reporting up to 256 of them.
        ASSERT_EQ(buffer[b], b);
    }
}

TEST(HexText, LowerCaseTextComesBackUpperCase) {
    std::string lower;
    for (int b = 0; b < 256; ++b) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        lower += pair;
    }
    Bytes buffer = text_bytes(lower);
    // The bytes now fill the first 256 places and the rest is old text; without success here the
    // way back would compare nothing useful.
    ASSERT_EQ(hex_to_bytes(256, buffer.data()), 0);
    bytes_to_hex(256, buffer.data());
    std::string upper = lower;
    // toupper is undefined for negative values other than EOF, hence the cast. The digits 0 to 9
    // pass through unchanged.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), upper);
}
