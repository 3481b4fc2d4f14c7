// The handle-less memory calls: chunks of at most 32 bytes, raw bytes or hex
// text in the caller's buffer, and what a failure leaves there.
#include <cstdio>
#include <string>
#include <vector>

#include "caller_buffer.h"
#include "link_fixture.h"

using namespace tavrix;
using fake::address_block;
using fake::Bytes;
using fake::with_wrong_check;

namespace {

// One expected request. The address is the one that goes into the frame, already reduced to 16
// bits, and the length is at most 32, so a byte holds it.
struct Chunk {
    uint32_t address;
    uint8_t length;
};

// The four exports behind one signature; the buffer is the caller's bytes
// or text.
struct Export {
    const char* name;
    // Decides how a test scripts the port: a written chunk takes two answers, a chunk read takes
    // one.
    bool writes;
    bool text;
    // For a read the buffer is the destination, for a write the source. Lambdas without captures
    // convert to this plain pointer, and those for text cast the buffer to char*.
    int32_t (*call)(int32_t zone, int32_t address, int32_t count, uint8_t* buffer);
    // Buffer bytes per memory byte: 70 bytes need 70 places raw and 140 as hex text.
    size_t width() const { return text ? 2 : 1; }
};

const Export exports[] = {
    {"rd_str", false, false, [](int32_t z, int32_t a, int32_t n, uint8_t* b) { return rd_str(z, a, n, b); }},
    {"rd_asc", false, true,
     [](int32_t z, int32_t a, int32_t n, uint8_t* b) { return rd_asc(z, a, n, reinterpret_cast<char*>(b)); }},
    {"wr_str", true, false, [](int32_t z, int32_t a, int32_t n, uint8_t* b) { return wr_str(z, a, n, b); }},
    {"wr_asc", true, true,
     [](int32_t z, int32_t a, int32_t n, uint8_t* b) { return wr_asc(z, a, n, reinterpret_cast<char*>(b)); }},
};

Bytes card_bytes(size_t count, uint8_t seed) {
    Bytes bytes(count);
    // Seed 0x21 gives 0x24, 0x31, 0x3E and so on, wrapping at 256. As 13 is odd, no value repeats
    // within 256 bytes, so swapped, shifted or repeated chunks differ from the expected ones.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 13 * i + 3);
    return bytes;
}

// Hex text of the bytes; lower case on odd bytes when mixed.
Bytes hex_text(const Bytes& bytes, bool mixed = false) {
    Bytes text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char pair[3];
        // The condition reads as (mixed && i % 2), so 0A 1B 2C becomes "0A1b2C" when mixed. Only
        // the two digits are kept, not the terminator.
        std::snprintf(pair, sizeof pair, mixed && i % 2 ? "%02x" : "%02X", bytes[i]);
        text.push_back(static_cast<uint8_t>(pair[0]));
        text.push_back(static_cast<uint8_t>(pair[1]));
    }
    return text;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

class MemoryCallTest : public OpenReaderTest {};

TEST_F(MemoryCallTest, EachExportCutsTheSpanIntoChunksOf32) {
    const struct {
        const char* what;
        int32_t zone;
        int32_t start;
        int32_t count;
        // Each chunk starts where the last one ended: 70 bytes from 0x0100 split at 0x0120 and
        // 0x0140. From 0xFFF0 the next start would be 0x10010, which is sent as 0x0010.
        std::vector<Chunk> chunks;
    } cases[] = {
        {"70 bytes from 0x0100", 0, 0x0100, 70, {{0x0100, 32}, {0x0120, 32}, {0x0140, 6}}},
        {"32 bytes are one request", 0, 0, 32, {{0, 32}}},
        {"33 bytes are two", 1, 0x0010, 33, {{0x0010, 32}, {0x0030, 1}}},
        {"zone 0x1234 sends 0x34", 0x1234, 5, 3, {{5, 3}}},
        {"address carried modulo 65536", 0, 0xFFF0, 40, {{0xFFF0, 32}, {0x0010, 8}}},
        {"100 bytes", 0xFF, 0, 100, {{0, 32}, {32, 32}, {64, 32}, {96, 4}}},
    };
    for (const Export& e : exports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.what);
            // The recorded frames are compared as a whole below, so each case needs an empty
            // record to begin with.
            restart();
            // Only the low byte of the zone is sent: 0x1234 goes out as 0x34.
            const uint8_t zone_byte = static_cast<uint8_t>(c.zone);
            const Bytes card = card_bytes(static_cast<size_t>(c.count), 0x21);
            std::vector<Bytes> expected_frames;
            size_t offset = 0;
            for (const Chunk& k : c.chunks) {
                const Bytes piece(card.begin() + offset, card.begin() + offset + k.length);
                offset += k.length;
                // Writing a chunk takes two exchanges, an address block and then the bytes, each
                // acknowledged by result 0. Reading takes one, with the bytes in the reply. So 70
                // bytes mean six frames to write and three to read.
                if (e.writes) {
                    port().answer(fake::result_reply(0));
                    port().answer(fake::result_reply(0));
                    expected_frames.push_back(fake::request(CMD_WRITE, address_block(k.address, zone_byte, k.length)));
                    // The data frame carries raw bytes for both write exports; the hex text is
                    // converted before it is sent.
                    expected_frames.push_back(fake::request(CMD_DATA, piece));
                } else {
                    port().answer(fake::data_reply(piece));
                    expected_frames.push_back(fake::request(CMD_READ, address_block(k.address, zone_byte, k.length)));
                }
            }
            if (e.writes) {
                // Exactly sized, so that reading past it shows under the sanitizers.
                Bytes source = e.text ? hex_text(card, true) : card;
                // The source belongs to the caller, and a write must leave it as it was even when
                // its hex text had to be converted.
                const Bytes before = source;
                EXPECT_EQ(e.call(c.zone, c.start, c.count, source.data()), RC_OK);
                EXPECT_EQ(source, before);
            } else {
                CallerBuffer destination(e.width() * card.size());
                EXPECT_EQ(e.call(c.zone, c.start, c.count, destination.data()), RC_OK);
                EXPECT_EQ(destination.all(), destination.holding(e.text ? hex_text(card) : card));
            }
            // Compares order, number and content together, so an extra or repeated request fails
            // as well.
            EXPECT_EQ(frames(), expected_frames);
        }
    }
}

TEST_F(MemoryCallTest, CountZeroSendsNothingAndTouchesNothing) {
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        restart();
        // A reply lies ready although none should be needed: a call that did send a frame would
        // get an answer, and the empty frame list would then expose it.
        port().answer(fake::data_reply({0x01}));
        CallerBuffer buffer(4);
        EXPECT_EQ(e.call(0, 0x10, 0, buffer.data()), RC_OK);
        EXPECT_TRUE(frames().empty());
        EXPECT_EQ(buffer.all(), buffer.untouched());
    }
}

TEST_F(MemoryCallTest, NegativeCountIsRefusedBeforeAnyFrame) {
    for (const Export& e : exports) {
        // The values lie on both sides of a chunk's length, and INT32_MIN has no positive
        // counterpart in int32_t, so negating it to get a length would overflow.
        for (int32_t count : {-1, -32, -33, INT32_MIN}) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(count));
            restart();
            port().answer(fake::data_reply({0x01}));
            CallerBuffer buffer(4);
            // A negative count is an error, unlike count 0, which succeeds without doing anything.
            EXPECT_EQ(e.call(0, 0, count, buffer.data()), RC_VERIFY);
            EXPECT_TRUE(frames().empty());
            EXPECT_EQ(buffer.all(), buffer.untouched());
        }
    }
}

TEST_F(MemoryCallTest, HexTextReadIsUpperCaseWithoutTerminator) {
    port().answer(fake::data_reply({0x0A, 0xF3}));
    // Two bytes fill exactly four characters, which leaves no room for a terminator. The 0x0A also
    // shows that a leading zero is kept.
    CallerBuffer destination(4);
    EXPECT_EQ(rd_asc(0, 0, 2, destination.text()), RC_OK);
    EXPECT_EQ(destination.all(), destination.holding(text_bytes("0AF3")));
}

TEST_F(MemoryCallTest, HexTextWriteTakesEitherCase) {
    const struct {
        std::string text;
        int32_t count;
        Bytes data;
    } cases[] = {
        {"0a1B", 2, {0x0A, 0x1B}},
        {"fFeE", 2, {0xFF, 0xEE}},
        {"0a1Bzz", 2, {0x0A, 0x1B}},  // only the counted pairs are read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        restart();
        port().answer(fake::result_reply(0));
        port().answer(fake::result_reply(0));
        const Bytes text = text_bytes(c.text);
        EXPECT_EQ(wr_asc(0, 0, c.count, reinterpret_cast<const char*>(text.data())), RC_OK);
        // ASSERT, because the next line indexes the second frame. Frame 0 is the write header and
        // frame 1 carries the data.
        ASSERT_EQ(frames().size(), 2u);
        EXPECT_EQ(frames()[1], fake::request(CMD_DATA, c.data));
    }
}

// A 70-byte read from 0x0100: chunks of 32, 32 and 6 bytes.
TEST_F(MemoryCallTest, FailingReadChunkKeepsEarlierChunksAndLeavesTheRest) {
    const Bytes card = card_bytes(70, 0x50);
    const Bytes chunk0(card.begin(), card.begin() + 32);
    const Bytes chunk1(card.begin() + 32, card.begin() + 64);
    const struct {
        const char* what;
        // Counted from 0, so it is also the number of chunks that succeed before the failure.
        size_t failing_chunk;
        Bytes reply;  // empty: silent
        // A nonzero result is handed on unchanged, such as 0x21 or 4. Result 0 is no success here,
        // since a read needs data, and counts as RC_LINK like silence or a reply cut short. A
        // wrong check byte gives RC_VERIFY.
        int32_t rc;
    } cases[] = {
        {"result 0x21 to the second chunk", 1, fake::result_reply(0x21), 0x21},
        {"result 4 to the second chunk", 1, fake::result_reply(4), 4},
        {"result 0 to the first chunk", 0, fake::result_reply(0), RC_LINK},
        {"result 0 to the last chunk", 2, fake::result_reply(0), RC_LINK},
        {"wrong check byte to the first chunk", 0, with_wrong_check(fake::data_reply(chunk0)), RC_VERIFY},
        {"wrong check byte to the last chunk", 2, with_wrong_check(fake::data_reply(card_bytes(6, 1))), RC_VERIFY},
        {"silent on the last chunk", 2, {}, RC_LINK},
        {"data reply that breaks off", 1, {0x80, 0x00, 0x11, 0x22}, RC_LINK},
    };
    for (const Export& e : exports) {
        if (e.writes) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.what);
            restart();
            // Good answers for the chunks before the failing one: none for index 0, one for index
            // 1, both for index 2.
            if (c.failing_chunk > 0) port().answer(fake::data_reply(chunk0));
            if (c.failing_chunk > 1) port().answer(fake::data_reply(chunk1));
            script({c.reply});
            port().answer(fake::data_reply(card_bytes(6, 1)));  // never asked for
            CallerBuffer destination(e.width() * 70);
            EXPECT_EQ(e.call(0, 0x0100, 70, destination.data()), c.rc);
            // The failing chunk's own request has gone out, hence the + 1: index 2 means three
            // frames. A retry or a further chunk would raise the number.
            EXPECT_EQ(frames().size(), c.failing_chunk + 1);
            // Failing at index 2 keeps 64 bytes, or 128 characters of text. Data that arrived with
            // a wrong check byte must not reach the destination, so the failing chunk adds
            // nothing.
            const Bytes done(card.begin(), card.begin() + 32 * c.failing_chunk);
            EXPECT_EQ(destination.all(), destination.holding(e.text ? hex_text(done) : done));
        }
    }
}

// A 70-byte write: header and data for chunks of 32, 32 and 6 bytes.
TEST_F(MemoryCallTest, FailingWriteSendsNothingAfterTheFailure) {
    const Bytes ok = fake::result_reply(0);
    const struct {
        const char* what;
        // Header and data take turns, so the fourth reply belongs to the data of the second chunk
        // and the fifth to the header of the last.
        std::vector<Bytes> replies;  // to each frame in turn; empty: silent
        int32_t rc;
    } cases[] = {
        {"header acknowledged with 5", {fake::result_reply(5)}, 5},
        {"data of the second chunk refused", {ok, ok, ok, fake::result_reply(9)}, 9},
        {"header of the last chunk unanswered", {ok, ok, ok, ok, {}}, RC_LINK},
        {"header answered by a data reply", {fake::data_reply({0})}, RC_LINK},
        {"data ack with a wrong check byte", {ok, with_wrong_check(ok)}, RC_VERIFY},
    };
    const Bytes card = card_bytes(70, 0x60);
    for (const Export& e : exports) {
        if (!e.writes) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.what);
            restart();
            script(c.replies);
            Bytes source = e.text ? hex_text(card) : card;
            EXPECT_EQ(e.call(0, 0x0100, 70, source.data()), c.rc);
            // Each frame sent uses up one entry, the silent one included, so equal sizes mean the
            // call stopped right at the failure: five entries, five frames.
            EXPECT_EQ(frames().size(), c.replies.size());
            // The check above does not end the test, so an empty list must not be indexed.
            if (!frames().empty()) {
                // The first header announces its own chunk of 32 bytes, not the whole 70.
                EXPECT_EQ(frames()[0], fake::request(CMD_WRITE, address_block(0x0100, 0, 32)));
            }
        }
    }
}

TEST_F(MemoryCallTest, BadHexTextWritesNothingAtAll) {
    const Bytes good = hex_text(card_bytes(70, 0x70));  // 140 characters, 3 chunks
    const struct {
        const char* what;
        // Index into the text, two characters per byte: the second chunk starts at 2 * 32 = 64 and
        // the last at 128. Index 70 is the first character of a pair and 99 the second of one.
        size_t position;
        uint8_t character;
    } cases[] = {
        {"first character", 0, 'G'},
        {"second character of the first pair", 1, 'x'},
        {"first character of the second chunk", 64, 'g'},
        {"first character of the last chunk", 128, ':'},
        {"last character", 139, '/'},
        {"zero byte", 70, 0x00},
        {"blank", 99, ' '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // Enough good answers for three chunks of two frames each, so a write that began in spite
        // of the bad text would run on and be seen.
        for (int i = 0; i < 6; ++i) port().answer(fake::result_reply(0));
        Bytes text = good;
        text[c.position] = c.character;
        EXPECT_EQ(wr_asc(0, 0x0100, 70, reinterpret_cast<const char*>(text.data())), RC_VERIFY);
        // The whole text has to be judged before the first frame. Checking chunk by chunk would
        // already have written 64 bytes when the ':' at 128 was found.
        EXPECT_TRUE(frames().empty());
    }
}

TEST(MemoryCallsWithoutPort, ClosedPortShowsAsLinkFailure) {
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        fake::reset();
        // This test does not use the fixture with the open reader, so it sets the closed state
        // itself.
        g_hCom = nullptr;
        // Serves all four exports: the raw ones use the first five bytes, the text ones all five
        // pairs. The digits are valid, so wr_asc passes its text check and fails on the port, not
        // with RC_VERIFY.
        Bytes buffer = text_bytes("0011223344");
        const Bytes before = buffer;
        EXPECT_EQ(e.call(0, 0, 5, buffer.data()), RC_LINK);
        // For the reads this shows that the destination stays untouched when no reply can come.
        EXPECT_EQ(buffer, before);
        EXPECT_TRUE(fake::port().frames.empty());
    }
}
