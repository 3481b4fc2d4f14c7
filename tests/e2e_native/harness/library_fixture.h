// A test of libtavrix.so itself on its own port against the simulated
// reader: the library starts each test with no port, and closes it after.
#ifndef TAVRIX_E2E_NATIVE_LIBRARY_FIXTURE_H
#define TAVRIX_E2E_NATIVE_LIBRARY_FIXTURE_H

#include "tavrix.h"
#include "tool_fixture.h"

// The exported port variable, under its C++ name as the library defines it.
extern void* g_hCom;

namespace e2e {

class LibraryTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        g_hCom = nullptr;
    }
    void TearDown() override {
        close_com();
        ToolTest::TearDown();
    }
};

}  // namespace e2e

#endif
