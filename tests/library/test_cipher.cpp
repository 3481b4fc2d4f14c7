// The triplet cipher: its rotations, the group transform under a key, and
// the hex-text calls built on it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "caller_buffer.h"
#include "hex_bytes.h"
#include "encoding/triplet_cipher.h"
#include "tavrix.h"

namespace {

using Group = std::array<uint8_t, 3>;
using Key = std::array<uint8_t, 3>;

// A group is 24 bits, so there are 16,777,216 values. The tests also pass this number as the group
// count when they transform the whole every_group() array in one call.
constexpr uint32_t ALL_GROUPS = 1u << 24;

// The group comes in by value and is transformed in place as a copy, so the caller's plain group
// stays usable for later comparison.
Group scrambled(const Key& key, Group group) {
    scramble_triplets(1, key.data(), group.data());
    return group;
}

Group unscrambled(const Key& key, Group group) {
    unscramble_triplets(1, key.data(), group.data());
    return group;
}

// Group value x as bytes, d0 the least significant.
void put_group(uint8_t* d, uint32_t x) {
    // The casts keep the low eight bits of each shift: 0x563412 becomes 12 34 56. Bits above the
    // 24th are dropped.
    d[0] = static_cast<uint8_t>(x);
    d[1] = static_cast<uint8_t>(x >> 8);
    d[2] = static_cast<uint8_t>(x >> 16);
}
// Inverse of put_group: 12 34 56 gives 0x563412 again.
uint32_t group_value(const uint8_t* d) { return d[0] | (d[1] << 8) | (static_cast<uint32_t>(d[2]) << 16); }

// Every group value in turn, 3 bytes each.
std::vector<uint8_t> every_group() {
    // Group x starts at byte 3 * x, and the tests below rely on that to get from a position back
    // to the value it held. The array takes about 50 MB.
    std::vector<uint8_t> data(3 * static_cast<size_t>(ALL_GROUPS));
    for (uint32_t x = 0; x < ALL_GROUPS; ++x) put_group(&data[3 * static_cast<size_t>(x)], x);
    return data;
}

std::string hex(const Group& g) { return test_hex::packed(g); }

}  // namespace

TEST(Rotation, EveryCountOfEveryValueMovesBitsAroundTheByte) {
    for (uint32_t n = 0; n < 8; ++n) {
        for (uint32_t v = 0; v < 256; ++v) {
            // n single-bit steps, each carrying the leaving bit to the other end.
            uint8_t left = static_cast<uint8_t>(v), right = static_cast<uint8_t>(v);
            // The reference result is built one step at a time: 0x96 turned left three times goes
            // 2D, 5A, B4. With n = 0 the loop does not run and both values stay v.
            for (uint32_t i = 0; i < n; ++i) {
                left = static_cast<uint8_t>((left << 1) | (left >> 7));
                right = static_cast<uint8_t>((right >> 1) | ((right & 1) << 7));
            }
            ASSERT_EQ(rotate_left8(n, static_cast<uint8_t>(v)), left) << "n " << n << " v " << v;
            ASSERT_EQ(rotate_right8(n, static_cast<uint8_t>(v)), right) << "n " << n << " v " << v;
        }
    }
    // Literal results that do not depend on the stepping loop above, including the bit that wraps
    // at each end and a count of 0.
    EXPECT_EQ(rotate_left8(1, 0x80), 0x01);
    EXPECT_EQ(rotate_right8(1, 0x01), 0x80);
    EXPECT_EQ(rotate_left8(3, 0x96), 0xB4);
    EXPECT_EQ(rotate_right8(3, 0xB4), 0x96);
    EXPECT_EQ(rotate_left8(0, 0xA7), 0xA7);
    EXPECT_EQ(rotate_right8(0, 0xA7), 0xA7);
}

// Worked through by hand from the group transform.
TEST(TripletCipher, FixedVectors) {
    // The rows follow one pattern. t0, t1, t2 are d2, d1, d0, XORed with key bytes 0, 1, 2 and
    // rotated left by the low three bits of that key byte. Then d0 joins the low nibble of t2 to
    // the high nibble of t0, d1 that of t1 to t2, and d2 that of t0 to t1. In the third row 7F,
    // BC, 55 give 57 C5 FB.
    const struct {
        Key key;
        Group plain;
        Group enciphered;
    } cases[] = {
        // t = 56 34 12; nibbles exchanged: d2 = 6 3, d1 = 4 1, d0 = 2 5.
        {{0x00, 0x00, 0x00}, {0x12, 0x34, 0x56}, {0x25, 0x41, 0x63}},
        // t0 = rol1(01) = 02, t1 = rol2(02) = 08, t2 = rol3(03) = 18.
        {{0x01, 0x02, 0x03}, {0x00, 0x00, 0x00}, {0x80, 0x81, 0x20}},
        // t0 = rol7(01^FF) = 7F, t1 = rol0(3C^80) = BC, t2 = rol7(A5^0F) = 55.
        {{0xFF, 0x80, 0x0F}, {0xA5, 0x3C, 0x01}, {0x57, 0xC5, 0xFB}},
        // XOR masks cancel the data, rotations of zero stay zero.
        {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.key) + " " + hex(c.plain));
        EXPECT_EQ(hex(scrambled(c.key, c.plain)), hex(c.enciphered));
        EXPECT_EQ(hex(unscrambled(c.key, c.enciphered)), hex(c.plain));
    }
}

TEST(TripletCipher, IsAPermutationUndoneByUnscrambleForEveryGroupValue) {
    const Key keys[] = {
        {0x00, 0x00, 0x00},
        {0xFF, 0xFF, 0xFF},
        {0x05, 0x02, 0x07},
        {0xFD, 0x1A, 0x27},  // same rotation counts as 05 02 07, other masks
    };
    const std::vector<uint8_t> identity = every_group();
    for (const Key& key : keys) {
        SCOPED_TRACE(hex(key));
        std::vector<uint8_t> data = identity;
        scramble_triplets(ALL_GROUPS, key.data(), data.data());
        // One mark per possible result. As there are as many groups as results, no repeat means
        // that each result is taken exactly once.
        std::vector<uint8_t> seen(ALL_GROUPS, 0);
        uint8_t* marks = seen.data();
        const uint8_t* group = data.data();
        uint32_t repeated = 0;
        for (uint32_t x = 0; x < ALL_GROUPS; ++x, group += 3) {
            uint8_t& mark = marks[group_value(group)];
            // Adds the old mark, 0 for a new value and 1 for one already taken, before the mark is
            // set.
            repeated += mark;
            mark = 1;
        }
        ASSERT_EQ(repeated, 0u) << "groups that encipher to a value already taken";
        // A permutation that unscramble undoes is also undone the other way round.
        unscramble_triplets(ALL_GROUPS, key.data(), data.data());
        ASSERT_EQ(std::memcmp(data.data(), identity.data(), data.size()), 0);
    }
}

// With a zero key the XOR and the rotations change nothing, so only the nibble exchange is left.
// Group value 0x563412 becomes 0x634125, which is 25 41 63 in bytes, as in the first fixed vector.
TEST(TripletCipher, ZeroKeyRotatesTheGroupNumberLeftByFourBits) {
    std::vector<uint8_t> data = every_group();
    const Key zero = {0, 0, 0};
    scramble_triplets(ALL_GROUPS, zero.data(), data.data());
    uint32_t wrong = 0, first_wrong = 0;
    for (uint32_t x = 0; x < ALL_GROUPS; ++x) {
        // d2 is the most significant byte of the number.
        const uint32_t rotated = ((x << 4) | (x >> 20)) & 0xFFFFFF;
        // wrong++ is evaluated only on a mismatch, so first_wrong keeps the first one while the
        // loop goes on to count the rest.
        if (group_value(&data[3 * static_cast<size_t>(x)]) != rotated && wrong++ == 0) first_wrong = x;
    }
    EXPECT_EQ(wrong, 0u) << "first at group value " << first_wrong;
}

TEST(TripletCipher, EachKeyByteReachesOnlyItsOwnTwoNibbles) {
    // Per key byte: the nibbles of d0, d1, d2 that it may change.
    const struct {
        // Key byte 0 acts on t0 alone, whose high nibble ends in the low half of d0 and whose low
        // nibble ends in the high half of d2. The other two rows follow in the same way from t1
        // and t2.
        int key_byte;
        Group reach;
    } lanes[] = {
        {0, {0x0F, 0x00, 0xF0}},
        {1, {0x00, 0xF0, 0x0F}},
        {2, {0xF0, 0x0F, 0x00}},
    };
    const Key base = {0x3B, 0xC6, 0x71};
    const Group samples[] = {{0x00, 0x00, 0x00}, {0x12, 0x34, 0x56}, {0xFF, 0x80, 0x01}, {0xA5, 0x5A, 0xC3}};
    for (const auto& lane : lanes) {
        SCOPED_TRACE("key byte " + std::to_string(lane.key_byte));
        Group changed_bits = {0, 0, 0};
        for (const Group& plain : samples) {
            const Group reference = scrambled(base, plain);
            // The values include the one already in base, which gives no difference. Both the
            // masks and all eight rotation counts are covered.
            for (int value = 0; value < 256; ++value) {
                Key key = base;
                key[lane.key_byte] = static_cast<uint8_t>(value);
                const Group result = scrambled(key, plain);
                for (int i = 0; i < 3; ++i) {
                    const uint8_t diff = static_cast<uint8_t>(result[i] ^ reference[i]);
                    // Any bit that differs outside the reach mask fails. The higher bits that ~
                    // sets do not matter, because diff has only eight.
                    ASSERT_EQ(diff & ~lane.reach[i], 0) << "d" << i << " changed outside its nibble, value " << value;
                    // Collected over all samples and values, since a single change of key need not
                    // flip every bit within reach.
                    changed_bits[i] = static_cast<uint8_t>(changed_bits[i] | diff);
                }
            }
        }
        // The key byte does reach both of its nibbles.
        EXPECT_EQ(hex(changed_bits), hex(lane.reach));
    }
}

TEST(TripletCipher, KeyBitsThreeToSevenOnlyMaskTheData) {
    // Equal low three bits: equal rotations, so the two results differ by a
    // pattern that is the same for every group.
    const Key a = {0x05, 0x02, 0x07}, b = {0xFD, 0x1A, 0x27};
    // A rotation spreads over XOR, so the data cancels out and only the rotated key differences
    // remain: F8, 18, 20 turned by 5, 2, 7 are 1F, 60, 10, and the nibble exchange makes them 01
    // 01 F6.
    const Group first_diff = [&] {
        const Group x = scrambled(a, {0, 0, 0}), y = scrambled(b, {0, 0, 0});
        return Group{static_cast<uint8_t>(x[0] ^ y[0]), static_cast<uint8_t>(x[1] ^ y[1]),
                     static_cast<uint8_t>(x[2] ^ y[2])};
    }();
    // If the upper key bits were ignored, the difference would be zero everywhere and the loop
    // below would still pass.
    EXPECT_NE(hex(first_diff), "000000");
    // The step samples 4094 groups across the whole range, and being odd it varies the low byte
    // too.
    for (uint32_t x = 0; x < ALL_GROUPS; x += 4099) {
        Group plain;
        put_group(plain.data(), x);
        const Group ea = scrambled(a, plain), eb = scrambled(b, plain);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(ea[i] ^ eb[i], first_diff[i]) << x;
        ASSERT_EQ(hex(unscrambled(b, eb)), hex(plain));
    }
}

TEST(TripletCipher, GroupsAreEncipheredAloneAndInOrder) {
    const Key key = {0x9C, 0x2E, 0x47};
    // The first two groups are equal, to show that neither position nor an earlier group affects a
    // result. The 13th byte belongs to no group and must survive.
    uint8_t data[13] = {0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x77};
    uint8_t expected[13];
    std::memcpy(expected, data, sizeof data);
    // Enciphers the groups one call at a time, as the reference for the single call with a count
    // of 4.
    for (int g = 0; g < 4; ++g) scramble_triplets(1, key.data(), expected + 3 * g);

    scramble_triplets(4, key.data(), data);
    EXPECT_EQ(0, std::memcmp(data, expected, sizeof data));
    EXPECT_EQ(0, std::memcmp(data, data + 3, 3)) << "equal groups, equal results";
    EXPECT_EQ(data[12], 0x77) << "a byte after the last group";

    uint8_t untouched[3] = {1, 2, 3};
    // A count of 0 must leave the data alone in both directions.
    scramble_triplets(0, key.data(), untouched);
    unscramble_triplets(0, key.data(), untouched);
    EXPECT_EQ(hex({untouched[0], untouched[1], untouched[2]}), "010203");
}

// ---- encryp_asc and unencryp_asc on hex text ----

namespace {

// A caller's text between guard characters.
struct Text : CallerBuffer {
    // '~' is not a hex digit, so cipher output written past either end cannot pass for an intact
    // guard.
    explicit Text(const std::string& content) : CallerBuffer(content, '~') {}
};

using CipherCall = int32_t (*)(int32_t, const char*, char*);

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

TEST(CipherText, EncipherAndDecipherUndoEachOtherAndAnswerInUpperCase) {
    const struct {
        const char* what;
        CipherCall first;
        CipherCall second;
    } directions[] = {
        {"encipher, then decipher", encryp_asc, unencryp_asc},
        {"decipher, then encipher", unencryp_asc, encryp_asc},
    };
    // 24 characters make four groups of six. The mixed case shows that both cases are read, while
    // the answer comes back in upper case only.
    const std::string plain = "a1b2c3ffee00123abc0DeF99";
    const char key[] = "0aBc9F";
    for (const auto& d : directions) {
        SCOPED_TRACE(d.what);
        Text text(plain);
        ASSERT_EQ(d.first(4, key, text.text()), RC_OK);
        const std::string middle = text.content();
        // Both sides are raised to upper case, so that a mere change of case does not count as
        // enciphering.
        EXPECT_NE(upper(middle), upper(plain));
        EXPECT_EQ(middle.find_first_not_of("0123456789ABCDEF"), std::string::npos) << middle;
        ASSERT_EQ(d.second(4, key, text.text()), RC_OK);
        EXPECT_EQ(text.content(), upper(plain));
        EXPECT_TRUE(text.guards_intact());
    }
}

TEST(CipherText, GroupsAsTextMatchTheGroupTransform) {
    // The same key and bytes as the third fixed vector, written with d0 first and in mixed case.
    Text text("a53c01A53C01");
    ASSERT_EQ(encryp_asc(2, "ff800F", text.text()), RC_OK);
    EXPECT_EQ(text.content(), "57C5FB57C5FB");  // equal groups, equal results
    // A count of 1 restores the first six characters only; the second group stays enciphered.
    ASSERT_EQ(unencryp_asc(1, "FF800F", text.text()), RC_OK);
    EXPECT_EQ(text.content(), "A53C0157C5FB");
    EXPECT_TRUE(text.guards_intact());
}

// The key is judged before the count, so a bad key gives RC_VERIFY even when there is nothing to
// do. The bad characters include 'G', 'g' and ':', which come directly after 'F', 'f' and '9' in
// ASCII.
TEST(CipherText, NoGroupsWithAGoodKeyOrAnyCountWithABadKeyLeavesTheText) {
    const struct {
        const char* key;
        int32_t count;
        int32_t rc;
    } cases[] = {
        {"123456", 0, RC_OK},     {"123456", -1, RC_OK},    {"123456", INT32_MIN, RC_OK},
        {"12345G", 0, RC_VERIFY}, {"12345G", -3, RC_VERIFY}, {"12345G", 2, RC_VERIFY},
        {"g23456", 2, RC_VERIFY}, {"12 456", 1, RC_VERIFY},  {"1234:6", 2, RC_VERIFY},
    };
    const std::string original = "00112233445566778899";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " count " + std::to_string(c.count));
        for (CipherCall call : {encryp_asc, unencryp_asc}) {
            Text text(original);
            EXPECT_EQ(call(c.count, c.key, text.text()), c.rc);
            EXPECT_EQ(text.content(), original);
            EXPECT_TRUE(text.guards_intact());
        }
    }
}

TEST(CipherText, ABadPairInTheThirdOfFiveGroupsStopsThereHavingRewrittenTwo) {
    const std::string groups[5] = {"0a0b0c", "d0e0f0", "123456", "abcdef", "fedcba"};
    const char key[] = "5A17C3";
    for (CipherCall call : {encryp_asc, unencryp_asc}) {
        // Each good group is transformed alone by the same call, which is a fair reference because
        // groups do not affect one another.
        std::string good[2];
        for (int g = 0; g < 2; ++g) {
            Text single(groups[g]);
            ASSERT_EQ(call(1, key, single.text()), RC_OK);
            good[g] = single.content();
        }
        for (int bad_at = 0; bad_at < 6; ++bad_at) {  // each character of the third group
            SCOPED_TRACE("bad character " + std::to_string(bad_at));
            std::string third = groups[2];
            // '/' comes directly before '0' in ASCII, and 'x' is a letter beyond the hex range.
            third[bad_at] = (bad_at % 2) ? 'x' : '/';
            Text text(groups[0] + groups[1] + third + groups[3] + groups[4]);
            EXPECT_EQ(call(5, key, text.text()), RC_VERIFY);
            // The third group must stay exactly as given, even when only its last character is bad
            // and two good pairs come before it. A group is therefore read whole before any of it
            // is rewritten, and the groups after it are not touched.
            EXPECT_EQ(text.content(), good[0] + good[1] + third + groups[3] + groups[4]);
            EXPECT_TRUE(text.guards_intact());
        }
    }
}
