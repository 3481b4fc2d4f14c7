#include "card_secure.h"

#include <algorithm>

#include "tavrix_card_catalogue.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

using namespace reader_error;

// The AT88SC102's byte map (MAP_102_AREAS): the attempts counter holds 4
// attempts in bits 0-3 of its first byte.
const SecureCardLayout& layout_102() {
    static const SecureCardLayout layout = [] {
        auto first = [](Map102Area area) { return uint32_t{MAP_102_AREAS[area].first}; };
        auto length = [](Map102Area area) { return uint32_t{MAP_102_AREAS[area].length}; };
        static_assert(is_catalogued("102"), "the 102 is not in the card catalogue");
        const CardFacts& facts = *find_card_facts("102");
        return SecureCardLayout{
            facts.name, facts.select_code, facts.size, {0x01, 0x02}, first(AREA_102_ISSUER), length(AREA_102_ISSUER),
            first(AREA_102_CODE), {0xF0, 0xF0}, first(AREA_102_COUNTER), facts.counter_mask, first(AREA_102_SECRET),
            length(AREA_102_SECRET),
            {{first(AREA_102_ZONE_1), length(AREA_102_ZONE_1), first(AREA_102_KEY_1), length(AREA_102_KEY_1), 0, 0, 0},
             {first(AREA_102_ZONE_2), length(AREA_102_ZONE_2), first(AREA_102_KEY_2), length(AREA_102_KEY_2), 0, 0, 0}},
        };
    }();
    return layout;
}

// Byte map chosen for the AT88SC1604: fabrication 0-1, issuer 2-9, security
// code 10-11, its counter 12 (8 attempts); for zone k (1-4) a control block
// at 16 + 8(k-1): zone code (2), its counter (1), erase key (2); the four
// application zones of 500 bytes from 48 on.
const SecureCardLayout& layout_1604() {
    static const SecureCardLayout layout = [] {
        static_assert(is_catalogued("1604"), "the 1604 is not in the card catalogue");
        const CardFacts& facts = *find_card_facts("1604");
        SecureCardLayout l{facts.name, facts.select_code, facts.size, {0x16, 0x04}, 2, 8, 10, {0xF0, 0xF0}, 12,
                           facts.counter_mask, 0, 0, {}};
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t control = 16 + 8 * k;
            l.zones.push_back({48 + 500 * k, 500, control + 3, 2, control, 2, control + 2});
        }
        return l;
    }();
    return layout;
}

// A new card is erased (FF) apart from its fabrication bytes and transport code. The layout is
// kept by reference, so it must outlive the card.
SecureZoneCard::SecureZoneCard(const SecureCardLayout& layout)
    : layout_(layout), memory_(layout.size, 0xFF) {
    std::copy(layout.fabrication.begin(), layout.fabrication.end(), memory_.begin());
    std::copy(layout.transport_code.begin(), layout.transport_code.end(),
              memory_.begin() + layout.code_offset);
    // This also gives the per-zone flag lists their size; until then they are empty and must not
    // be indexed.
    end_session();
}

void SecureZoneCard::end_session() {
    code_ok_ = false;
    zone_code_ok_.assign(layout_.zones.size(), false);
    erase_key_ok_.assign(layout_.zones.size(), false);
}

// Zone 0 addresses the whole map, the others count from their own start: zone 2, address 10 on the
// 1604 gives 548 + 10 = 558. The span is filled in only when the answer is OK.
uint8_t SecureZoneCard::locate(uint8_t zone, uint32_t address, uint32_t count,
                               Span& span) const {
    uint32_t base = 0, size = layout_.size;
    if (zone > layout_.zones.size()) return BAD_ZONE;
    if (zone > 0) {
        base = layout_.zones[zone - 1].offset;
        size = layout_.zones[zone - 1].size;
    }
    if (!span_fits(address, count, size)) return OUT_OF_RANGE;
    span = {base + address, count};
    return OK;
}

int SecureZoneCard::app_zone_of(uint32_t at) const {
    for (size_t k = 0; k < layout_.zones.size(); ++k) {
        const AppZoneLayout& z = layout_.zones[k];
        if (at >= z.offset && at < z.offset + z.size) return static_cast<int>(k);
    }
    // The 1604's codes, keys and counters lie outside its application zones, so a zone code alone
    // does not open them to writes.
    return -1;
}

// Codes, keys and the secret zone read as all ones until the code is verified.
bool SecureZoneCard::hidden(uint32_t at) const {
    // Only the security code lifts the mask; a verified zone code leaves even that zone's own code
    // and key hidden.
    if (code_ok_) return false;
    auto in = [at](uint32_t offset, uint32_t length) { return at >= offset && at < offset + length; };
    if (in(layout_.code_offset, CODE_LENGTH) || in(layout_.secret_offset, layout_.secret_length))
        return true;
    for (const AppZoneLayout& z : layout_.zones)
        if (in(z.key_offset, z.key_length) || in(z.code_offset, z.code_length)) return true;
    return false;
}

// The order decides the answer: fixed bytes give READ_ONLY whatever has been verified. After that
// a zone code is enough inside its own zone, while bytes elsewhere need the security code.
uint8_t SecureZoneCard::may_change(uint32_t at, bool erasing) const {
    if (at < layout_.fabrication.size()) return READ_ONLY;
    if (fused_ && at >= layout_.issuer_offset && at < layout_.issuer_offset + layout_.issuer_length)
        return READ_ONLY;
    const int zone = app_zone_of(at);
    const bool zone_open = zone >= 0 && zone_code_ok_[zone];
    if (!code_ok_ && !zone_open) return LOCKED;
    // Once issued, an application zone is erased only with its erase key.
    if (erasing && fused_ && zone >= 0 && !erase_key_ok_[zone]) return LOCKED;
    return OK;
}

uint8_t SecureZoneCard::read(uint8_t zone, uint32_t address, uint8_t count, Bytes& out) {
    Span span{};
    if (uint8_t rc = locate(zone, address, count, span)) return rc;
    out.clear();
    // The mask works byte by byte, so a span that runs over a code still succeeds, with FF in the
    // hidden places.
    for (uint32_t at = span.start; at < span.start + span.length; ++at)
        out.push_back(hidden(at) ? 0xFF : memory_[at]);
    return OK;
}

uint8_t SecureZoneCard::write(Phase phase, uint8_t zone, uint32_t address, const Bytes& data,
                              uint8_t count) {
    Span span{};
    if (uint8_t rc = locate(zone, address, count, span)) return rc;
    for (uint32_t at = span.start; at < span.start + span.length; ++at)
        if (uint8_t rc = may_change(at, false)) return rc;
    if (phase == Phase::header) return OK;
    // A bit set in the data but clear in memory needs an erase first. Memory F0 takes 30, since 30
    // & 0F is 0, but refuses 31, since 31 & 0F is 1. The loop ends before the copy starts, so a
    // refused write changes nothing.
    for (uint32_t i = 0; i < count; ++i)
        if (data[i] & ~memory_[span.start + i]) return NEED_ERASE;
    std::copy(data.begin(), data.end(), memory_.begin() + span.start);
    mark_changed();
    return OK;
}

// The value byte is the number of bytes to erase; 0 erases to the zone's end.
uint8_t SecureZoneCard::erase(uint8_t zone, uint32_t address, uint8_t value) {
    Span span{};
    // A first look with length 0 rejects a bad zone before it is used as an index below, and
    // yields the absolute start.
    if (uint8_t rc = locate(zone, address, 0, span)) return rc;
    const uint32_t zone_end = zone == 0 ? layout_.size
                                        : layout_.zones[zone - 1].offset + layout_.zones[zone - 1].size;
    // On the 1604, zone 1, address 100, value 0: start 148, end 548, so 400 bytes are erased, more
    // than a value byte could ask for.
    const uint32_t count = value == 0 ? zone_end - span.start : value;
    if (uint8_t rc = locate(zone, address, count, span)) return rc;
    for (uint32_t at = span.start; at < span.start + span.length; ++at)
        if (uint8_t rc = may_change(at, true)) return rc;
    std::fill(memory_.begin() + span.start, memory_.begin() + span.start + span.length, 0xFF);
    mark_changed();
    return OK;
}

uint8_t SecureZoneCard::present(Phase phase, uint32_t code_at, uint32_t counter_at,
                                uint8_t mask, const Bytes& code, uint8_t length,
                                bool& verified) {
    // Checked before present_code, so a code of the wrong length does not get as far as the
    // attempts counter.
    if (length != CODE_LENGTH) return BAD_LENGTH;
    return present_code(phase, AttemptCounter(mask), memory_[counter_at], &memory_[code_at], code,
                        verified);
}

// Zone 0: the security code; zone k: the code of application zone k.
uint8_t SecureZoneCard::check_code(Phase phase, uint8_t zone, const Bytes& code,
                                   uint8_t length) {
    if (zone == 0)
        return present(phase, layout_.code_offset, layout_.counter_offset, layout_.counter_mask,
                       code, length, code_ok_);
    if (zone > layout_.zones.size() || layout_.zones[zone - 1].code_length == 0) return BAD_ZONE;
    const AppZoneLayout& z = layout_.zones[zone - 1];
    // An element of vector<bool> cannot bind to bool&, so the result passes through a local.
    bool verified = false;
    const uint8_t rc = present(phase, z.code_offset, z.code_counter_offset, 0xFF, code, length,
                               verified);
    // The header phase leaves an earlier verification alone; in the data phase a failed code
    // closes the zone again.
    if (phase == Phase::data) zone_code_ok_[zone - 1] = verified;
    return rc;
}

uint8_t SecureZoneCard::check_erase_key(Phase phase, uint8_t zone, const Bytes& key,
                                        uint8_t length) {
    if (zone == 0 || zone > layout_.zones.size()) return BAD_ZONE;
    const AppZoneLayout& z = layout_.zones[zone - 1];
    if (length != z.key_length) return BAD_LENGTH;
    if (phase == Phase::header) return OK;
    const bool match = std::equal(key.begin(), key.end(), memory_.begin() + z.key_offset);
    // A wrong key withdraws an earlier match. may_change asks for this flag once the fuse is
    // blown.
    erase_key_ok_[zone - 1] = match;
    return match ? OK : WRONG_CODE;
}

// Zone 0: the security code; 1-4: zone codes; 5-8: erase keys of zones 1-4.
uint8_t SecureZoneCard::change_code(Phase phase, uint8_t zone, uint32_t address,
                                    const Bytes& data, uint8_t count) {
    uint32_t at = 0, length = 0;
    // The security code permits every change here. A verified zone code also permits changing that
    // same code, but not the erase key.
    bool allowed = code_ok_;
    const size_t zones = layout_.zones.size();
    if (zone == 0) {
        at = layout_.code_offset;
        length = CODE_LENGTH;
    } else if (zone <= zones && layout_.zones[zone - 1].code_length > 0) {
        at = layout_.zones[zone - 1].code_offset;
        length = layout_.zones[zone - 1].code_length;
        allowed = allowed || zone_code_ok_[zone - 1];
    } else if (zone >= ERASE_KEY_ZONES && zone < ERASE_KEY_ZONES + zones) {
        at = layout_.zones[zone - ERASE_KEY_ZONES].key_offset;
        length = layout_.zones[zone - ERASE_KEY_ZONES].key_length;
    } else {
        // On the 102 this includes zones 1 and 2, which have no zone code.
        return BAD_ZONE;
    }
    // The address counts within the code: address 1, count 1 replaces the second byte; address 1,
    // count 2 does not fit a 2-byte code.
    if (!span_fits(address, count, length)) return OUT_OF_RANGE;
    if (!allowed) return LOCKED;
    if (phase == Phase::header) return OK;
    // The reader erases and writes a code in one go: no clear-only rule here.
    std::copy(data.begin(), data.end(), memory_.begin() + at + address);
    mark_changed();
    return OK;
}

// Codes come as 3 bytes from the library; the security code is the first two.
uint8_t SecureZoneCard::write_code(Phase phase, const Bytes& code, uint8_t length) {
    if (length != CODE_LENGTH && length != CODE_LENGTH + 1) return BAD_LENGTH;
    // The old code must have been verified. The flag stays set afterwards, so the session goes on
    // under the new code.
    if (!code_ok_) return LOCKED;
    if (phase == Phase::header) return OK;
    std::copy(code.begin(), code.begin() + CODE_LENGTH, memory_.begin() + layout_.code_offset);
    mark_changed();
    return OK;
}

// Counter, the security code (FF FF until verified), then 00.
uint8_t SecureZoneCard::read_security(uint8_t count, Bytes& out) {
    if (count > 4) return OUT_OF_RANGE;
    Bytes shown = security();
    // The fill starts at index 1, so the counter stays visible while the card is locked.
    if (!code_ok_) std::fill(shown.begin() + 1, shown.end(), 0xFF);
    shown.push_back(0x00);
    out.assign(shown.begin(), shown.begin() + count);
    return OK;
}

// From here on may_change refuses the issuer zone and asks for erase keys. A repeated call answers
// OK without marking another change.
uint8_t SecureZoneCard::fuse() {
    if (!code_ok_) return LOCKED;
    if (!fused_) {
        fused_ = true;
        mark_changed();
    }
    return OK;
}

// These are the stored bytes, unmasked; read_security hides the code in its own copy.
Bytes SecureZoneCard::security() const {
    Bytes bytes(1 + CODE_LENGTH);
    bytes[0] = memory_[layout_.counter_offset];
    std::copy_n(memory_.begin() + layout_.code_offset, CODE_LENGTH, bytes.begin() + 1);
    return bytes;
}

// Takes the three bytes security() returns, counter first. Another size leaves memory untouched,
// and the session flags stay as they are either way.
bool SecureZoneCard::set_security(const Bytes& bytes) {
    if (bytes.size() != 1 + CODE_LENGTH) return false;
    memory_[layout_.counter_offset] = bytes[0];
    std::copy(bytes.begin() + 1, bytes.end(), memory_.begin() + layout_.code_offset);
    mark_changed();
    return true;
}

// Reports the security code's counter; the zone codes' counters are not included.
int SecureZoneCard::attempts_left() const {
    return AttemptCounter(layout_.counter_mask).left(memory_[layout_.counter_offset]);
}

}  // namespace tavrix::sim
