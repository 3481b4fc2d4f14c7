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
    const std::vector<fake::Bytes>& frames() { return port().frames; }
};

#endif
