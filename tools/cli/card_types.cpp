/*
 * Keeps the table of supported cards and finds entries in it by name. Each row joins a card's
 * sizes, codes and limits with a pair of functions that read and write its memory, so that
 * commands can work on any card through a CardType without choosing a library call themselves.
 * card_types builds the table on first use, find_card_type searches it, and card_type turns a
 * failed search into bad input whose message lists the names from the same table. A new card
 * therefore needs its two functions and a row, and the messages follow.
 */
#include "card_types.h"

#include <cctype>
#include <iterator>

#include "results.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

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

}  // namespace

// A write to these cards can only clear bits; only an erase sets them.
const char* const ERASE_FIRST =
    "card can only clear bits in a write (an erase sets them), so a restore cannot bring back "
    "what was written since its dump: write its zones with 'write' instead";

const std::vector<CardType>& card_types() {
    // Built once, at the first call, and kept until the program ends. References and pointers to
    // its entries therefore stay valid, which find_card_type and card_type rely on.
    static const std::vector<CardType> types = [] {
        // The two areas overlap: the header's bytes 0 to 3 are also among the 32 bytes that have
        // protection bits.
        const std::vector<CardArea> header_4442 = {{"answer-to-reset header", 0, 4},
                                                   {"bytes with protection bits", 0, 32}};
        // These areas cover bytes 1021 to 1023, the end of the 4428's memory. They agree with its
        // restore_end of 1021, so the two must change together.
        const std::vector<CardArea> code_4428 = {{"error counter", 1021, 1}, {"security code", 1022, 2}};
        // The values are matched to CardType's fields by position. After the name come size,
        // select code, code length, counter mask, protection bits and restore end; swapping two
        // numbers could still compile. Cards may share a select code: the 4432 is selected as a
        // 4442 but has code length 0 and mask 0. The 102 and 1604 have restore end 0, so their
        // last field must hold the reason.
        return std::vector<CardType>{
            {"4442", 256, CARD_4442, 3, 0x07, 32, 256, "srd_4442", read_4442, "swr_4442", write_4442,
             header_4442, "the code and its error counter are in the security memory apart", ""},
            {"4432", 256, CARD_4442, 0, 0, 32, 256, "srd_4432", read_4432, "swr_4432", write_4432,
             header_4442, "", ""},
            {"4428", 1024, CARD_4428, 2, 0xFF, 1024, 1021, "srd_4428", read_4428, "swr_4428", write_4428,
             code_4428, "every byte has a protection bit", ""},
            {"4418", 1024, CARD_4428, 0, 0, 1024, 1024, "srd_4418", read_4418, "swr_4418", write_4418,
             {}, "every byte has a protection bit", ""},
            {"24c01a", 128, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 128, "srd_24c01a", read_24c01a, "swr_24c01a", write_24c01a, {}, "", ""},
            {"24c02", 256, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 256, "srd_24c02", read_24c02, "swr_24c02", write_24c02, {}, "", ""},
            {"24c04", 512, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 512, "srd_24c04", read_24c04, "swr_24c04", write_24c04, {}, "", ""},
            {"24c08", 1024, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 1024, "srd_24c08", read_24c08, "swr_24c08", write_24c08, {}, "", ""},
            {"24c16", 2048, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 2048, "srd_24c16", read_24c16, "swr_24c16", write_24c16, {}, "", ""},
            {"24c64", 8192, CARD_24C64, 0, 0, 0, 8192, "srd_24c64", read_24c64, "swr_24c64", write_24c64, {}, "", ""},
            {"102", MAP_102_SIZE, CARD_102, 2, 0x0F, 0, 0, "srd_102", read_102, "swr_102", write_102,
             std::vector<CardArea>(std::begin(MAP_102_AREAS), std::end(MAP_102_AREAS)),
             "codes, keys and the code-protected zone read as FF until the code is presented",
             std::string("a 102 ") + ERASE_FIRST},
            {"1604", 2048, CARD_1604, 2, 0xFF, 0, 0, "srd_1604", read_1604, "swr_1604", write_1604, {},
             "four application zones with codes and erase keys of their own, laid out as the card has them",
             std::string("a 1604 ") + ERASE_FIRST},
        };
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
