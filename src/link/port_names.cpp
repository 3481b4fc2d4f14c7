// The device behind each port index: built in, or named at run time.
#include "link/port_names.h"

#include "platform/network_endpoint.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

constexpr char DEVICE_PREFIX[] = "\\\\.\\";  // \\.\ names a Windows device

char variable_text[sizeof PORT_VARIABLE_PREFIX + 2];
char value_text[PORT_VALUE_SIZE];
// The longest value behind the prefix: the value's terminator is counted in
// PORT_VALUE_SIZE, the prefix's is not needed.
char device_text[PORT_VALUE_SIZE + sizeof DEVICE_PREFIX - 1];

bool starts_with(const char* text, const char* prefix) {
    // A text shorter than the prefix mismatches at its own terminator, so nothing beyond it is
    // read.
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text != *prefix) return false;
    }
    return true;
}

uint32_t length_of(const char* text) {
    uint32_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "COMn": COM in either case, then decimal digits without a leading zero.
bool is_com_name(const char* value) {
    // The tests run in order and stop at the first mismatch, so "CO" fails at its terminator.
    if (upper(value[0]) != 'C' || upper(value[1]) != 'O' || upper(value[2]) != 'M') return false;
    const char* digits = value + 3;
    if (digits[0] < '1' || digits[0] > '9') return false;
    for (const char* c = digits; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

// prefix and value joined into name when both and the terminator fit.
bool join(const char* prefix, const char* value, char* name, uint32_t size) {
    const uint32_t prefix_length = length_of(prefix);
    const uint32_t value_length = length_of(value);
    // Checked before any write, so a refusal leaves name untouched. COM10 behind the device prefix
    // needs 4 + 5 + 1 = 10 bytes.
    if (prefix_length + value_length + 1 > size) return false;
    for (uint32_t i = 0; i < prefix_length; ++i) name[i] = prefix[i];
    // The <= copies the value's terminator too.
    for (uint32_t i = 0; i <= value_length; ++i) name[prefix_length + i] = value[i];
    return true;
}

}  // namespace

bool device_name_from_value(port_naming naming, const char* value, char* name, uint32_t size) {
    network_endpoint endpoint;
    if (parse_network_endpoint(value, &endpoint)) return join("", value, name, size);
    if (naming == PORT_NAMING_WINDOWS) {
        if (is_com_name(value)) return join(DEVICE_PREFIX, value, name, size);
        if (starts_with(value, DEVICE_PREFIX) && value[sizeof DEVICE_PREFIX - 1] != '\0') {
            return join("", value, name, size);
        }
        return false;
    }
    if (value[0] != '/') return false;
    return join("", value, name, size);
}

port_device choose_port_device(int32_t index) {
    // "TAVRIX_COM" and the port's number, 1 to 8.
    join(PORT_VARIABLE_PREFIX, "", variable_text, sizeof variable_text);
    const uint32_t end = length_of(variable_text);
    // Overwrites the terminator: index 0 gives '1', 7 gives '8'. The caller must have checked the
    // range.
    variable_text[end] = static_cast<char>('1' + index);
    variable_text[end + 1] = '\0';

    // Starts as refused, so a value that is too long or breaks the naming rules keeps a null name.
    port_device device = {PORT_REFUSED, nullptr, variable_text, value_text};
    const setting_outcome outcome = platform_setting(variable_text, value_text, sizeof value_text);
    // A too-long value can leave unterminated text behind, and device.value must stay a readable
    // string.
    if (outcome != SETTING_READ) value_text[0] = '\0';
    if (outcome == SETTING_UNSET) {
        device.choice = PORT_BUILT_IN;
        device.name = platform_port_name(index);
    } else if (outcome == SETTING_READ &&
               device_name_from_value(platform_port_naming(), value_text, device_text, sizeof device_text)) {
        device.choice = PORT_FROM_VALUE;
        device.name = device_text;
    }
    return device;
}
