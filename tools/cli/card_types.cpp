#include "card_types.h"

#include "results.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

namespace {

constexpr int32_t DEVICE = TAVRIX_DEVICE_HANDLE;

// The device-handle calls of each type. The 4428 has a working writer but
// no working reader among them, so it reads through the handle-less call.
int32_t read_4442(int32_t o, int32_t n, unsigned char* b) { return srd_4442(DEVICE, o, n, b); }
int32_t read_4432(int32_t o, int32_t n, unsigned char* b) { return srd_4432(DEVICE, o, n, b); }
int32_t read_4428(int32_t o, int32_t n, unsigned char* b) { return rd_str(0, o, n, b); }
int32_t read_24c01a(int32_t o, int32_t n, unsigned char* b) { return srd_24c01a(DEVICE, o, n, b); }
int32_t read_24c02(int32_t o, int32_t n, unsigned char* b) { return srd_24c02(DEVICE, o, n, b); }
int32_t read_24c04(int32_t o, int32_t n, unsigned char* b) { return srd_24c04(DEVICE, o, n, b); }
int32_t read_24c08(int32_t o, int32_t n, unsigned char* b) { return srd_24c08(DEVICE, o, n, b); }
int32_t read_24c16(int32_t o, int32_t n, unsigned char* b) { return srd_24c16(DEVICE, o, n, b); }
int32_t read_24c64(int32_t o, int32_t n, unsigned char* b) { return srd_24c64(DEVICE, o, n, b); }

int32_t write_4442(int32_t o, int32_t n, const unsigned char* b) { return swr_4442(DEVICE, o, n, b); }
int32_t write_4432(int32_t o, int32_t n, const unsigned char* b) { return swr_4432(DEVICE, o, n, b); }
int32_t write_4428(int32_t o, int32_t n, const unsigned char* b) { return swr_4428(DEVICE, o, n, b); }
int32_t write_24c01a(int32_t o, int32_t n, const unsigned char* b) { return swr_24c01a(DEVICE, o, n, b); }
int32_t write_24c02(int32_t o, int32_t n, const unsigned char* b) { return swr_24c02(DEVICE, o, n, b); }
int32_t write_24c04(int32_t o, int32_t n, const unsigned char* b) { return swr_24c04(DEVICE, o, n, b); }
int32_t write_24c08(int32_t o, int32_t n, const unsigned char* b) { return swr_24c08(DEVICE, o, n, b); }
int32_t write_24c16(int32_t o, int32_t n, const unsigned char* b) { return swr_24c16(DEVICE, o, n, b); }
int32_t write_24c64(int32_t o, int32_t n, const unsigned char* b) { return swr_24c64(DEVICE, o, n, b); }

}  // namespace

const std::vector<CardType>& card_types() {
    static const std::vector<CardType> types = {
        {"4442", 256, CARD_4442, 3, 0x07, 32, 256, "srd_4442", read_4442, "swr_4442", write_4442},
        {"4432", 256, CARD_4442, 0, 0, 32, 256, "srd_4432", read_4432, "swr_4432", write_4432},
        {"4428", 1024, CARD_4428, 2, 0xFF, 1024, 1021, "rd_str", read_4428, "swr_4428", write_4428},
        {"24c01a", 128, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 128, "srd_24c01a", read_24c01a, "swr_24c01a", write_24c01a},
        {"24c02", 256, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 256, "srd_24c02", read_24c02, "swr_24c02", write_24c02},
        {"24c04", 512, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 512, "srd_24c04", read_24c04, "swr_24c04", write_24c04},
        {"24c08", 1024, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 1024, "srd_24c08", read_24c08, "swr_24c08", write_24c08},
        {"24c16", 2048, CARD_24C_SHORT_ADDRESS, 0, 0, 0, 2048, "srd_24c16", read_24c16, "swr_24c16", write_24c16},
        {"24c64", 8192, CARD_24C64, 0, 0, 0, 8192, "srd_24c64", read_24c64, "swr_24c64", write_24c64},
    };
    return types;
}

const CardType& card_type(const std::string& name) {
    for (const CardType& type : card_types())
        if (type.name == name) return type;
    bad_input("unknown card type \"" + name + "\"; known types: " + card_type_names());
}

std::string card_type_names() {
    std::string names;
    for (const CardType& type : card_types()) names += (names.empty() ? "" : ", ") + type.name;
    return names;
}

}  // namespace tavrix::cli
