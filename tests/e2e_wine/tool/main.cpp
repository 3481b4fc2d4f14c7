// The Windows tool's tests under Wine. run_wine.sh starts the simulators
// and runs one suite:
//
//   tavrix_e2e_wine_tool --wine WINE --tool tavrix.exe --control A.CTL
//                        --scratch DIR --suite NAME
//   tavrix_e2e_wine_tool --expect-suites NAME...   the suites are exactly these
//
// Suite NAME is the fixture ToolName (reader -> ToolReader). Files the tests
// make go to DIR, the working folder of the tests and of tavrix.exe.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "wine_tool.h"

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
    std::fprintf(stderr, "usage: tavrix_e2e_wine_tool --wine WINE --tool EXE --control PATH --scratch DIR "
                         "--suite NAME | --expect-suites NAME...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    e2e::WineToolSetup& setup = e2e::wine_tool_setup();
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
    if (chdir(scratch.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", scratch.c_str());
        return 2;
    }
    ::testing::GTEST_FLAG(filter) = fixture_of(suite) + ".*";
    const int status = RUN_ALL_TESTS();
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test in suite %s (%s)\n", suite.c_str(), fixture_of(suite).c_str());
        return 1;
    }
    return status;
}
