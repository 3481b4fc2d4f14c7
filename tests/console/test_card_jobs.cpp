// The console over the operations, on a scripted card library: bad
// parameters are refused before any job exists or any call is made, and a
// job's result and failure come back as the fields the page reads.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>
#include <tuple>

#include "card_jobs.h"
#include "fake_card_library.h"
#include "results.h"
#include "server.h"
#include "tool_messages.h"

using namespace tavrix::console;
using nlohmann::json;

namespace {

// A job's context on the test's own thread.
class Context : public JobContext {
public:
    void progress(uint32_t done, uint32_t total) override { reports.emplace_back(done, total); }
    void check_cancel() override {
        if (cancel_asked()) throw Cancelled{};
    }
    bool cancel_asked() override { return cancel; }

    std::vector<std::pair<uint32_t, uint32_t>> reports;
    bool cancel = false;
};

class ConsoleJobs : public ::testing::Test {
protected:
    // The job's result, or its failure's message and details.
    std::tuple<json, std::string, json> run(const std::string& action, const json& params) {
        JobWork work = jobs.job(action, params);
        std::string message;
        try {
            const json result = work(context, message);
            return {result, message, nullptr};
        } catch (const JobFailed& failed) {
            return {nullptr, failed.what(), failed.details()};
        }
    }

    fake::CardLibrary library;
    tavrix::cli::LibraryCallsOverride calls{library.library()};
    tavrix::cli::GlobalOptions options;
    CardJobs jobs{options, "the test's device"};
    Context context;
};

}  // namespace

TEST_F(ConsoleJobs, BadParametersAreRefusedBeforeAnyCall) {
    const std::vector<std::pair<std::string, json>> cases = {
        {"write", {{"card", "4442"}, {"code", "FFFFFF"}, {"spans", {{{"address", 16}, {"hex", "ZZ"}}}}}},
        {"write", {{"card", "4442"}, {"spans", {{{"address", 16}, {"hex", "AA"}}}}}},
        {"write", {{"card", "4442"}, {"code", "FFFFFF"}, {"spans", {{{"address", 4294967312u}, {"hex", "AA"}}}}}},
        {"present", {{"card", "4442"}, {"code", 123456}}},
        {"present", {{"card", "4442"}, {"code", "FFFFFF"}, {"last_attempt", "yes"}}},
        {"change", {{"card", "4442"}, {"code", "FFFFFF"}, {"new_code", "12345"}}},
        {"security", {{"card", "24c02"}}},
        {"power", {{"on", 1}}},
        {"cipher", {{"key", "9E8D7C"}, {"text", "01"}}},
        {"guest_write", {{"block0", "00"}, {"block1_data", "00"}, {"record_data", "00"}, {"sequence", "00"}, {"code", "C0DE42"}}},
        {"read_card", {{"card", "4443"}}},
        {"no_such", json::object()},
    };
    for (const auto& [action, params] : cases) {
        try {
            jobs.job(action, params);
            ADD_FAILURE() << action << " " << params.dump();
        } catch (const tavrix::cli::Failure& refused) {
            EXPECT_EQ(refused.status(), tavrix::cli::EXIT_BAD_INPUT) << action;
        }
    }
    EXPECT_EQ(library.calls, std::vector<std::string>{});
}

TEST_F(ConsoleJobs, ARefusedCodeComesBackWithItsStageAndTheAttemptsLeft) {
    const json params = {{"card", "4442"}, {"code", "123456"}, {"spans", {{{"address", 64}, {"hex", "00"}}}}};
    const auto [result, message, failure] = run("write", params);
    EXPECT_EQ(message, "presenting the code: the reader refused the command: result byte 0x57; 2 attempts left");
    EXPECT_EQ(failure["stage"], "present_code");
    EXPECT_EQ(failure["code"], 0x57);
    EXPECT_EQ(failure["attempts_left"], 2);
    EXPECT_EQ(library.memory[64], 0xFF);

    // A failure with no code involved says no attempts.
    library.fail_next("power_on", RC_LINK);
    const auto [no_result, said, no_power] = run("read_card", {{"card", "4442"}});
    EXPECT_EQ(no_power["stage"], "power_on");
    EXPECT_EQ(no_power["attempts_left"], nullptr);
    EXPECT_EQ(jobs.state()["power"], "off");
}

// The page shows the library's cause and the next step from their own
// fields; the message says the same for a person.
TEST_F(ConsoleJobs, AFailureCarriesTheLibrarysCauseAndTheNextStep) {
    const struct {
        int32_t code;
        std::string cause;
        std::string next_step;
    } cases[] = {
        {RC_LINK, "power_on: POWER on: " + e2e::NO_REPLY, e2e::CHECK_THE_LINE},
        {RC_LINK, "power_on: POWER on: the reply stopped after 1 byte", e2e::CHECK_SPEED_AND_SHARING},
        {RC_LINK, "power_on: POWER on: write refused by the system: the line hung up (the device went away)",
         e2e::PLUG_IT_IN_AGAIN},
        {0x50, "power_on: POWER on: " + e2e::refused(0x50), ""},
    };
    for (const auto& c : cases) {
        library.fail_next("power_on", c.code, c.cause);
        const auto [result, message, failure] = run("read_card", {{"card", "4442"}});
        EXPECT_EQ(failure["cause"], c.cause);
        EXPECT_EQ(failure["next_step"], c.next_step);
        EXPECT_EQ(message, "card power on: " + (c.code == RC_LINK ? c.cause : e2e::refused(0x50)));
    }
}

// The page's confirmation is a field of the request; without it a card with
// one attempt left gets no code, and a blocked card none even with it.
TEST_F(ConsoleJobs, ACodeGoesToACardsLastAttemptOnlyOnceThePageConfirmed) {
    const json present = {{"card", "4442"}, {"code", "FFFFFF"}};
    json confirmed = present;
    confirmed["last_attempt"] = true;
    const struct {
        uint8_t counter;
        json params;
        const char* stage;  // nullptr: done
        std::string message;
        int attempts_left;
    } cases[] = {
        {0x01, present, "last_attempt",
         "not presenting the code: 1 attempt left, and a wrong code would block the card for good "
         "(confirm to present it)",
         1},
        {0x00, confirmed, "blocked", "not presenting the code: no attempt left: the card is blocked for good", 0},
        {0x01, confirmed, nullptr, "the card accepted the code; error counter: 0x07, 3 attempts left", 3},
    };
    for (const auto& c : cases) {
        library.calls.clear();
        library.counter = c.counter;
        const auto [result, message, failure] = run("present", c.params);
        EXPECT_EQ(message, c.message);
        const bool presented = std::count(library.calls.begin(), library.calls.end(), "chk_sc") == 1;
        EXPECT_EQ(presented, c.stage == nullptr) << c.params.dump();
        if (c.stage != nullptr) {
            EXPECT_EQ(failure["stage"], c.stage);
            EXPECT_EQ(failure["attempts_left"], c.attempts_left);
            EXPECT_EQ(failure["code_presented"], false);
        } else {
            EXPECT_EQ(result["attempts"], c.attempts_left);
            EXPECT_EQ(result["code_presented"], true);
        }
    }
}

// The page reads the security memory again after each job that presented a code.
TEST_F(ConsoleJobs, AJobSaysWhetherACodeWentToTheCard) {
    const json spans = {{{"address", 64}, {"hex", "00"}}};
    const struct {
        const char* action;
        json params;
        bool presented;
    } cases[] = {
        {"write", {{"card", "4442"}, {"code", "FFFFFF"}, {"spans", spans}}, true},
        {"write", {{"card", "24c02"}, {"spans", spans}}, false},
        {"change", {{"card", "4442"}, {"code", "FFFFFF"}, {"new_code", "123456"}}, true},
        {"security", {{"card", "4442"}}, false},
    };
    for (const auto& c : cases) {
        const auto [result, message, failure] = run(c.action, c.params);
        ASSERT_EQ(failure, nullptr) << message;
        EXPECT_EQ(result["code_presented"], c.presented) << c.action << " " << c.params.dump();
    }
    // A refused code was presented too: its attempt is gone.
    const auto [no_result, said, refused] = run("change", {{"card", "4442"}, {"code", "654321"}, {"new_code", "123456"}});
    EXPECT_EQ(refused["stage"], "present_code");
    EXPECT_EQ(refused["code_presented"], true);
}

TEST_F(ConsoleJobs, AReadReportsItsProgressAndGivesTheCardAndItsProtection) {
    library.memory[1] = 0x13;
    const auto [result, message, failure] = run("read_card", {{"card", "4442"}});
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(message, "read the whole 4442 card (256 bytes); no byte is protected");
    EXPECT_EQ(result["card"], "4442");
    EXPECT_EQ(result["hex"].get<std::string>().substr(0, 4), "FF13");
    EXPECT_EQ(result["protect"], std::string(32, '1'));  // a bit for each of bytes 0 to 31
    EXPECT_EQ(context.reports, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 256}, {128, 256}, {256, 256}}));
}

TEST_F(ConsoleJobs, EveryWriteIsReadBackAndEachSpanSaidSo) {
    const json params = {{"card", "4442"},
                         {"code", "FFFFFF"},
                         {"verify", false},  // the page cannot turn the check off
                         {"spans", {{{"address", 16}, {"hex", "AA"}}, {{"address", 32}, {"hex", "BBCC"}}}}};
    const auto [result, message, failure] = run("write", params);
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(message, "wrote 1 byte at 0x0010, read back and verified; wrote 2 bytes at 0x0020, read back and verified");
    EXPECT_EQ(result["spans"], json::parse(R"([{"address":16,"hex":"AA"},{"address":32,"hex":"BBCC"}])"));
    EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "read"), 2);
}

TEST_F(ConsoleJobs, ACheckIsKeptInTheStateAsItEnded) {
    library.fail_next("hand_shake", 0x50);
    const auto [result, message, failure] = run("check", json::object());
    EXPECT_EQ(failure["stage"], "handshake");
    EXPECT_EQ(jobs.state()["check"], "handshake: the reader refused the command: result byte 0x50");
    EXPECT_EQ(jobs.state()["check_ok"], false);
    run("check", json::object());
    EXPECT_EQ(jobs.state()["check_ok"], true);
}

TEST(ConsoleFields, JsonValuesKeepTheirKinds) {
    using tavrix::cli::Field;
    const tavrix::cli::Fields fields = fields_of(json::parse(
        R"({"t": "x", "w": 4294967312, "n": -1, "f": 16.5, "b": true, "z": null, "o": {}, "l": [{"a": 1}, 2]})"));
    EXPECT_EQ(fields.find("t")->kind, Field::Kind::text);
    EXPECT_EQ(fields.find("w")->kind, Field::Kind::whole);
    EXPECT_EQ(fields.find("w")->whole, 4294967312u);
    EXPECT_EQ(fields.find("w")->text, "4294967312");
    EXPECT_EQ(fields.find("n")->kind, Field::Kind::negative);
    EXPECT_EQ(fields.find("f")->kind, Field::Kind::fraction);
    EXPECT_EQ(fields.find("b")->kind, Field::Kind::flag);
    EXPECT_EQ(fields.find("z"), nullptr);  // a null is a field left out
    EXPECT_EQ(fields.find("o")->kind, Field::Kind::other);
    ASSERT_EQ(fields.find("l")->items.size(), 2u);
    EXPECT_EQ(fields.find("l")->items[0].find("a")->whole, 1u);
    EXPECT_TRUE(fields.find("l")->items[1].named.empty());  // an item that is no object
}

// The route itself: a bad request is answered 400 with the parse's words,
// nothing waits or runs, and no call reaches the card.
TEST_F(ConsoleJobs, TheServerAnswersBadParametersWith400AndQueuesNothing) {
    JobQueue queue;
    FrameFeed feed(::testing::TempDir() + "tavrix_console_no_log");
    ConsoleServer server(parse_listen_address("127.0.0.1:0"), "token", jobs, queue, feed);
    const int port = server.bind();
    std::thread serving([&server] { server.serve(); });
    httplib::Client client("127.0.0.1", port);
    const httplib::Headers token = {{"X-Console-Token", "token"}};
    const json bad = {{"action", "write"},
                      {"params", {{"card", "4442"}, {"code", "FFFFFF"}, {"spans", {{{"address", 16}, {"hex", "ZZ"}}}}}}};
    const auto answer = client.Post("/api/jobs", token, bad.dump(), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(json::parse(answer->body)["error"], "bad hex text in the data at pair 1");
    EXPECT_EQ(queue.waiting(), 0u);
    EXPECT_FALSE(queue.running());
    EXPECT_FALSE(queue.status(1));  // no job was ever made
    EXPECT_EQ(library.calls, std::vector<std::string>{});
    server.stop();
    serving.join();
}
