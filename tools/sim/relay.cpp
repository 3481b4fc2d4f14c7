/*
 * Follows the bytes between a host and a real reader and turns them into trace lines; it passes
 * nothing on itself. Host bytes go through the frame parser, and each request sets the reply
 * length to expect. Reader bytes gather in reply_ until that length is reached, the line falls
 * quiet or the host writes again. Both inputs call advance first, so that overdue pieces are
 * closed before new bytes join them.
 */
#include "relay.h"

#include "tavrix_protocol.h"

namespace tavrix::sim {

namespace {

constexpr const char* FROM_HOST = "host->reader";
constexpr const char* FROM_READER = "reader->host";

}  // namespace

void Relay::from_host(const uint8_t* bytes, size_t count, Micros now) {
    advance(now);
    // The host writes again: it waits no longer for what the reader still owes.
    if (count > 0) {
        end_reader_junk();
        end_reply();
    }
    std::vector<ParserEvent> events;
    for (size_t i = 0; i < count; ++i) host_parser_.feed(bytes[i], now, events);
    for (const ParserEvent& event : events) handle(event);
}

void Relay::handle(const ParserEvent& event) {
    if (event.kind == ParserEvent::Kind::junk) {
        tracer_.junk(event.time, FROM_HOST, std::nullopt, event.junk);
        return;
    }
    const ParsedFrame& frame = event.frame;
    // Any byte from the reader counts as an answer, even junk.
    if (!answered_) tracer_.note(frame.time, "no reply before the next request", requests_);
    ++requests_;
    // A data frame does not say what it belongs to, so the trace gets the command of the header
    // just before it.
    tracer_.request(frame.time, requests_, frame, frame.command() == CMD_DATA ? last_header_ : std::nullopt);
    last_header_.reset();
    if (frame.length_known && command_has_data_phase(frame.command())) last_header_ = frame.command();
    // -1 stands for an unknown length; expected_data_ then stays empty and a data reply ends by
    // quiet time.
    const int data = frame.length_known && frame.command() != CMD_DATA
                         ? reply_data_length(frame.command(), frame.raw.data() + 2)
                         : -1;
    expected_data_ = data >= 0 ? std::optional<int>(data) : std::nullopt;
    answered_ = false;
}

void Relay::from_reader(const uint8_t* bytes, size_t count, Micros now) {
    advance(now);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        last_reader_byte_ = now;
        answered_ = true;
        // As on the host's side, a reply starts at a lead byte.
        if (reply_.empty() && byte != FRAME_LEAD) {
            reader_junk_.push_back(byte);
            continue;
        }
        // Junk is traced before the reply that follows it, which keeps the trace in the order of
        // arrival.
        end_reader_junk();
        reply_.push_back(byte);
        const std::optional<size_t> full = reply_length();
        if (full && reply_.size() == *full) end_reply();
    }
}

std::optional<size_t> Relay::reply_length() const {
    if (reply_.size() < 2) return std::nullopt;
    if (reply_[1] == REPLY_RESULT) return 4;
    // Lead, status and check byte come on top of the data: 32 expected bytes make a reply of 35.
    if (reply_[1] == REPLY_DATA && expected_data_) return 3 + static_cast<size_t>(*expected_data_);
    return std::nullopt;
}

// A reply that stops part-way waits as long as the simulator waits for a
// request that stops; one of unknown length ends with a short quiet.
Micros Relay::reply_wait() const { return reply_length() || reply_.size() == 1 ? CUT_US : QUIET_US; }

std::optional<uint32_t> Relay::latest_request() const {
    return requests_ > 0 ? std::optional<uint32_t>(requests_) : std::nullopt;
}

void Relay::end_reply() {
    if (reply_.empty()) return;
    tracer_.observed_reply(last_reader_byte_, latest_request(), reply_, reply_length());
    reply_.clear();
}

void Relay::end_reader_junk() {
    if (reader_junk_.empty()) return;
    tracer_.junk(last_reader_byte_, FROM_READER, latest_request(), reader_junk_);
    reader_junk_.clear();
}

void Relay::advance(Micros now) {
    std::vector<ParserEvent> events;
    host_parser_.tick(now, events);
    for (const ParserEvent& event : events) handle(event);
    const Micros quiet = now - last_reader_byte_;
    if (!reader_junk_.empty() && quiet >= QUIET_US) end_reader_junk();
    if (!reply_.empty() && quiet >= reply_wait()) end_reply();
}

// Uses the same limits as advance, so a caller that wakes at this time finds the piece due; the
// earliest one wins.
std::optional<Micros> Relay::next_deadline() const {
    std::optional<Micros> next = host_parser_.next_deadline();
    auto consider = [&next](Micros t) { next = next ? std::min(*next, t) : t; };
    if (!reader_junk_.empty()) consider(last_reader_byte_ + QUIET_US);
    if (!reply_.empty()) consider(last_reader_byte_ + reply_wait());
    return next;
}

}  // namespace tavrix::sim
