// The byte line beneath the control client, one implementation per
// platform: control_line_posix.cpp (a pseudo-terminal, raw) and
// control_line_win32.cpp (a COM port at 9600 8N1).
#ifndef TAVRIX_TESTS_CONTROL_LINE_H
#define TAVRIX_TESTS_CONTROL_LINE_H

#include <cstddef>
#include <string>

namespace control {

struct Line;

// Nothing when the device cannot be opened and set up.
Line* open_line(const std::string& device);
void close_line(Line* line);
bool write_line(Line* line, const std::string& bytes);
// Waits up to wait_ms for bytes and reads what has come, at most room; the
// count read, 0 when nothing came.
size_t read_line_bytes(Line* line, char* into, size_t room, int wait_ms);

}  // namespace control

#endif
