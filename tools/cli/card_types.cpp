#include "card_types.h"

#include <cctype>
#include <cstddef>

#include "results.h"
#include "tavrix.h"
#include "tavrix_card_catalogue.h"

namespace tavrix::cli {

namespace {

// Passed by every wrapper below, so that the span functions need no handle argument.
constexpr int32_t DEVICE = TAVRIX_DEVICE_HANDLE;

constexpr int32_t ZONE = 0;  // the zoned calls read and write the whole map

// The device-handle calls of each type.
int32_t read_4442(int32_t o, int32_t n, unsigned char* b) { return srd_4442(DEVICE, o, n, b); }
int32_t read_4432(int32_t o, int32_t n, unsigned char* b) { return srd_4432(DEVICE, o, n, b); }
int32_t read_4428(int32_t o, int32_t n, unsigned char* b) { return srd_4428(DEVICE, o, n, b); }
int32_t read_4418(int32_t o, int32_t n, unsigned char* b) { return srd_4418(DEVICE, o, n, b); }
// The library call takes a zone as well. Fixing it here gives this card the same SpanRead shape as
// the others, with offsets counted over the whole map.
int32_t read_102(int32_t o, int32_t n, unsigned char* b) { return srd_102(DEVICE, ZONE, o, n, b); }
int32_t read_1604(int32_t o, int32_t n, unsigned char* b) { return srd_1604(DEVICE, ZONE, o, n, b); }
int32_t read_24c01a(int32_t o, int32_t n, unsigned char* b) { return srd_24c01a(DEVICE, o, n, b); }
int32_t read_24c02(int32_t o, int32_t n, unsigned char* b) { return srd_24c02(DEVICE, o, n, b); }
int32_t read_24c04(int32_t o, int32_t n, unsigned char* b) { return srd_24c04(DEVICE, o, n, b); }
int32_t read_24c08(int32_t o, int32_t n, unsigned char* b) { return srd_24c08(DEVICE, o, n, b); }
int32_t read_24c16(int32_t o, int32_t n, unsigned char* b) { return srd_24c16(DEVICE, o, n, b); }
int32_t read_24c64(int32_t o, int32_t n, unsigned char* b) { return srd_24c64(DEVICE, o, n, b); }

// The write wrappers mirror the read ones and match SpanWrite, whose buffer is const.
int32_t write_4442(int32_t o, int32_t n, const unsigned char* b) { return swr_4442(DEVICE, o, n, b); }
int32_t write_4432(int32_t o, int32_t n, const unsigned char* b) { return swr_4432(DEVICE, o, n, b); }
int32_t write_4428(int32_t o, int32_t n, const unsigned char* b) { return swr_4428(DEVICE, o, n, b); }
int32_t write_4418(int32_t o, int32_t n, const unsigned char* b) { return swr_4418(DEVICE, o, n, b); }
int32_t write_102(int32_t o, int32_t n, const unsigned char* b) { return swr_102(DEVICE, ZONE, o, n, b); }
int32_t write_1604(int32_t o, int32_t n, const unsigned char* b) { return swr_1604(DEVICE, ZONE, o, n, b); }
int32_t write_24c01a(int32_t o, int32_t n, const unsigned char* b) { return swr_24c01a(DEVICE, o, n, b); }
int32_t write_24c02(int32_t o, int32_t n, const unsigned char* b) { return swr_24c02(DEVICE, o, n, b); }
int32_t write_24c04(int32_t o, int32_t n, const unsigned char* b) { return swr_24c04(DEVICE, o, n, b); }
int32_t write_24c08(int32_t o, int32_t n, const unsigned char* b) { return swr_24c08(DEVICE, o, n, b); }
int32_t write_24c16(int32_t o, int32_t n, const unsigned char* b) { return swr_24c16(DEVICE, o, n, b); }
int32_t write_24c64(int32_t o, int32_t n, const unsigned char* b) { return swr_24c64(DEVICE, o, n, b); }

// The tool's own part of a card type: the library call behind each call
// name of the catalogue.
struct ReadCall {
    const char* name;
    SpanRead call;
};
struct WriteCall {
    const char* name;
    SpanWrite call;
};

constexpr ReadCall READ_CALLS[] = {
    {"srd_4442", read_4442},     {"srd_4432", read_4432},   {"srd_4428", read_4428},
    {"srd_4418", read_4418},     {"srd_102", read_102},     {"srd_1604", read_1604},
    {"srd_24c01a", read_24c01a}, {"srd_24c02", read_24c02}, {"srd_24c04", read_24c04},
    {"srd_24c08", read_24c08},   {"srd_24c16", read_24c16}, {"srd_24c64", read_24c64},
};
constexpr WriteCall WRITE_CALLS[] = {
    {"swr_4442", write_4442},     {"swr_4432", write_4432},   {"swr_4428", write_4428},
    {"swr_4418", write_4418},     {"swr_102", write_102},     {"swr_1604", write_1604},
    {"swr_24c01a", write_24c01a}, {"swr_24c02", write_24c02}, {"swr_24c04", write_24c04},
    {"swr_24c08", write_24c08},   {"swr_24c16", write_24c16}, {"swr_24c64", write_24c64},
};

template <typename Call, size_t N>
constexpr const Call* call_named(const Call (&calls)[N], const char* name) {
    for (const Call& call : calls)
        if (names_match(call.name, name)) return &call;
    return nullptr;
}

constexpr bool every_catalogue_call_is_bound() {
    for (const CardFacts& facts : CARD_CATALOGUE)
        if (call_named(READ_CALLS, facts.read_call) == nullptr || call_named(WRITE_CALLS, facts.write_call) == nullptr)
            return false;
    return true;
}
static_assert(every_catalogue_call_is_bound(), "a call of the card catalogue has no library call here");

CardType type_of(const CardFacts& facts) {
    return {facts.name,
            facts.size,
            facts.select_code,
            facts.code_length,
            facts.counter_mask,
            facts.protect_bits,
            facts.restore_end,
            facts.read_call,
            call_named(READ_CALLS, facts.read_call)->call,
            facts.write_call,
            call_named(WRITE_CALLS, facts.write_call)->call,
            std::vector<CardArea>(facts.areas.areas, facts.areas.areas + facts.areas.count),
            facts.note,
            facts.restore_end == 0 ? std::string("a ") + facts.name + " card " + facts.restore_reason : ""};
}

}  // namespace

const std::vector<CardType>& card_types() {
    static const std::vector<CardType> types = [] {
        std::vector<CardType> all;
        for (const CardFacts& facts : CARD_CATALOGUE) all.push_back(type_of(facts));
        return all;
    }();
    return types;
}

const CardType* find_card_type(const std::string& name) {
    std::string lower;
    // std::tolower is undefined for negative values other than EOF, so a char above 127 must first
    // become unsigned.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the argument is lowered, so a name in the table must be lower case to be found at all.
    for (const CardType& type : card_types())
        if (type.name == lower) return &type;
    // An empty name ends here too, since no entry has one.
    return nullptr;
}

std::string unknown_card_type(const std::string& name) {
    return "unknown card type \"" + name + "\"; the types are " + card_type_names() + " ('tavrix cards' shows them)";
}

const CardType& card_type(const std::string& name) {
    const CardType* type = find_card_type(name);
    // bad_input has to leave by throwing, because the next line dereferences the pointer.
    if (type == nullptr) bad_input(unknown_card_type(name));
    return *type;
}

std::string card_type_names() {
    std::string names;
    // Names appear in table order, and the separator goes before each one but the first.
    for (const CardType& type : card_types()) names += (names.empty() ? "" : ", ") + type.name;
    return names;
}

}  // namespace tavrix::cli
