// What the soak expects of the reader and the 4442 card in it: the card's
// memory, security and protection bytes, the reader's session (power, type,
// verified code), the line between library and reader (sure or unsure, the
// last echo value, reply bytes still on their way), and for every exchange
// of a call, with or without a fault injected into its reply, what the
// library sends and sees, how long it may wait and what the card does.
#ifndef TAVRIX_SOAK_MODEL_H
#define TAVRIX_SOAK_MODEL_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soak {

using Bytes = std::vector<uint8_t>;

enum class FaultKind {
    none,
    silent,        // no reply; the command runs
    badcheck,      // check byte + 1
    badlead,       // 0x81 for the lead
    status2,       // status byte 2
    cut,           // only the first 1 to 3 bytes
    junk,          // bytes before the reply
    delay_short,   // the first byte late, within its deadline
    delay_long,    // the first byte after its deadline, within a resync's
    delay_silent,  // the first byte more than a resync's byte deadline after that
    gap_short,     // the bytes apart, within their deadline
    gap_long,      // the bytes apart, past their deadline
    refusal,       // a result reply with a nonzero byte; the command does not run
    // The kinds below leave the line out of step in ways the model does not
    // follow; their calls are judged by their results alone (see Judge).
    extra,         // a whole result reply 0 ahead of the reply, which trails
    extra_refusal, // a whole result reply with a nonzero byte ahead, the reply trails
    dup,           // the reader's previous reply again ahead of a reply of another kind or length, which trails
    frame_data,    // a read's reply too late, its data holding the next resync's echo reply
};
constexpr int FAULT_KINDS = 17;
const char* fault_name(FaultKind kind);
// True for the kinds whose calls the model judges by their results alone.
bool judged_by_results(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::none;
    uint32_t arg = 0;  // cut length, delay or gap in ms, refused byte, junk byte, extra frame's byte
    uint32_t gap_ms = 0;  // between the bytes of a reply judged by results
    // The control channel's spelling of it ("delay:0" for none).
    std::string control_text() const;
};

// The reader and its card as the soak expects them.
struct Card {
    std::array<uint8_t, 256> memory{};
    std::array<uint8_t, 4> security{};  // error counter, then the 3 code bytes
    std::array<uint8_t, 32> protection{};  // 1 = unprotected
    bool powered = false;
    bool unlocked = false;
    int selected = -1;  // -1: none
    bool operator==(const Card& o) const {
        return memory == o.memory && security == o.security && protection == o.protection;
    }
};

// A moment the soak knows only between bounds: ms from the start of the
// current call.
struct Window {
    double lo = 0;
    double hi = 0;
};

// The line as the library leaves it from one call to the next.
struct Line {
    bool unsure = false;
    // A reply of the wrong kind came whole: the next request first waits
    // for a quiet line.
    bool out_of_step = false;
    uint8_t last_echo = 0;  // the value of the last echo request sent
    // Bytes of a reply the library gave up on that are still to come: when
    // they come again after a pause (flow) and when the last one is sent
    // (end). Between flow and end no byte is a resync's deadline apart.
    bool late = false;
    Window flow, end;
    // The windows as seen from a call that starts ms later.
    void shift(double ms);
};

enum class Reply { ack, data, echo };

// One request of a call: its command, what reply the library waits for,
// whether the call disregards its result, the reader's answer without
// faults (0 or a refusal byte) and what the reader does when it carries the
// request out; an echo also has the value it sends.
struct Exchange {
    uint8_t command;
    Reply reply;
    uint32_t data_length;  // data bytes of a data or echo reply
    bool ignored;
    uint8_t refusal;
    std::function<void(Card&)> effect;
    int echo_value = -1;
    int address = -1;  // a read's first address
};

// A request as the reader receives it: a call's own, or a resync's echo.
struct Request {
    uint8_t command;
    int echo_value;  // -1: not an echo
    bool resync;
};

// The slack on every time bound: a margin once, and a little per exchange.
struct Slack {
    double margin_ms = 0;
    double per_exchange_ms = 0;
};

// Plays a call's exchanges against the model, one by one, injecting the
// fault into exchange number fault_at. Each call returns what the library
// sees for that exchange: RC_OK, a transport code, or the reader's byte.
// On an unsure line each exchange resynchronises first; the first
// resync_failures of those resyncs fail (the soak tries each number and
// keeps the one whose requests the reader saw). Whether a resync may
// succeed or fail follows from the late bytes' windows; a plan against
// that is noted in impossible().
class Session {
public:
    Session(Card& card, Line& line, Fault fault, int fault_at, Slack slack = {}, int resync_failures = 0)
        : card_(card), line_(line), fault_(fault), fault_at_(fault_at), slack_(slack),
          resync_failures_(resync_failures) {}
    int32_t exchange(const Exchange& e);
    int count() const { return count_; }
    // False when a failed resync kept the last exchange's request back.
    bool last_sent() const { return last_sent_; }
    // The longest and the shortest the call may take, in ms, beyond the
    // time the bytes need on the line; a resync is one more exchange.
    double allowed_ms() const { return allowed_ + slack_.margin_ms + slack_.per_exchange_ms * (count_ + resyncs_); }
    double required_ms() const { return required_; }
    const std::vector<Request>& requests() const { return requests_; }
    // The call's exchanges in order, as played.
    const std::vector<Exchange>& exchanges() const { return exchanges_; }
    int resyncs() const { return resyncs_; }
    int failed_resyncs() const { return failed_resyncs_; }
    // Resyncs so near a deadline that the timing allows either outcome.
    int open_resyncs() const { return open_resyncs_; }
    const std::string& impossible() const { return impossible_; }
    Card& card() { return card_; }

private:
    bool resynchronise();
    void note_late_reply(const Fault& fault, uint32_t reply_length);
    int32_t reply_outcome(const Exchange& e, const Fault& fault, uint32_t reply_length);

    Card& card_;
    Line& line_;
    Fault fault_;
    int fault_at_;
    Slack slack_;
    int resync_failures_;
    int count_ = 0;
    bool last_sent_ = true;
    double allowed_ = 0;
    double required_ = 0;
    std::vector<Request> requests_;
    std::vector<Exchange> exchanges_;
    int resyncs_ = 0;
    int failed_resyncs_ = 0;
    int open_resyncs_ = 0;
    std::string impossible_;
};

// The reader's checks before any card command: 0 or its refusal byte.
uint8_t card_command_refusal(const Card& card);

}  // namespace soak

#endif
