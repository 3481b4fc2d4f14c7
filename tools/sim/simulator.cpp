#include "simulator.h"

#include <algorithm>

#include "image.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

Simulator::Simulator(std::unique_ptr<Card> card, SimulatorOptions options, Tracer tracer,
                     std::ostream* warnings)
    : options_(std::move(options)), tracer_(tracer), warnings_(warnings),
      reader_(std::move(card)) {
    // The image on disk already holds the card it was loaded from.
    saved_generation_ = reader_.generation();
    if (reader_.card()) saved_revision_ = reader_.card()->revision();
}

void Simulator::receive(const uint8_t* bytes, size_t count, Micros now) {
    // Paced, a byte is in only after its ten bit times behind the one before.
    const Micros byte_time = options_.pace ? BYTE_TIME_US : 0;
    for (size_t i = 0; i < count; ++i) {
        // Counting on from the previous byte keeps input_ in time order. Paced, two bytes received
        // together at 0 are in at 1041 and 2082 us.
        last_input_ = std::max(now, last_input_) + byte_time;
        input_.emplace_back(last_input_, bytes[i]);
    }
}

void Simulator::advance(Micros now) {
    std::vector<ParserEvent> events;
    while (!input_.empty() && input_.front().first <= now) {
        // Each byte is fed with its own arrival time, not now, so a late call to advance still
        // shows the parser the true pauses between bytes.
        parser_.feed(input_.front().second, input_.front().first, events);
        input_.pop_front();
    }
    parser_.tick(now, events);
    for (const ParserEvent& event : events) handle(event);
}

void Simulator::flush_junk(Micros now) {
    advance(now);
    std::vector<ParserEvent> events;
    parser_.flush_junk(now, events);
    for (const ParserEvent& event : events) handle(event);
}

void Simulator::handle(const ParserEvent& event) {
    if (event.kind == ParserEvent::Kind::junk) {
        frames_.push_back({'J', event.junk});
        tracer_.junk(event.time, "host->reader", std::nullopt, event.junk);
        return;
    }
    const ParsedFrame& frame = event.frame;
    frames_.push_back({'H', frame.raw});
    const uint32_t seq = ++requests_;
    tracer_.request(frame.time, seq, frame, frame.command() == CMD_DATA ? last_header_ : std::nullopt);
    // A header counts only for the very next frame: it is dropped here even if that frame was not
    // CMD_DATA. Junk in between returns earlier and leaves it in place.
    last_header_.reset();
    if (frame.length_known && command_has_data_phase(frame.command()))
        last_header_ = frame.command();
    answer(frame, seq);
    save_if_changed();
}

void Simulator::answer(const ParsedFrame& frame, uint32_t seq) {
    const FaultSet faults = faults_.next(frame.command());
    // A forced result stands in for the reader: the command does not run.
    const Bytes reply = faults.result ? result_reply(*faults.result) : reader_.handle(frame);
    // A dup repeats the reply the reader built last, whatever faults it met.
    const size_t in_front = frames_ahead(faults, last_reply_).size() + faults.junk.size();
    Bytes sent = mangle_reply(reply, faults, last_reply_);
    last_reply_ = reply;
    if (sent.empty()) {
        tracer_.note(frame.time, "no reply [fault " + faults.describe() + "]", seq);
        return;
    }
    const Micros byte_time = options_.pace ? BYTE_TIME_US : 0;
    Outgoing out{0, byte_time + faults.gap_ms * MICROS_PER_MS, seq, reply, std::move(sent), in_front, faults};
    out.start = std::max(frame.time + (options_.reader_delay_ms + faults.delay_ms) * MICROS_PER_MS,
                         line_free_);
    // Paced, the first byte too takes its time on the line.
    out.start += byte_time;
    line_free_ = out.start + (out.sent.size() - 1) * out.step;
    output_.push_back(std::move(out));
}

Bytes Simulator::take_output(Micros now) {
    Bytes bytes;
    while (!output_.empty()) {
        Outgoing& out = output_.front();
        while (out.next < out.sent.size() && out.due() <= now) bytes.push_back(out.sent[out.next++]);
        if (out.next < out.sent.size()) break;
        frames_.push_back({'R', out.sent});
        tracer_.reply(out.start + (out.sent.size() - 1) * out.step, out.seq, out.reply, out.sent,
                      out.in_front, out.faults);
        output_.pop_front();
    }
    return bytes;
}

// Looking at the front of each queue is enough, as both are in time order.
std::optional<Micros> Simulator::next_deadline() const {
    std::optional<Micros> next = parser_.next_deadline();
    auto consider = [&next](Micros t) { next = next ? std::min(*next, t) : t; };
    if (!input_.empty()) consider(input_.front().first);
    if (!output_.empty()) consider(output_.front().due());
    return next;
}

void Simulator::save_if_changed() {
    const Card* card = reader_.card();
    if (!card) return;
    if (reader_.generation() == saved_generation_ && card->revision() == saved_revision_) return;
    save_now();
}

void Simulator::save_now() {
    const Card* card = reader_.card();
    if (options_.image_path.empty() || !card) return;
    std::string error;
    if (!save_image(*card, options_.image_path, error) && warnings_)
        *warnings_ << "tavrix-sim: " << error << '\n';
    // The counters move on even when saving failed, so a failure is warned of once per change and
    // not again after each request.
    saved_generation_ = reader_.generation();
    saved_revision_ = card->revision();
}

}  // namespace tavrix::sim
