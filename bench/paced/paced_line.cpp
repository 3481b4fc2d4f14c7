#include "paced_line.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "soak_calls.h"
#include "soak_model.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace bench {

namespace {

// Ten bit times per byte: start bit, 8 data bits, stop bit.
constexpr double BYTE_MS = 10.0 * 1000.0 / tavrix::LINE_BAUD;
constexpr double RATIO_TARGET = 1.03;
// What the frame log may add to a ratio.
constexpr double LOG_COST_TARGET = 0.01;
constexpr double SILENT_LOW_MS = tavrix::FIRST_BYTE_DEADLINE_MS;
constexpr double SILENT_HIGH_MS = tavrix::FIRST_BYTE_DEADLINE_MS + 20;

// Takes a copy, so sorting leaves the caller's run order intact. An even count averages the middle
// two: 4, 1, 3, 2 gives 2.5. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The bytes that passed since the last "clear", and the replies among them.
bool line_traffic(soak::Control& control, size_t& bytes, size_t& replies) {
    std::vector<std::string> lines;
    if (!control.command("frames", &lines)) return false;
    bytes = replies = 0;
    for (const std::string& l : lines) {
        if (l.size() < 2) continue;
        // One tag letter, then three characters per byte (a space and two hex digits): "H 80 01"
        // has 7 characters, and (7 - 1) / 3 gives 2 bytes.
        bytes += (l.size() - 1) / 3;  // "H 80 01 ..."
        if (l[0] == 'R') ++replies;
    }
    return true;
}

// One table row. Only run is timed; whatever the call needs beforehand belongs in prepare, or it
// would count against the ratio.
struct Transfer {
    const char* name;
    std::function<bool(soak::Control&)> prepare;  // untimed: card, power, code
    std::function<int32_t()> run;
};

std::vector<uint8_t> card_bytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    // The cast keeps the low 8 bits, so index 36 gives 255 and index 37 wraps to 6. As 7 is odd,
    // all 256 values occur before the pattern repeats.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

bool fresh_card(soak::Control& control, const char* type) {
    return control.command(std::string("card insert ") + type);
}

// The library reads its variables at each open of the port: opens it again
// with the variant's variable set, or with every variant's unset.
bool reopen_port(const Options& o, const std::vector<Variant>& variants, const Variant* chosen) {
    for (const Variant& v : variants) o.set_environment(v.variable.c_str(), nullptr);
    if (chosen != nullptr) o.set_environment(chosen->variable.c_str(), chosen->value.c_str());
    close_com();
    if (o.after_close) o.after_close();
    return init_com(o.port_index) == RC_OK;
}

// Both lists grow by one entry per run. The ratio divides one median by the other, so a single
// slow run hardly moves it.
struct Timing {
    std::vector<double> elapsed, line;
    double ratio() const { return median(elapsed) / median(line); }
};

}  // namespace

int run_paced_bench(const Options& o, soak::Control& control) {
    if (init_com(o.port_index) != RC_OK) {
        std::fprintf(stderr, "bench: cannot open the port\n");
        return 2;
    }
    static std::vector<uint8_t> buffer(8192);
    static std::vector<uint8_t> source_4442 = card_bytes(256), source_24c64 = card_bytes(8192);
    static std::vector<char> guest_text(192);
    soak::Card guest_card;
    const soak::GuestCard guest = soak::make_guest_card(guest_card);

    const std::vector<Transfer> transfers = {
        {"4442 read, 256 bytes (srd_4442)", [](soak::Control& c) { return fresh_card(c, "4442"); },
         [] { return srd_4442(TAVRIX_DEVICE_HANDLE, 0, 256, buffer.data()); }},
        {"4442 write, 256 bytes (swr_4442)",
         [](soak::Control& c) {
             return fresh_card(c, "4442") && power_on() == RC_OK && sele_card(tavrix::CARD_4442) == RC_OK &&
                    chk_sc(0, 3, "FFFFFF") == RC_OK;
         },
         [] { return swr_4442(TAVRIX_DEVICE_HANDLE, 0, 256, source_4442.data()); }},
        {"24C64 read, 8192 bytes (srd_24c64)", [](soak::Control& c) { return fresh_card(c, "24c64"); },
         [] { return srd_24c64(TAVRIX_DEVICE_HANDLE, 0, 8192, buffer.data()); }},
        {"24C64 write, 8192 bytes (swr_24c64)",
         [](soak::Control& c) {
             return fresh_card(c, "24c64") && power_on() == RC_OK && sele_card(tavrix::CARD_24C64) == RC_OK;
         },
         [] { return swr_24c64(TAVRIX_DEVICE_HANDLE, 0, 8192, source_24c64.data()); }},
        {"guest card read (mscarddata)", [&](soak::Control& c) { return soak::load_card(c, guest_card); },
         [] { return mscarddata(guest_text.data()); }},
        {"guest card write (msguestcard)",
         [&](soak::Control& c) { return soak::load_card(c, guest_card) && mscarddata(guest_text.data()) == RC_OK; },
         [&] { return msguestcard(guest_text.data(), guest.code_text.c_str()); }},
    };

    std::vector<Variant> variants = o.variants;
    if (!o.log_file.empty()) variants.insert(variants.begin(), {"logged", tavrix::LOG_VARIABLE, o.log_file, LOG_COST_TARGET});
    if (!variants.empty() && o.set_environment == nullptr) {
        std::fprintf(stderr, "bench: this build cannot set the library's variables\n");
        return 2;
    }
    std::printf("paced line, %s: 9600 baud, reader delay %u ms, median of %u runs\n", o.build,
                o.reader_delay_ms, o.runs);
    std::printf("  %-36s %7s %12s %10s %7s", "transfer", "bytes", "elapsed ms", "line ms", "ratio");
    for (const Variant& v : variants) std::printf(" | %s: %10s %7s %7s", v.heading.c_str(), "ms", "ratio", "added");
    std::printf("\n");
    bool all_met = true;
    for (const Transfer& t : transfers) {
        Timing plain;
        std::vector<Timing> varied(variants.size());
        size_t bytes = 0, replies = 0;
        for (uint32_t run = 0; run < o.runs; ++run) {
            // The plain run, then each variant's, so that every figure meets the same load.
            for (size_t which = 0; which <= variants.size(); ++which) {
                const Variant* variant = which == 0 ? nullptr : &variants[which - 1];
                if (!variants.empty() && !reopen_port(o, variants, variant)) {
                    std::fprintf(stderr, "bench: cannot open the port %s\n",
                                 variant ? ("for " + variant->heading).c_str() : "again");
                    return 2;
                }
                if (!t.prepare(control) || !control.command("clear")) {
                    std::fprintf(stderr, "bench: cannot prepare '%s'\n", t.name);
                    return 2;
                }
                const double start = soak::now_ms();
                const int32_t rc = t.run();
                Timing& timing = which == 0 ? plain : varied[which - 1];
                timing.elapsed.push_back(soak::now_ms() - start);
                if (rc != RC_OK || !line_traffic(control, bytes, replies)) {
                    std::fprintf(stderr, "bench: '%s' returned %d%s\n", t.name, rc,
                                 variant ? (" (" + variant->heading + ")").c_str() : "");
                    return 2;
                }
                timing.line.push_back(static_cast<double>(bytes) * BYTE_MS +
                                      static_cast<double>(replies) * o.reader_delay_ms);
            }
        }
        const double ratio = plain.ratio();
        bool met = ratio <= RATIO_TARGET;
        std::string missed = met ? "" : "  (above the 1.03 target)";
        std::printf("  %-36s %7zu %12.1f %10.1f %7.3f", t.name, bytes, median(plain.elapsed), median(plain.line),
                    ratio);
        for (size_t i = 0; i < variants.size(); ++i) {
            const double added = varied[i].ratio() - ratio;
            std::printf(" | %s: %10.1f %7.3f %+7.3f", variants[i].heading.c_str(), median(varied[i].elapsed),
                        varied[i].ratio(), added);
            if (added > variants[i].most_added) {
                met = false;
                char note[96];
                std::snprintf(note, sizeof note, "  (%s adds more than %.2f)", variants[i].heading.c_str(),
                              variants[i].most_added);
                missed += note;
            }
        }
        all_met = all_met && met;
        std::printf("%s\n", missed.c_str());
    }
    if (!variants.empty() && !reopen_port(o, variants, nullptr)) return 2;

    // A request to a reader that never answers.
    std::vector<double> waits;
    for (uint32_t run = 0; run < o.silent_runs; ++run) {
        if (!control.command("fault silent")) return 2;
        const double start = soak::now_ms();
        const int32_t rc = chkcom(0x55);
        waits.push_back(soak::now_ms() - start);
        if (rc != RC_LINK) {
            std::fprintf(stderr, "bench: a silent reader gave %d, not RC_LINK\n", rc);
            return 2;
        }
    }
    const double low = *std::min_element(waits.begin(), waits.end());
    const double high = *std::max_element(waits.begin(), waits.end());
    const bool silent_met = low >= SILENT_LOW_MS && high <= SILENT_HIGH_MS;
    std::printf("  silent reader, request to RC_LINK over %u runs: min %.1f, median %.1f, max %.1f ms%s\n",
                o.silent_runs, low, median(waits), high, silent_met ? "" : "  (outside 1000 to 1020 ms)");
    close_com();
    return all_met && silent_met ? 0 : 1;
}

}  // namespace bench
