// The tool's scenarios against the Windows tool under Wine. run_wine.sh
// starts the simulators and runs one suite:
//
//   tavrix_tool_wine_tests --wine WINE --tool tavrix.exe --control A.CTL
//                          --scratch DIR --suite NAME
//   tavrix_tool_wine_tests --expect-suites NAME...   the suites are exactly these
//
// Suite NAME is the fixture ToolName (reader -> ToolReader). Each test works
// in a folder of its own under DIR, as does tavrix.exe.
#include <limits.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "wine_runner.h"

namespace {

std::string fixture_of(std::string suite) {
    if (!suite.empty()) suite[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(suite[0])));
    return "Tool" + suite;
}

int check_suites(const std::set<std::string>& wanted) {
    std::set<std::string> present, expected;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) present.insert(tests.GetTestSuite(i)->name());
    for (const std::string& suite : wanted) expected.insert(fixture_of(suite));
    std::string listed;
    for (const std::string& name : present) listed += " " + name;
    if (present == expected) {
        std::printf("ok   the test suites are the registered tests:%s\n1 passed, 0 failed\n", listed.c_str());
        return 0;
    }
    std::printf("FAIL the test suites [%s ] differ from the registered tests\n0 passed, 1 failed\n",
                listed.c_str());
    return 1;
}

int usage() {
    std::fprintf(stderr, "usage: tavrix_tool_wine_tests --wine WINE --tool EXE --control PATH --scratch DIR "
                         "--suite NAME | --expect-suites NAME...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    e2e::WineSetup& setup = e2e::wine_setup();
    std::string scratch, suite;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--expect-suites") return check_suites(std::set<std::string>(argv + i + 1, argv + argc));
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (option == "--wine") setup.wine = value;
        else if (option == "--tool") setup.tool = value;
        else if (option == "--control") setup.control = value;
        else if (option == "--scratch") scratch = value;
        else if (option == "--suite") suite = value;
        else return usage();
    }
    if (setup.wine.empty() || setup.tool.empty() || setup.control.empty() || scratch.empty() || suite.empty())
        return usage();
    // Absolute, since each test changes the working folder.
    char absolute[PATH_MAX];
    if (!realpath(scratch.c_str(), absolute)) {
        std::fprintf(stderr, "no folder %s\n", scratch.c_str());
        return 2;
    }
    setup.scratch = absolute;
    ::testing::GTEST_FLAG(filter) = fixture_of(suite) + ".*";
    const int status = RUN_ALL_TESTS();
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test in suite %s (%s)\n", suite.c_str(), fixture_of(suite).c_str());
        return 1;
    }
    return status;
}
