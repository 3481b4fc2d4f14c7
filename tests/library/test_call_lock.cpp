// The library's lock: every exported call that uses the port holds it from
// its first frame to its last, once; calls that touch no port never take it,
// unless a log is open for their line.
#include "link_fixture.h"

using namespace tavrix;
using fake::Bytes;

namespace {

// The log test searches for `name`, so it has to be spelled as the log spells the call. `call` is
// a plain function pointer, so a table entry cannot capture anything and works on the arrays below
// instead.
struct LockedCall {
    const char* name;
    int32_t (*call)();
};

unsigned char buffer[512];
// The tests refill the whole array with '0' before a call, which gives the ciphering calls valid
// hex digits but leaves no terminating null.
char text[512];
int32_t out = 0;

// One call of each shape; with a silent reader each stops at its first
// reply, but every frame it writes is counted.
const LockedCall PORT_CALLS[] = {
    {"init_com", [] { return init_com(1); }},
    {"ic_init", [] { return ic_init(1, 0); }},
    {"auto_init", [] { return auto_init(1, 0); }},
    {"close_com", [] { return close_com(); }},
    {"ic_exit", [] { return ic_exit(0); }},
    {"hand_shake", [] { return hand_shake(); }},
    {"chkcom", [] { return chkcom(5); }},
    {"inquire", [] { return inquire(0); }},
    {"sele_card", [] { return sele_card(42); }},
    {"power_on", [] { return power_on(); }},
    {"turn_off", [] { return turn_off(0); }},
    {"get_status", [] { return get_status(0, &out); }},
    {"stop", [] { return stop(); }},
    {"dv_beep", [] { return dv_beep(0, 1); }},
    {"card_out", [] { return card_out(); }},
    {"fuse", [] { return fuse(); }},
    {"rd_str", [] { return rd_str(0, 0, 100, buffer); }},
    {"rd_asc", [] { return rd_asc(0, 0, 10, text); }},
    {"wr_str", [] { return wr_str(0, 0, 10, buffer); }},
    {"wr_asc", [] { return wr_asc(0, 0, 2, "A1B2"); }},
    {"chk_sc", [] { return chk_sc(0, 3, "FFFFFF"); }},
    {"chk_sc_str", [] { return chk_sc_str(0, 3, buffer); }},
    {"chk_erk", [] { return chk_erk(0, 2, "1234"); }},
    {"cpwr_asc", [] { return cpwr_asc(0, 0, 3, "FFFFFF"); }},
    {"wr_sc", [] { return wr_sc("FFFFFF"); }},
    {"era_at", [] { return era_at(0, 0, 1); }},
    {"rd_pmbit", [] { return rd_pmbit(0, 0, 8, text); }},
    {"rd_pm", [] { return rd_pm(0, 0, 0, text); }},
    {"rd_sm", [] { return rd_sm(text); }},
    {"rsc_4442", [] { return rsc_4442(0, 0, buffer); }},
    {"srd_4442", [] { return srd_4442(0, 0, 40, buffer); }},
    {"swr_4442", [] { return swr_4442(0, 0, 40, buffer); }},
    {"srd_102", [] { return srd_102(0, 0, 0, 4, buffer); }},
    {"chk_4442", [] { return chk_4442(0); }},
    {"csc_4442", [] { return csc_4442(0, 3, "FFFFFF"); }},
    {"wsc_4442", [] { return wsc_4442(0, 3, "FFFFFF"); }},
    {"mscarddata", [] { return mscarddata(text); }},
};

const LockedCall PORTLESS_CALLS[] = {
    {"encryp_asc", [] { return encryp_asc(3, "010203", text); }},
    {"unencryp_asc", [] { return unencryp_asc(3, "010203", text); }},
    {"srd_ver", [] { return srd_ver(0, 4, buffer); }},
    {"srd_snr", [] { return srd_snr(0, 4, buffer); }},
    {"chk_baud", [] { return chk_baud(0); }},
    {"val_read", [] { return val_read(0, &out); }},
    {"rsct_4442", [] { return rsct_4442(0, &out); }},
    {"auto_pull", [] { return auto_pull(0); }},
    {"lib_ver", [] { return lib_ver(buffer); }},
};

// The file name has to match the one the log test stores under LOG_VARIABLE.
std::string port_log() { return fake::port().log_files["calls.log"]; }

}  // namespace

class CallLockTest : public OpenReaderTest {};

TEST_F(CallLockTest, EveryCallThatUsesThePortHoldsTheLockOnceAndReleasesIt) {
    for (const LockedCall& c : PORT_CALLS) {
        SCOPED_TRACE(c.name);
        restart();
        std::fill(std::begin(text), std::end(text), '0');
        port().lock_takes = 0;
        c.call();
        EXPECT_EQ(port().lock_takes, 1);
        EXPECT_EQ(port().lock_depth, 0);
        EXPECT_EQ(port().unlocked_writes, 0);
    }
}

TEST_F(CallLockTest, ASpanOfManyFramesIsOneHold) {
    // Queues 32 + 32 + 32 + 4 = 100 bytes, one reply for each frame of the read below.
    for (int piece = 0; piece < 4; ++piece) port().answer(fake::data_reply(Bytes(piece < 3 ? 32 : 4, 0x5A)));
    port().lock_takes = 0;
    EXPECT_EQ(rd_str(0, 0, 100, buffer), RC_OK);
    EXPECT_EQ(frames().size(), 4u);
    // Taking the lock anew for each frame would give 4 here.
    EXPECT_EQ(port().lock_takes, 1);
    EXPECT_EQ(port().unlocked_writes, 0);
    EXPECT_EQ(port().lock_depth, 0);
}

TEST_F(CallLockTest, CallsThatTouchNoPortTakeNoLock) {
    for (const LockedCall& c : PORTLESS_CALLS) {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(text), std::end(text), '0');
        port().lock_takes = 0;
        c.call();
        EXPECT_EQ(port().lock_takes, 0);
        EXPECT_TRUE(frames().empty());
    }
}

// With a log open every call, with the port or without, ends with its line;
// a call without the port takes the lock for that line alone.
TEST_F(CallLockTest, EveryCallWritesItsLineWithItsResult) {
    const auto logged = [](const LockedCall& c, int32_t result) {
        const std::string log = port_log();
        // The result, then the line's end or what the result means.
        const std::string end = std::string(") = ") + std::to_string(result);
        const size_t last = log.rfind('\n', log.size() - 2);
        const std::string line = log.substr(last == std::string::npos ? 0 : last + 1);
        const size_t at = line.rfind(end);
        return line.find(std::string("  ") + c.name + "(") != std::string::npos && at != std::string::npos &&
               (line.compare(at + end.size(), std::string::npos, "\n") == 0 ||
                line.compare(at + end.size(), 2, " (") == 0);
    };
    const auto open_logged = [this] {
        fake::reset();
        port().settings[LOG_VARIABLE] = "calls.log";
        open_reader();
    };
    for (const LockedCall& c : PORT_CALLS) {
        SCOPED_TRACE(c.name);
        open_logged();
        std::fill(std::begin(text), std::end(text), '0');
        const int32_t result = c.call();
        EXPECT_TRUE(logged(c, result)) << port_log();
    }
    open_logged();
    for (const LockedCall& c : PORTLESS_CALLS) {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(text), std::end(text), '0');
        port().lock_takes = 0;
        const int32_t result = c.call();
        EXPECT_TRUE(logged(c, result)) << port_log();
        EXPECT_EQ(port().lock_takes, 1);
        EXPECT_EQ(port().lock_depth, 0);
    }
}
