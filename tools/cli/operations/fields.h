// The neutral input of an operation: named fields as an adapter fills them,
// the command line from its arguments (all text), the console from the
// page's JSON (text, numbers, true/false, lists of objects).
#ifndef TAVRIX_CLI_OPERATIONS_FIELDS_H
#define TAVRIX_CLI_OPERATIONS_FIELDS_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace tavrix::cli {

struct Fields;

struct Field {
    // whole: a whole number from 0; negative: below 0; fraction: any other
    // number (or one too large to hold); other: an object or anything else.
    enum class Kind { text, whole, negative, fraction, flag, list, other };
    Kind kind = Kind::other;
    std::string text;  // the text, or a number as it was written
    uint64_t whole = 0;
    bool flag = false;
    std::vector<Fields> items;  // a list's objects; an item that is none is empty
};

struct Fields {
    std::map<std::string, Field> named;

    Fields& text(const std::string& name, std::string value);
    Fields& flag(const std::string& name, bool value);
    const Field* find(const std::string& name) const;
};

// A text field, "" when absent; bad input "NAME must be text" otherwise.
std::string text_field(const Fields& fields, const std::string& name);
// A true/false field, otherwise when absent; bad input "NAME must be true or false".
bool flag_field(const Fields& fields, const std::string& name, bool otherwise);

}  // namespace tavrix::cli

#endif
