/*
 * Reads and writes card memory through the card type's library calls, at most STEP bytes at a
 * time. Both directions check the whole span before the first call, then repeat the same round:
 * make the call and record it with the tracer, check its result, move the progress bar, tell the
 * observer. The result check comes before the progress update, so a step is reported as done after
 * its result has been checked.
 */
#include "transfer.h"

#include <cstdio>

#include "progress.h"
#include "results.h"

namespace tavrix::cli {

namespace {

// Bytes per library call: small enough for a smooth progress bar, large
// enough that the power-on each reader call sends costs little.
constexpr uint32_t STEP = 128;

std::string span_text(uint32_t address, uint32_t length) {
    // Even eight hex digits fit: 6 characters of text, 8 digits and the terminator make 15.
    char at[16];
    std::snprintf(at, sizeof at, " at 0x%04X", address);
    return byte_count(length) + at;
}

std::string call_text(const char* call, uint32_t address, uint32_t length) {
    return std::string(call) + "(" + std::to_string(address) + ", " + std::to_string(length) + ", buffer)";
}

}  // namespace

void check_span(const CardType& type, uint32_t address, uint32_t length) {
    // Comparing with the room left avoids address + length, which could wrap around in 32 bits;
    // the first test keeps the subtraction from going below zero. On a 256-byte card, address 250
    // with length 10 fails because 10 > 6.
    if (address > type.size || length > type.size - address) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %s outside the %u-byte %s card",
                      span_text(address, length).c_str(), length == 1 ? "lies" : "lie", type.size,
                      type.name.c_str());
        bad_input(text);
    }
}

Bytes read_memory(const CardSession& card, uint32_t address, uint32_t length,
                  const StepObserver& observer) {
    check_span(card.type(), address, length);
    Bytes data(length);
    Progress progress("reading", length);
    for (uint32_t done = 0; done < length; done += STEP) {
        // The last step takes what is left: 300 bytes go as 128, 128 and 44.
        const uint32_t step = std::min(STEP, length - done);
        const uint32_t at = address + done;
        const int32_t rc = card.tracer().record(
            call_text(card.type().read_call, at, step),
            card.type().read(static_cast<int32_t>(at), static_cast<int32_t>(step), data.data() + done));
        check_result(rc, "reading " + span_text(at, step));
        progress.update(done + step);
        if (observer) observer(done + step, length);
    }
    return data;
}

// Steps already written are not undone, so when a later one fails or the observer throws, the card
// keeps the new bytes up to that point.
void write_memory(const CardSession& card, uint32_t address, const Bytes& data,
                  const StepObserver& observer) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    check_span(card.type(), address, length);
    Progress progress("writing", length);
    for (uint32_t done = 0; done < length; done += STEP) {
        const uint32_t step = std::min(STEP, length - done);
        const uint32_t at = address + done;
        const int32_t rc = card.tracer().record(
            call_text(card.type().write_call, at, step),
            card.type().write(static_cast<int32_t>(at), static_cast<int32_t>(step), data.data() + done));
        check_result(rc, "writing " + span_text(at, step));
        progress.update(done + step);
        if (observer) observer(done + step, length);
    }
}

}  // namespace tavrix::cli
