/*
 * Reads and writes whole files in binary mode, so that line breaks stay as they are, and reshapes
 * text for comparison.
 */
#include "text_helpers.h"

#include "hex_bytes.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

std::string file_text(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_file(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string packed(const std::string& spaced) {
    std::string text;
    for (char c : spaced)
        if (c != ' ') text += c;
    return text;
}

std::string spaced_hex(const std::string& bytes) { return test_hex::spaced(bytes); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty line: "a\nb\n" gives two lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace e2e
