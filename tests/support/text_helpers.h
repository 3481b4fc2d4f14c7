// Files and text as the tool tests compare them.
#ifndef TAVRIX_E2E_NATIVE_TEXT_HELPERS_H
#define TAVRIX_E2E_NATIVE_TEXT_HELPERS_H

#include <string>
#include <vector>

namespace e2e {

// Contents of a file, or of card memory as the control channel prints it.
std::string file_text(const std::string& path);
void put_file(const std::string& path, const std::string& contents);
// "A2 13 10 91" -> "A2131091" without blanks.
std::string packed(const std::string& spaced);
// Raw bytes as the control channel prints memory: "A2 13 10 91".
std::string spaced_hex(const std::string& bytes);

// Lines of a text.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace e2e

#endif
