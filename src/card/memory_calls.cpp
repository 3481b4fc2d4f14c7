// The handle-less memory calls: spans as raw bytes or hex text, in pieces
// of at most 32 bytes (card/span.h).
#include "card/span.h"
#include "link/call_lock.h"
#include "tavrix.h"

// How the log shows the arguments of each call here.
#define SPAN_ARGUMENTS "zone %d, addr %a, len %d", zone, address, count

namespace {

// The zone travels as the low 8 bits of the first argument.
uint8_t zone_byte(int32_t zone) { return static_cast<uint8_t>(zone); }

}  // namespace

extern "C" {

int32_t TAVRIX_CALL rd_str(int32_t zone, int32_t address, int32_t count, unsigned char* destination) {
    RETURN_LOCKED(read_span(zone_byte(zone), address, count, destination, span_form::bytes), SPAN_ARGUMENTS);
}

int32_t TAVRIX_CALL rd_asc(int32_t zone, int32_t address, int32_t count, char* destination) {
    RETURN_LOCKED(read_span(zone_byte(zone), address, count, reinterpret_cast<uint8_t*>(destination),
                            span_form::hex_text),
                  SPAN_ARGUMENTS);
}

int32_t TAVRIX_CALL wr_str(int32_t zone, int32_t address, int32_t count, const unsigned char* source) {
    RETURN_LOCKED(write_span(zone_byte(zone), address, count, source, span_form::bytes), SPAN_ARGUMENTS);
}

int32_t TAVRIX_CALL wr_asc(int32_t zone, int32_t address, int32_t count, const char* source) {
    RETURN_LOCKED(write_span(zone_byte(zone), address, count, reinterpret_cast<const uint8_t*>(source),
                             span_form::hex_text),
                  SPAN_ARGUMENTS);
}

}  // extern "C"
