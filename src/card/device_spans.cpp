// Device-handle span readers and writers: zone 0, signed 16-bit offsets and
// lengths, pieces of 32 bytes (card/span.h). The device handle is never
// examined.
#include "card/span.h"
#include "link/arguments.h"
#include "link/call_lock.h"
#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

enum class Preparation { power, power_and_select_4442, power_and_select_24c64 };

// A negative length sends nothing, not even the power-on. The outcome of the
// power-on and select is not examined: a failure shows in the first piece.
int32_t read_device_span(Preparation preparation, int32_t offset16, int32_t length16, uint8_t* buffer) {
    const int32_t length = slot_low16(length16);
    if (length < 0) return RC_VERIFY;
    const bool mark = cause_mark();
    card_power_on();
    if (preparation == Preparation::power_and_select_4442) select_card_type(CARD_4442);
    if (preparation == Preparation::power_and_select_24c64) select_card_type(CARD_24C64);
    forget_causes_since(mark);
    return read_span(0, slot_low16(offset16), length, buffer, span_form::bytes);
}

// Nothing precedes the writing: power and card type are the host's.
int32_t write_device_span(int32_t offset16, int32_t length16, const uint8_t* buffer) {
    return write_span(0, slot_low16(offset16), slot_low16(length16), buffer, span_form::bytes);
}

}  // namespace

// How the log shows their arguments: as the call reads them, 16 bits each.
#define DEVICE_SPAN_ARGUMENTS "offset %d, len %d", slot_low16(offset), slot_low16(length)
#define SPAN_READER(name, preparation)                                                             \
    int32_t TAVRIX_CALL name(int32_t, int32_t offset, int32_t length, unsigned char* buffer) {       \
        RETURN_LOCKED(read_device_span(Preparation::preparation, offset, length, buffer),            \
                      DEVICE_SPAN_ARGUMENTS);                                                        \
    }
#define ZONED_SPAN_READER(name)                                                                     \
    int32_t TAVRIX_CALL name(int32_t, int32_t, int32_t offset, int32_t length, unsigned char* buffer) { \
        RETURN_LOCKED(read_device_span(Preparation::power, offset, length, buffer),                  \
                      DEVICE_SPAN_ARGUMENTS);                                                        \
    }
#define SPAN_WRITER(name)                                                                           \
    int32_t TAVRIX_CALL name(int32_t, int32_t offset, int32_t length, const unsigned char* buffer) { \
        RETURN_LOCKED(write_device_span(offset, length, buffer), DEVICE_SPAN_ARGUMENTS);             \
    }
#define ZONED_SPAN_WRITER(name)                                                                     \
    int32_t TAVRIX_CALL name(int32_t, int32_t, int32_t offset, int32_t length,                       \
                             const unsigned char* buffer) {                                         \
        RETURN_LOCKED(write_device_span(offset, length, buffer), DEVICE_SPAN_ARGUMENTS);             \
    }

extern "C" {

SPAN_READER(srd_4442, power_and_select_4442)
SPAN_READER(srd_24c64, power_and_select_24c64)
SPAN_READER(srd_4432, power)
SPAN_READER(srd_24c01a, power)
SPAN_READER(srd_24c02, power)
SPAN_READER(srd_24c04, power)
SPAN_READER(srd_24c08, power)
SPAN_READER(srd_24c16, power)
SPAN_READER(srd_93c46, power)
SPAN_READER(srd_93c46a, power)
SPAN_READER(srd_eeprom, power)
// Readers of chips the reader gives plain memory access to, read like the 4432.
SPAN_READER(srd_4404, power)
SPAN_READER(srd_4406, power)
SPAN_READER(srd_4418, power)
SPAN_READER(srd_4428, power)
ZONED_SPAN_READER(srd_102)
ZONED_SPAN_READER(srd_1604)
ZONED_SPAN_READER(srd_1604b)
ZONED_SPAN_READER(srd_45d041)
ZONED_SPAN_READER(srd_ssf1101)

SPAN_WRITER(swr_4442)
SPAN_WRITER(pwr_4442)
SPAN_WRITER(swr_4428)
SPAN_WRITER(swr_4432)
SPAN_WRITER(swr_24c01a)
SPAN_WRITER(swr_24c02)
SPAN_WRITER(swr_24c04)
SPAN_WRITER(swr_24c08)
SPAN_WRITER(swr_24c16)
SPAN_WRITER(swr_24c64)
SPAN_WRITER(swr_93c46)
SPAN_WRITER(swr_93c46a)
SPAN_WRITER(swr_eeprom)
// Writers of the same form that the reader serves like swr_4442.
SPAN_WRITER(swr_4404)
SPAN_WRITER(swr_4406)
SPAN_WRITER(swr_4418)
SPAN_WRITER(pwr_4418)
SPAN_WRITER(pwr_4428)
SPAN_WRITER(pwr_4432)
ZONED_SPAN_WRITER(swr_102)
ZONED_SPAN_WRITER(swr_1604)
ZONED_SPAN_WRITER(swr_1604b)
ZONED_SPAN_WRITER(swr_45d041)
ZONED_SPAN_WRITER(swr_ssf1101)

}  // extern "C"
