// The library calls the operations make, as a set that the unit tests of
// the tool replace with a scripted one; the programs use the library's own.
// Each call is traced ("trace: <call> = <result>") by TracedCalls.
#ifndef TAVRIX_CLI_OPERATIONS_LIBRARY_CALLS_H
#define TAVRIX_CLI_OPERATIONS_LIBRARY_CALLS_H

#include <stdint.h>

#include <functional>
#include <string>

#include "card_types.h"
#include "session.h"

namespace tavrix::cli {

struct LibraryCalls {
    std::function<int32_t(int32_t)> init_com;
    std::function<int32_t()> close_com, hand_shake, power_on, power_off, card_out;
    std::function<int32_t(int32_t)> inquire, sele_card, beep;
    std::function<int32_t(int32_t, int32_t, const char*)> chk_sc;
    std::function<int32_t(int32_t, int32_t, int32_t, const char*)> cpwr_asc;
    std::function<int32_t(const char*)> wr_sc;
    std::function<int32_t(int32_t, int32_t, int32_t, char*)> rd_pmbit;
    std::function<int32_t(unsigned char*)> rd_sm_str;
    std::function<int32_t(char*)> mscarddata;
    std::function<int32_t(const char*, const char*)> msguestcard;
    std::function<int32_t(int32_t, const char*, char*)> encryp_asc, unencryp_asc;
    // A card type's span calls (CardType::read and write) by default.
    std::function<int32_t(const CardType&, int32_t, int32_t, unsigned char*)> read;
    std::function<int32_t(const CardType&, int32_t, int32_t, const unsigned char*)> write;
    // tavrix_last_error: why the latest call on this thread failed, "" after a success.
    std::function<std::string()> last_error;
};

// The calls in use: the library's, unless a test put others in place.
const LibraryCalls& library_calls();
// The library's own.
const LibraryCalls& real_library_calls();

// A test's calls in place while it lives.
class LibraryCallsOverride {
public:
    explicit LibraryCallsOverride(const LibraryCalls& calls);
    ~LibraryCallsOverride();
    LibraryCallsOverride(const LibraryCallsOverride&) = delete;
    LibraryCallsOverride& operator=(const LibraryCallsOverride&) = delete;

private:
    const LibraryCalls* before_;
};

// The calls with their trace lines; codes and keys go through the tracer's
// secret().
class TracedCalls {
public:
    TracedCalls(const Tracer& tracer, const LibraryCalls& calls) : tracer_(tracer), calls_(calls) {}

    int32_t init_com(int port_number);
    int32_t close_com();
    int32_t hand_shake();
    int32_t inquire();
    int32_t power_on();
    int32_t power_off();
    int32_t sele_card(const CardType& type);
    int32_t beep(int32_t value);
    int32_t card_out();
    int32_t chk_sc(const CardType& type, const std::string& code);
    int32_t cpwr_asc(const CardType& type, const std::string& code);
    int32_t wr_sc(const std::string& code);
    int32_t rd_pmbit(uint32_t at, uint32_t count, char* bits);
    int32_t rd_sm_str(unsigned char* bytes4);
    int32_t mscarddata(char* text192);
    int32_t msguestcard(const std::string& text, const std::string& code);
    // buffer names the buffer in the trace ("text", "code").
    int32_t cipher(bool encrypt, int32_t groups, const std::string& key, char* data, const char* buffer);
    int32_t read(const CardType& type, uint32_t at, uint32_t count, unsigned char* bytes);
    int32_t write(const CardType& type, uint32_t at, uint32_t count, const unsigned char* bytes);

    // The library's words for why the latest call failed, read right after
    // it (a later call would clear them); empty when it succeeded.
    const std::string& cause() const { return cause_; }

private:
    // Traces the call and keeps its cause; success is the call's own code.
    int32_t done(const std::string& call, int32_t rc, int32_t success = 0);

    const Tracer& tracer_;
    const LibraryCalls& calls_;
    std::string cause_;
};

}  // namespace tavrix::cli

#endif
