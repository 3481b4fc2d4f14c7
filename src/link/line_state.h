// What the library has learned about each line, kept apart by handle: a
// host that drives two readers assigns each one's handle to g_hCom before
// its calls, and a late reply on one reader says nothing about the other.
#ifndef TAVRIX_LINK_LINE_STATE_H
#define TAVRIX_LINK_LINE_STATE_H

#include <stdint.h>

#include "platform/platform.h"

struct LineState {
    // An exchange gave up while its reply was coming in: resynchronise.
    bool unsure;
    // A whole reply of the wrong kind came: wait for a quiet line first.
    bool out_of_step;
    // The value of the latest echo request written on the line.
    uint8_t last_echo_value;
};

// The state of the line behind a handle. A handle without an entry is sure
// and in step, unless the table once had no room for a line that was not:
// from then on every handle without an entry counts as unsure and out of
// step, so that no unsure line is ever taken for a sure one.
LineState line_state_of(port_handle port);

void mark_line_unsure(port_handle port);
void mark_line_out_of_step(port_handle port);
void mark_line_in_step(port_handle port);
// After a resynchronisation by an echo of value: sure and in step.
void mark_line_resynchronised(port_handle port, uint8_t echo_value);
void note_echo_written(port_handle port, uint8_t value);
// A closed handle's line is gone: its entry is freed, so that a host that
// opens and closes ports for years never fills the table.
void forget_line_of(port_handle port);

#endif
