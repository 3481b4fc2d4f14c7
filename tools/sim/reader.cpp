/*
 * Answers one request frame with one reply frame and keeps what must last between frames: the
 * card, its power, the selected type and an accepted header. handle sorts out bad frames, then
 * passes reader commands to control and the rest to card_command. Writes and code commands take
 * two frames: the header is checked and remembered, and the CMD_DATA frame that follows carries
 * the payload. Both go through two_phase, and card_gate decides beforehand whether the card can be
 * addressed.
 */
#include "reader.h"

#include <algorithm>

#include "card_factory.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

namespace {

// Adds three bytes around the data: lead, status and a check byte computed over all before it. A
// result reply with its one data byte is thus 4 bytes long.
Bytes reply(uint8_t status, const Bytes& data) {
    Bytes frame(data.size() + 3);
    frame[0] = FRAME_LEAD;
    frame[1] = status;
    std::copy(data.begin(), data.end(), frame.begin() + 2);
    frame.back() = frame_check_byte(frame.data(), frame.size() - 1);
    return frame;
}

template <size_t N>
bool equals_word(const Bytes& data, const uint8_t (&word)[N]) {
    return data.size() == N && std::equal(data.begin(), data.end(), word);
}

// Low byte first: 0x34, 0x12 gives 0x1234.
uint16_t block_address(const uint8_t* block) {
    return static_cast<uint16_t>(block[0] | (block[1] << 8));
}

}  // namespace

Bytes data_reply(const Bytes& data) { return reply(REPLY_DATA, data); }
Bytes result_reply(uint8_t result) { return reply(REPLY_RESULT, Bytes{result}); }

Reader::Reader(std::unique_ptr<Card> card) { insert(std::move(card)); }

// Null empties the slot. The selected type and a waiting header belonged to the previous card, so
// neither may carry over to the new one.
void Reader::insert(std::unique_ptr<Card> card) {
    card_ = std::move(card);
    ++generation_;
    powered_ = false;
    selected_.reset();
    pending_.reset();
}

Bytes Reader::handle(const ParsedFrame& request) {
    std::optional<Header> header = pending_;
    pending_.reset();  // a header is answered by the very next frame or not at all
    if (!request.check_ok) return result_reply(BAD_CHECK);
    const uint8_t command = request.command();
    // control and card_command index into the data without asking for its size, so a frame of
    // unknown length has to be turned away before them.
    if (!request.length_known) return result_reply(command == CMD_DATA ? NO_HEADER : UNKNOWN_COMMAND);
    const Bytes data = request.data();
    if (command == CMD_DATA) {
        if (!header) return result_reply(NO_HEADER);
        if (uint8_t rc = card_gate()) return result_reply(rc);
        return result_reply(two_phase(Phase::data, *header, data));
    }
    switch (command) {
    case CMD_ECHO:
    case CMD_HANDSHAKE:
        return data_reply(data);
    case CMD_SELECT:
    case CMD_POWER:
    case CMD_STOP:
    case CMD_CARD_OUT:
    case CMD_BEEP:
    case CMD_FUSE:
        return result_reply(control(command, data));
    default:
        return card_command(command, data);
    }
}

uint8_t Reader::control(uint8_t command, const Bytes& data) {
    switch (command) {
    case CMD_SELECT:
        // Only the code itself is checked, so a select succeeds with an empty slot or a card of
        // another type; card_gate reports the mismatch at the next card command.
        if (!known_select_code(data[0])) return UNKNOWN_TYPE;
        selected_ = data[0];
        return OK;
    case CMD_POWER:
        if (data[0] == POWER_OFF_ARG) {
            if (card_ && powered_) card_->power_off();
            powered_ = false;
            return OK;
        }
        if (data[0] != POWER_ON_ARG) return BAD_PAYLOAD;
        if (!card_) return NO_CARD;
        // Powering a powered card keeps its session: the library's readers
        // power on before every read, between a code check and the writes.
        if (!powered_) card_->power_on();
        powered_ = true;
        return OK;
    case CMD_STOP:
        return equals_word(data, STOP_WORD) ? OK : BAD_PAYLOAD;
    case CMD_CARD_OUT:
        // No eject motor: the card is powered off and stays in the slot.
        if (!equals_word(data, CARD_OUT_WORD)) return BAD_PAYLOAD;
        if (card_ && powered_) card_->power_off();
        powered_ = false;
        return OK;
    case CMD_BEEP:
        ++beeps_;
        return OK;
    case CMD_FUSE:
        if (!equals_word(data, FUSE_WORD)) return BAD_PAYLOAD;
        if (!card_) return OK;  // nothing to fuse
        if (uint8_t rc = card_gate()) return rc;
        return card_->fuse();
    default:
        return UNKNOWN_COMMAND;
    }
}

// The order decides which reason the host sees: an unpowered card of the wrong type gives
// NOT_POWERED, and WRONG_TYPE only after power-on.
uint8_t Reader::card_gate() const {
    if (!card_) return NO_CARD;
    if (!powered_) return NOT_POWERED;
    // With no type selected the reader talks to whatever card it detected.
    if (selected_ && !card_->accepts_select(*selected_)) return WRONG_TYPE;
    return OK;
}

Bytes Reader::card_command(uint8_t command, const Bytes& data) {
    if (uint8_t rc = card_gate()) return result_reply(rc);
    const uint8_t* block = data.data();
    // The request block holds the address in its first two bytes, then zone and count; some
    // commands in two_phase read the same bytes differently.
    const uint16_t address = block_address(block);
    const uint8_t zone = block[2], count = block[3];
    Bytes out;
    switch (command) {
    case CMD_READ: {
        if (count == 0 || count > READ_WRITE_MAX_COUNT) return result_reply(BAD_COUNT);
        const uint8_t rc = card_->read(zone, address, count, out);
        return rc ? result_reply(rc) : data_reply(out);
    }
    case CMD_READ_PROTECT: {
        const uint8_t rc = card_->read_protect(zone, address, count, out);
        return rc ? result_reply(rc) : data_reply(out);
    }
    case CMD_READ_SECURITY: {
        const uint8_t rc = card_->read_security(count, out);
        return rc ? result_reply(rc) : data_reply(out);
    }
    case CMD_ERASE:
        return result_reply(card_->erase(zone, address, count));
    // Header phase, with an empty payload. Only an accepted header is kept: a write with count 0
    // gets BAD_COUNT, and a CMD_DATA sent after it gets NO_HEADER. Unknown commands also end here
    // and are refused by two_phase.
    default: {
        Header header{command, {block[0], block[1], block[2], block[3]}};
        const uint8_t rc = two_phase(Phase::header, header, {});
        if (rc == OK) pending_ = header;
        return result_reply(rc);
    }
    }
}

// Runs once per phase with the same header, so the count limits for a write hold in both. The card
// learns from phase whether payload is meant to be there yet.
uint8_t Reader::two_phase(Phase phase, const Header& header, const Bytes& payload) {
    const uint8_t* block = header.block;
    const uint16_t address = block_address(block);
    switch (header.command) {
    case CMD_WRITE:
        if (block[3] == 0 || block[3] > READ_WRITE_MAX_COUNT) return BAD_COUNT;
        return card_->write(phase, block[2], address, payload, block[3]);
    case CMD_CHECK_CODE:
        return card_->check_code(phase, block[0], payload, block[3]);
    case CMD_CHECK_ERASE_KEY:
        return card_->check_erase_key(phase, block[0], payload, block[3]);
    case CMD_CHANGE_CODE:
        return card_->change_code(phase, block[2], address, payload, block[3]);
    case CMD_WRITE_CODE:
        return card_->write_code(phase, payload, block[3]);
    default:
        return UNKNOWN_COMMAND;
    }
}

}  // namespace tavrix::sim
