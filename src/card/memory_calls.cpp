// The handle-less memory calls: spans in chunks of at most 32 bytes, as raw
// bytes or hex text.
#include "card/chunks.h"
#include "link/call_lock.h"
#include "tavrix.h"

// How the log shows the arguments of each call here.
#define SPAN_ARGUMENTS "zone %d, addr %a, len %d", zone, address, count

extern "C" {

int32_t TAVRIX_CALL rd_str(int32_t zone, int32_t address, int32_t count, unsigned char* destination) {
    RETURN_LOCKED(read_chunks(zone, address, count, destination, false), SPAN_ARGUMENTS);
}

int32_t TAVRIX_CALL rd_asc(int32_t zone, int32_t address, int32_t count, char* destination) {
    RETURN_LOCKED(read_chunks(zone, address, count, reinterpret_cast<uint8_t*>(destination), true), SPAN_ARGUMENTS);
}

int32_t TAVRIX_CALL wr_str(int32_t zone, int32_t address, int32_t count, const unsigned char* source) {
    RETURN_LOCKED(write_chunks(zone, address, count, source, false), SPAN_ARGUMENTS);
}

int32_t TAVRIX_CALL wr_asc(int32_t zone, int32_t address, int32_t count, const char* source) {
    RETURN_LOCKED(write_chunks(zone, address, count, reinterpret_cast<const uint8_t*>(source), true), SPAN_ARGUMENTS);
}

}  // extern "C"
