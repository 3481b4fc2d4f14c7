#include "fields.h"

#include "results.h"

namespace tavrix::cli {

Fields& Fields::text(const std::string& name, std::string value) {
    Field& field = named[name];
    field.kind = Field::Kind::text;
    field.text = std::move(value);
    return *this;
}

Fields& Fields::flag(const std::string& name, bool value) {
    Field& field = named[name];
    field.kind = Field::Kind::flag;
    field.flag = value;
    return *this;
}

const Field* Fields::find(const std::string& name) const {
    const auto found = named.find(name);
    return found == named.end() ? nullptr : &found->second;
}

std::string text_field(const Fields& fields, const std::string& name) {
    const Field* field = fields.find(name);
    if (field == nullptr) return "";
    if (field->kind != Field::Kind::text) bad_input(name + " must be text");
    return field->text;
}

bool flag_field(const Fields& fields, const std::string& name, bool otherwise) {
    const Field* field = fields.find(name);
    if (field == nullptr) return otherwise;
    if (field->kind != Field::Kind::flag) bad_input(name + " must be true or false");
    return field->flag;
}

}  // namespace tavrix::cli
