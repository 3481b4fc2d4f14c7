// The table of line states, one entry per handle that needed one.
#include "link/line_state.h"

#include "link.h"
#include "link/frame_log.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

struct LineEntry {
    port_handle port;  // null: a free entry
    LineState state;
};

LineEntry entries[LINE_STATE_SLOTS];
// Stands for every handle without an entry: its echo value is the latest
// one written on such a handle, and doubtful is set once a line that was
// not sure and in step found no room.
LineState untabled = {false, false, 0};
bool untabled_doubtful = false;

bool settled(const LineState& state) { return !state.unsure && !state.out_of_step; }

LineEntry* find_entry(port_handle port) {
    for (LineEntry& entry : entries) {
        if (entry.port == port) return &entry;
    }
    return nullptr;
}

// The handle's entry, else a free one, else that of a sure line in step
// (whose only loss is an echo value whose reply was read), else none.
LineEntry* entry_for(port_handle port) {
    LineEntry* entry = find_entry(port);
    if (entry) return entry;
    entry = find_entry(nullptr);
    if (!entry) {
        for (LineEntry& candidate : entries) {
            if (settled(candidate.state)) {
                entry = &candidate;
                break;
            }
        }
    }
    if (!entry) return nullptr;
    entry->port = port;
    entry->state = untabled_doubtful ? LineState{true, true, untabled.last_echo_value}
                                     : LineState{false, false, untabled.last_echo_value};
    return entry;
}

// The state to change for a line that is not sure and in step.
LineState* doubtful_state_for(port_handle port) {
    LineEntry* entry = entry_for(port);
    if (entry) return &entry->state;
    if (!untabled_doubtful) log_line_table_full(LINE_STATE_SLOTS);
    untabled_doubtful = true;
    return &untabled;
}

}  // namespace

void forget_line_state() {
    for (LineEntry& entry : entries) entry = LineEntry{nullptr, {false, false, 0}};
    untabled = LineState{false, false, 0};
    untabled_doubtful = false;
}

LineState line_state_of(port_handle port) {
    const LineEntry* entry = find_entry(port);
    if (entry) return entry->state;
    return LineState{untabled_doubtful, untabled_doubtful, untabled.last_echo_value};
}

void mark_line_unsure(port_handle port) { doubtful_state_for(port)->unsure = true; }

void mark_line_out_of_step(port_handle port) { doubtful_state_for(port)->out_of_step = true; }

void mark_line_in_step(port_handle port) {
    LineEntry* entry = find_entry(port);
    if (entry) entry->state.out_of_step = false;
}

void mark_line_resynchronised(port_handle port, uint8_t echo_value) {
    // A handle without an entry gets one now if there is room; without room
    // it keeps counting as doubtful, which costs a resync, never a wrong reply.
    LineEntry* entry = find_entry(port);
    if (!entry && untabled_doubtful) entry = entry_for(port);
    if (!entry) return;
    entry->state = LineState{false, false, echo_value};
}

void note_echo_written(port_handle port, uint8_t value) {
    LineEntry* entry = entry_for(port);
    if (entry) {
        entry->state.last_echo_value = value;
    } else {
        untabled.last_echo_value = value;
    }
}

void forget_line_of(port_handle port) {
    LineEntry* entry = find_entry(port);
    if (entry) *entry = LineEntry{nullptr, {false, false, 0}};
}
