#include "parse.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "operation_text.h"
#include "tavrix_card_catalogue.h"
#include "results.h"

namespace tavrix::cli {

namespace {

constexpr size_t KEY_TEXT_LENGTH = 6;
constexpr size_t GROUP_TEXT_LENGTH = 6;
// A guest card's text file: its 192 hex digits with room for spaces and
// line breaks; anything larger is not one.
constexpr size_t GUEST_FILE_MOST = 16 * 1024;

// The card type named by "card"; the command line always names one, the
// console's page may leave it out for a 4442.
const CardType& type_of(const Fields& input) {
    const std::string name = text_field(input, "card");
    return card_type(name.empty() ? "4442" : name);
}

const CardType& coded_type(const Fields& input, const char* no_code) {
    const CardType& type = type_of(input);
    if (type.code_length == 0) bad_input("a " + type.name + " card has no " + no_code);
    return type;
}

// The code in this field; empty stays empty where it may be left out.
std::string code_of(const CardType& type, const Fields& input, const char* name, const char* what, bool needed) {
    const std::string code = text_field(input, name);
    if (code.empty() && !needed) return code;
    return card_code_text(type, code, what);
}

std::string guest_code(const std::string& code) {
    const std::string text = normalized_hex(code, "the code");
    if (text.size() != KEY_TEXT_LENGTH) bad_input("the card code is 3 bytes (6 hex digits)");
    return text;
}

// The command line's form: one address as text, the data as hex text or a file.
Span typed_span(const CardType& type, const Fields& input) {
    const std::string address_arg = text_field(input, "address");
    const uint32_t address = parse_number(address_arg, "the address", type.size);
    const std::string hex = text_field(input, "hex"), file = text_field(input, "file");
    if (hex.empty() && file.empty())
        bad_input("no data to write was given: give it as hex text after the address "
                  "(tavrix write " + address_arg + " A1B2C3) or from a file with --file FILE");
    if (!hex.empty() && !file.empty()) bad_input("give the data either as hex text or with --file, not both");
    Bytes data = file.empty() ? parse_hex(hex, "the data") : read_file(file, type.size, card_holds(type));
    if (data.empty()) bad_input("no data to write");
    check_span(type, address, static_cast<uint32_t>(data.size()));
    return {address, std::move(data)};
}

// The console's form: a list of spans, each address a JSON number, checked
// as the number it is before it becomes a uint32_t: 4294967312 must not
// become 0x10.
std::vector<Span> listed_spans(const CardType& type, const Field& list) {
    if (list.kind != Field::Kind::list || list.items.empty()) bad_input("no bytes to write");
    std::vector<Span> spans;
    for (const Fields& item : list.items) {
        const Field* number = item.find("address");
        if (number == nullptr || (number->kind != Field::Kind::whole && number->kind != Field::Kind::negative))
            bad_input("each span needs an address, a whole number from 0");
        if (number->kind == Field::Kind::negative) bad_input("the address " + number->text + " is below 0");
        if (number->whole >= type.size)
            bad_input("the address " + number->text + " lies outside the " + std::to_string(type.size) + "-byte " +
                      type.name + " card");
        const uint32_t address = static_cast<uint32_t>(number->whole);
        Bytes data = parse_hex(text_field(item, "hex"), "the data");
        if (data.empty()) bad_input("no data to write at " + address_text(address));
        if (data.size() > type.size - address)
            bad_input(span_text(address, static_cast<uint32_t>(data.size())) + " lie outside the " +
                      std::to_string(type.size) + "-byte " + type.name + " card");
        spans.push_back({address, std::move(data)});
    }
    return spans;
}

}  // namespace

Bytes read_file(const std::string& path, size_t most, const std::string& too_large) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) bad_input("cannot read " + path + ": " + std::strerror(errno));
    Bytes contents(most + 1);
    size_t got = 0, step = 0;
    while (got < contents.size() && (step = std::fread(contents.data() + got, 1, contents.size() - got, in)) > 0)
        got += step;
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) bad_input("cannot read " + path + ": " + std::strerror(error));
    if (got > most) bad_input(path + " holds more than " + byte_count(most) + "; " + too_large);
    contents.resize(got);
    return contents;
}

void write_file(const std::string& path, const std::string& contents) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) bad_input("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(contents.data(), 1, contents.size(), out) == contents.size();
    int error = errno;
    const bool closed = std::fclose(out) == 0;
    if (written && !closed) error = errno;
    if (!written || !closed) bad_input("cannot write " + path + ": " + std::strerror(error));
}

void check_span(const CardType& type, uint32_t address, uint32_t length) {
    if (address > type.size || length > type.size - address) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %s outside the %u-byte %s card", span_text(address, length).c_str(),
                      length == 1 ? "lies" : "lie", type.size, type.name.c_str());
        bad_input(text);
    }
}

Request parse_no_input(const Fields&) { return Request{}; }

Request parse_power(const Fields& input) {
    Request request;
    request.on = flag_field(input, "on", false);
    return request;
}

Request parse_beep(const Fields& input) {
    Request request;
    request.value = parse_number(text_field(input, "value"), "the beep value", 255);
    return request;
}

Request parse_read(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &type_of(input));
    request.address = parse_number(text_field(input, "address"), "the address", type.size);
    request.length = parse_number(text_field(input, "length"), "the length", type.size);
    if (request.length == 0) bad_input("the length must be at least 1");
    check_span(type, request.address, request.length);
    return request;
}

Request parse_write(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &type_of(input));
    const Field* list = input.find("spans");
    if (list != nullptr) {
        request.spans = listed_spans(type, *list);
    } else {
        request.spans.push_back(typed_span(type, input));
    }
    // Where the code must come with the write, the write is refused at once.
    if (flag_field(input, "code_required", false) && type.code_length != 0 && text_field(input, "code").empty())
        bad_input(code_first_text(type) + ": give the code");
    if (list == nullptr || type.code_length != 0) request.code = code_of(type, input, "code", "the code", false);
    request.verify = flag_field(input, "verify", false);
    return request;
}

Request parse_dump(const Fields& input) {
    Request request;
    request.type = &type_of(input);
    request.with_protection = flag_field(input, "with_protection", false) && request.type->protect_bits != 0;
    return request;
}

Request parse_restore(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &type_of(input));
    if (type.restore_end == 0) bad_input(type.why_no_restore);
    request.file = text_field(input, "file");
    Bytes image = read_file(request.file, type.size, card_holds(type));
    if (image.size() != type.size)
        bad_input(request.file + " holds " + byte_count(image.size()) + "; " + card_holds(type));
    image.resize(type.restore_end);
    request.spans.push_back({0, std::move(image)});
    request.code = code_of(type, input, "code", "the code", false);
    return request;
}

Request parse_code_present(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &coded_type(input, "security code"));
    request.code = code_of(type, input, "code", "the code", true);
    request.with_security = flag_field(input, "with_security", false);
    return request;
}

Request parse_code_change(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &coded_type(input, "security code"));
    request.new_code = code_of(type, input, "new_code", "the new code", true);
    request.code = code_of(type, input, "code", "the code", true);
    return request;
}

Request parse_code_write(const Fields& input) {
    Request request = parse_code_change(input);
    // The write always carries 3 bytes; a card with a shorter code keeps
    // its first bytes.
    request.new_code.resize(6, '0');
    return request;
}

Request parse_protect(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &type_of(input));
    if (type.protect_bits == 0) bad_input("a " + type.name + " card has no protection memory");
    return request;
}

Request parse_security(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &coded_type(input, "security memory"));
    request.code = code_of(type, input, "code", "the code", false);
    return request;
}

Request parse_guest_write(const Fields& input) {
    Request request;
    request.type = &card_type(GUEST_CARD_TYPE);
    request.file = text_field(input, "file");
    std::string text = text_field(input, "text");
    const std::string source = request.file.empty() ? "the guest card" : request.file;
    if (!request.file.empty()) {
        const Bytes contents = read_file(request.file, GUEST_FILE_MOST,
                                         "a guest card takes " + std::to_string(GUEST_TEXT_LENGTH) + " hex digits");
        text.assign(contents.begin(), contents.end());
    }
    request.text = normalized_hex(text, source);
    if (request.text.size() != GUEST_TEXT_LENGTH)
        bad_input(source + " holds " + std::to_string(request.text.size()) + " hex digits; a guest card takes " +
                  std::to_string(GUEST_TEXT_LENGTH));
    request.code = guest_code(text_field(input, "code"));
    request.read_back = flag_field(input, "read_back", false);
    return request;
}

Request parse_guest_format(const Fields& input) {
    Request request;
    const CardType& type = *(request.type = &card_type(GUEST_CARD_TYPE));
    request.new_code = guest_code(text_field(input, "new_code"));
    request.code = card_code_text(type, text_field(input, "code"), "the code");
    return request;
}

Request parse_cipher(const Fields& input) {
    Request request;
    request.encrypt = flag_field(input, "encrypt", true);
    request.key = normalized_hex(text_field(input, "key"), "the key");
    if (request.key.size() != KEY_TEXT_LENGTH) bad_input("the key is 3 bytes (6 hex digits)");
    request.text = normalized_hex(text_field(input, "text"), "the data");
    if (request.text.empty() || request.text.size() % GROUP_TEXT_LENGTH != 0)
        bad_input("the data is whole groups of 3 bytes (a multiple of 6 hex digits); it has " +
                  std::to_string(request.text.size()) + " digits");
    return request;
}

}  // namespace tavrix::cli
