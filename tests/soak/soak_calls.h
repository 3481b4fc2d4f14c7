// The mix of exports the soak runs: each call knows its arguments, how to
// make it, and how it goes at the reader (a Session of exchanges), from
// which the soak knows its result and what it writes to the caller.
#ifndef TAVRIX_SOAK_CALLS_H
#define TAVRIX_SOAK_CALLS_H

#include <functional>
#include <random>
#include <string>

#include "soak_model.h"

namespace soak {

// Bytes below hold the guest card, whose key they make; the mix writes above.
constexpr uint32_t FREE_FROM = 96;

// What a call must give: its result and the bytes at the start of the
// caller's buffer (the rest of the buffer and its guards untouched).
struct Expected {
    int32_t result = 0;
    Bytes written;
};

struct Call {
    std::string name;
    size_t buffer_size = 0;
    Bytes given;  // what the buffer holds before the call (text it reads)
    std::function<Expected(Session&)> expect;
    std::function<int32_t(uint8_t* buffer)> run;
};

// The guest card the soak keeps in the reader: its code as the host gives
// it, and the code as the card stores it.
struct GuestCard {
    std::string code_text;   // 6 hex characters
    Bytes stored_code;       // enciphered under the card key
};

// Lays a fresh guest card into the model (record block at address 64).
GuestCard make_guest_card(Card& card);

// The next call of the mix for the reader as the model has it.
Call next_call(std::mt19937& random, const Card& card, const GuestCard& guest);

// rd_str or rd_asc of 32 to 80 bytes (a whole chunk first) anywhere on the card.
Call follow_up_read(std::mt19937& random);

// The host text that mscarddata gives for the card.
Bytes guest_text(const Card& card);

}  // namespace soak

#endif
