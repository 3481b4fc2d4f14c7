#include "image.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "card_factory.h"
#include "hex.h"

namespace tavrix::sim {

namespace {
constexpr const char* MAGIC = "tavrix-sim image 1";
constexpr size_t BYTES_PER_LINE = 32;
}  // namespace

std::string format_image(const Card& card) {
    std::ostringstream out;
    out << MAGIC << "\ntype " << card.type_name() << '\n';
    const Bytes& mem = card.memory();
    // Each line carries its own start address: 256 bytes give eight lines, 0000 to 00E0. The last
    // line is shorter when the size is no multiple of 32.
    for (size_t at = 0; at < mem.size(); at += BYTES_PER_LINE) {
        char address[24];
        std::snprintf(address, sizeof address, "%04zX", at);
        const size_t end = std::min(mem.size(), at + BYTES_PER_LINE);
        out << "mem " << address << ' ' << hex_packed(Bytes(mem.begin() + at, mem.begin() + end))
            << '\n';
    }
    if (!card.protection_bits().empty()) out << "pm " << card.protection_bits() << '\n';
    if (!card.security().empty()) out << "sm " << hex_packed(card.security()) << '\n';
    out << "fused " << (card.fused() ? 1 : 0) << '\n';
    return out.str();
}

std::unique_ptr<Card> parse_image(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != MAGIC) {
        error = "not a card image (first line must be '" + std::string(MAGIC) + "')";
        return nullptr;
    }
    std::unique_ptr<Card> card;
    // The first line has been read already, and the loop counts before it skips blank lines and
    // comments, so errors name the true line of the text.
    int number = 1;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return nullptr;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key, value;
        fields >> key >> value;
        if (key == "type") {
            if (card) return fail("second type line");
            // Memory that no mem line covers keeps what make_card put there.
            card = make_card(value);
            if (!card) return fail("unknown card type '" + value + "'");
            continue;
        }
        if (!card) return fail("type must come first");
        if (key == "mem") {
            std::string data;
            fields >> data;
            // Addresses are written without 0x, so it is added here: "0020" must mean 32, not 20.
            auto address = parse_number("0x" + value, 0xFFFF);
            auto bytes = parse_hex(data);
            // The order guards the dereferences: address and bytes are known to be there before
            // the span is checked, and the span before the copy writes into the card's memory.
            if (!address || !bytes || !span_fits(*address, bytes->size(), card->memory().size()))
                return fail("bad mem line");
            std::copy(bytes->begin(), bytes->end(), card->memory().begin() + *address);
        } else if (key == "pm") {
            if (!card->set_protection_bits(value)) return fail("bad protection bits");
        } else if (key == "sm") {
            auto bytes = parse_hex(value);
            if (!bytes || !card->set_security(*bytes)) return fail("bad security bytes");
        } else if (key == "fused") {
            if (value != "0" && value != "1") return fail("fused must be 0 or 1");
            card->set_fused(value == "1");
            // Reading the state back shows whether the card took it; one that stays unfused
            // refuses "fused 1" this way.
            if (card->fused() != (value == "1")) return fail("this card has no fuse");
        } else {
            return fail("unknown key '" + key + "'");
        }
    }
    if (!card) error = "no type line";
    return card;
}

bool save_image(const Card& card, const std::string& path, std::string& error) {
    // Write aside and rename, so that a reader of the file never sees half.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << format_image(card);
        if (!out.flush()) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    // std::filesystem::rename replaces the old file on Windows too.
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    if (failed) {
        error = "cannot rename " + temporary + " to " + path;
        return false;
    }
    return true;
}

std::unique_ptr<Card> load_image(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file ends up as empty text, which parse_image refuses for its missing first line.
    return parse_image(text.str(), error);
}

}  // namespace tavrix::sim
