// A guest card's 192 hex characters as the page shows them, field by field,
// and the text that the page's edited fields make for a write.
#ifndef TAVRIX_CONSOLE_GUEST_FIELDS_H
#define TAVRIX_CONSOLE_GUEST_FIELDS_H

#include <nlohmann/json.hpp>
#include <string>

namespace tavrix::console {

// block0: its hex, whether it starts with the 4442 header, the directory's
// seven entries, the record's entry and address (null when none);
// block1: byte 0, data (bytes 1 to 30) and check byte (31);
// record: mark (byte 0), data (bytes 1 to 29), sequence (30) and check (31).
// Bytes as upper-case hex text.
nlohmann::json guest_fields(const std::string& text);

// 192 characters from block 0 as read, block 1's 30 data bytes, the
// record's 29 data bytes and its sequence byte. The library raises the
// sequence byte and sets both check bytes as it writes. Bad input for
// hex text of another length.
std::string guest_text_from_fields(const std::string& block0, const std::string& block1_data,
                                   const std::string& record_data, const std::string& sequence);

}  // namespace tavrix::console

#endif
