// A fresh fake port and library state for each test.
#ifndef TAVRIX_TESTS_LINK_FIXTURE_H
#define TAVRIX_TESTS_LINK_FIXTURE_H

#include <gtest/gtest.h>

#include "fake_port.h"
#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        g_hCom = nullptr;
    }
    fake::Port& port() { return fake::port(); }
    // Opens COM1 and forgets the open's traffic.
    void open_reader() {
        ASSERT_EQ(init_com(0), RC_OK);
        port().system_calls = 0;
    }
    // A new fake port and library state with COM1 open again.
    void restart() {
        fake::reset();
        open_reader();
    }
    // Forgets earlier traffic and any reply still queued or waiting, and so
    // the line is sure again.
    void fresh() {
        forget_line_state();
        port().frames.clear();
        port().answers.clear();
        port().input.clear();
        port().system_calls = 0;
    }
    // One answer for each of the next frames written; an empty one is silence.
    void script(const std::vector<fake::Bytes>& replies) {
        for (const fake::Bytes& reply : replies) {
            if (reply.empty()) {
                port().no_answer();
            } else {
                port().answer(reply);
            }
        }
    }
    const std::vector<fake::Bytes>& frames() { return port().frames; }
};

// A link test with COM1 open from the start.
class OpenReaderTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        open_reader();
    }
};

#endif
