// The frame log of tavrix.dll (TAVRIX_LOG, read at each open): the lines of
// a read, of failed replies and of a presented code, hidden or shown, a log
// on standard error, and a log that cannot be opened.
#include <fstream>
#include <sstream>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

// A fresh log file in the temporary folder, named in TAVRIX_LOG.
std::string start_log(const std::string& name) {
    char folder[MAX_PATH];
    // GetTempPathA returns the length without the terminator, and the folder ends in a backslash,
    // so the file name can follow directly.
    const DWORD length = GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder, length) + "tavrix-e2e-" + name + ".log";
    // A file left by an earlier run could satisfy the checks with its old lines, so it goes first.
    // The variable must be set before the port is opened, as that is when it is read.
    DeleteFileA(path.c_str());
    SetEnvironmentVariableA(tavrix::LOG_VARIABLE, path.c_str());
    return path;
}

std::vector<std::string> lines_of_file(const std::string& path) {
    // Binary mode keeps a carriage return on its line, where it would make the comparisons of line
    // endings fail. A file that cannot be opened gives an empty list.
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A line ending with, or holding from its direction on, the text wanted.
bool has_line_ending(const std::vector<std::string>& lines, const std::string& end) {
    for (const std::string& line : lines) {
        // The size test must come first: for a line shorter than the text wanted, the subtraction
        // would wrap and compare would throw. Only the end is compared because the start of a line
        // varies with time, process and thread.
        if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
    }
    return false;
}

// For lines that go on after the part of interest, such as a data reply of which only the first
// bytes are given.
bool has_line_holding(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// The caller does the search. The whole log goes along as detail, so that a failure shows what was
// written instead.
void expect_log(Context& ctx, const std::vector<std::string>& lines, bool found, const std::string& name) {
    ctx.checks.expect(found, name, "the log:\n" + joined(lines));
}

// COM1 open, the card powered and the 4442 selected.
bool open_card(Context& ctx) {
    // The steps stop at the first failure, and the caller then gives up its check. Call this after
    // the log variables are set, since the open is part of it.
    return open_port(ctx, PORT_READER_A) &&
           ctx.checks.expect_eq(ctx.lib.power_on(), RC_OK, "power_on") &&
           ctx.checks.expect_eq(ctx.lib.sele_card(tavrix::CARD_4442), RC_OK, "sele_card(42)");
}

void check_read(Context& ctx) {
    const std::string log = start_log("read");
    if (!open_card(ctx)) return;
    unsigned char data[32];
    ctx.checks.expect_eq(ctx.lib.rd_str(0, 0, 32, data), RC_OK, "rd_str of 32 bytes with the log on");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    const std::vector<std::string> lines = lines_of_file(log);
    expect_log(ctx, lines, has_line_holding(lines, " ms  pid ") && has_line_holding(lines, "-- log opened"),
               "the log opens with its head: milliseconds, process and thread");
    // The last byte of the frame is FF minus the low byte of the sum of the others: 80 + 08 + 20 =
    // A8, and FF - A8 = 57.
    expect_log(ctx, lines,
               has_line_ending(lines, "host->reader READ             check ok   zone 0 address 0x0000 count 32 | "
                                      "80 08 00 00 00 20 57"),
               "the read's request frame, decoded");
    expect_log(ctx, lines,
               has_line_holding(lines, "reader->host data reply       check ok   32 bytes | 80 00 A2 13 10 91 "),
               "the read's data reply, its check good");
    expect_log(ctx, lines, has_line_ending(lines, "  rd_str(zone 0, addr 0x0000, len 32) = 0"),
               "the call with its arguments and result");
}

void check_failed_replies(Context& ctx) {
    const std::string log = start_log("failed");
    if (!open_card(ctx)) return;
    unsigned char data[8];
    // Queued only after the card is open, so that the fault meets the reply to rd_str and not one
    // to the power or select request. The second fault waits for the first call to finish for the
    // same reason.
    if (!queue_fault(ctx, ctx.reader_a, "badcheck")) return;
    ctx.checks.expect_eq(ctx.lib.rd_str(0, 0, 8, data), RC_VERIFY, "a reply with a wrong check byte gives 10");
    if (!queue_fault(ctx, ctx.reader_a, "silent")) return;
    // Address 8 instead of 0 lets the log lines of the two calls be told apart below.
    ctx.checks.expect_eq(ctx.lib.rd_str(0, 8, 8, data), RC_LINK, "a silent reader gives 4");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    const std::vector<std::string> lines = lines_of_file(log);
    expect_log(ctx, lines, has_line_holding(lines, "reader->host data reply       check BAD  8 bytes | 80 00 "),
               "the reply with the wrong check byte shows check BAD");
    expect_log(ctx, lines, has_line_ending(lines, "  rd_str(zone 0, addr 0x0000, len 8) = 10"),
               "the call that got it returns 10");
    expect_log(ctx, lines, has_line_ending(lines, "  -- no reply within 1000 ms"), "the silent reader's deadline");
    expect_log(ctx, lines, has_line_ending(lines, "  rd_str(zone 0, addr 0x0008, len 8) = 4"),
               "the call that waited returns 4");
}

void check_codes(Context& ctx) {
    // The check byte is masked together with the code because it depends on it: 80 + A1 + B2 + C3
    // = 296, and FF - 96 = 69. Shown alone, it would give away the sum of the three code bytes.
    const struct {
        bool shown;
        const char* data_frame;
        const char* call;
    } cases[] = {
        {false, "3 bytes for CHECK_CODE | 80 00 ** ** ** **", "  chk_sc(zone 0, len 3, code ** ** **) = 0"},
        {true, "3 bytes for CHECK_CODE | 80 00 A1 B2 C3 69", "  chk_sc(zone 0, len 3, code A1 B2 C3) = 0"},
    };
    // The first byte, 07, is the error counter and the three after it are the code.
    if (!ctx.checks.expect(ctx.reader_a.command("setsm 07A1B2C3").ok, "the card's code is A1B2C3")) return;
    for (const auto& c : cases) {
        const std::string how = c.shown ? " (TAVRIX_LOG_SECRETS=1)" : " (secrets hidden)";
        const std::string log = start_log(c.shown ? "code-shown" : "code-hidden");
        // A null value removes the variable, so the hidden case tests the default and not an
        // explicit "0".
        SetEnvironmentVariableA(tavrix::LOG_SECRETS_VARIABLE, c.shown ? "1" : nullptr);
        if (!open_card(ctx)) return;
        ctx.checks.expect_eq(ctx.lib.chk_sc(0, 3, "A1B2C3"), RC_OK, "chk_sc presents the code" + how);
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
        const std::vector<std::string> lines = lines_of_file(log);
        expect_log(ctx, lines, has_line_ending(lines, c.data_frame), "the code's data frame" + how);
        expect_log(ctx, lines, has_line_ending(lines, c.call), "the call's code argument" + how);
        // Searches every line, not just the two checked above, so a code leaking anywhere else
        // fails the hidden case. An empty log would pass here when hidden, but the two checks
        // before it would fail.
        expect_log(ctx, lines, has_line_holding(lines, "A1 B2 C3") == c.shown,
                   std::string("the code's bytes are ") + (c.shown ? "in" : "nowhere in") + " the log" + how);
    }
    // Removed again so that the checks that follow run with secrets hidden.
    SetEnvironmentVariableA(tavrix::LOG_SECRETS_VARIABLE, nullptr);
}

// "stderr": the standard error the process had at the open, through a
// handle of the library's own.
void check_stderr(Context& ctx) {
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder, length) + "tavrix-e2e-stderr.txt";
    // CREATE_ALWAYS empties a file left by an earlier run. The sharing flags let the file be
    // opened again by its path while another handle to it is open.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!ctx.checks.expect(file != INVALID_HANDLE_VALUE, "a file to stand in for standard error")) return;
    const HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
    // The process's standard error is swapped only around the open. By the time hand_shake runs,
    // it is back and this handle is closed, so its line can reach the file only through a handle
    // the library holds itself.
    SetStdHandle(STD_ERROR_HANDLE, file);
    SetEnvironmentVariableA(tavrix::LOG_VARIABLE, tavrix::LOG_TO_STDERR);
    const bool opened = open_port(ctx, PORT_READER_A);
    // Restored before the result is looked at, so a failed open does not leave the process writing
    // its errors to this file.
    SetStdHandle(STD_ERROR_HANDLE, standard_error);
    CloseHandle(file);
    if (!opened) return;
    ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_OK, "hand_shake with the log on stderr");
    // Unsetting the variable has no effect on the port already open. The init_com below is the
    // open that notices it and ends the log.
    SetEnvironmentVariableA(tavrix::LOG_VARIABLE, nullptr);
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    ctx.checks.expect_eq(ctx.lib.init_com(PORT_READER_A), RC_OK, "init_com with TAVRIX_LOG unset ends the log");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    const std::vector<std::string> lines = lines_of_file(path);
    expect_log(ctx, lines, has_line_ending(lines, "  hand_shake() = 0"),
               "the log went to the standard error of the open, also after it was put back");
    expect_log(ctx, lines, has_line_ending(lines, "  -- log closed: TAVRIX_LOG is unset"), "and closed there");
    DeleteFileA(path.c_str());
}

// A missing folder, or a folder where the file should be: no log, the
// calls as without one, and one line on the standard error that says why.
void check_unopenable(Context& ctx) {
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    const std::string temp(folder, length);
    const std::string told_path = temp + "tavrix-e2e-refusal.txt";
    for (const std::string& target : {std::string("Z:\\no\\such\\folder\\tavrix.log"), temp}) {
        const HANDLE file = CreateFileA(told_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!ctx.checks.expect(file != INVALID_HANDLE_VALUE, "a file to stand in for standard error")) return;
        const HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, file);
        SetEnvironmentVariableA(tavrix::LOG_VARIABLE, target.c_str());
        const bool opened = open_card(ctx);
        unsigned char data[4] = {0, 0, 0, 0};
        if (opened) {
            ctx.checks.expect_eq(ctx.lib.rd_str(0, 0, 4, data), RC_OK, "rd_str with a log that cannot be opened");
            ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
            ctx.checks.expect_eq(ctx.lib.init_com(PORT_READER_A), RC_OK, "init_com again with the same log");
            ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
        }
        SetStdHandle(STD_ERROR_HANDLE, standard_error);
        CloseHandle(file);
        if (!opened) return;
        ctx.checks.expect(data[0] == 0xA2 && data[3] == 0x91, "and the data arrive as without a log: " + target);
        const std::vector<std::string> told = lines_of_file(told_path);
        const std::string head = "tavrix: the frame log " + target + " was not opened: ";
        const std::string tail = "; calls go on without it";
        ctx.checks.expect(told.size() == 1 && told[0].rfind(head, 0) == 0 && told[0].size() > head.size() + tail.size() &&
                              told[0].compare(told[0].size() - tail.size(), tail.size(), tail) == 0,
                          "one line on the standard error says why: " + target, "it got:\n" + joined(told));
        DeleteFileA(told_path.c_str());
    }
}

}  // namespace
}  // namespace e2e

E2E_GROUP(frame_log, "TAVRIX_LOG: a read, failed replies, a code hidden and shown, stderr, an unopenable log") {
    // Each check opens and closes the port itself, because a changed log setting counts only from
    // the next open.
    e2e::check_read(ctx);
    e2e::check_failed_replies(ctx);
    e2e::check_codes(ctx);
    e2e::check_stderr(ctx);
    e2e::check_unopenable(ctx);
    // Groups that run later in this process then open the port without a log.
    SetEnvironmentVariableA(tavrix::LOG_VARIABLE, nullptr);
}
