// Prints the tool's sentence for each result code, "code<TAB>sentence" a
// line, so that the bindings' tests hold their messages to the tool's own.
#include <cstdint>
#include <cstdio>

#include "results.h"

int main() {
    for (long code : {static_cast<long>(INT32_MIN), -1L, static_cast<long>(INT32_MAX), 256L, 1000L})
        std::printf("%ld\t%s\n", code, tavrix::cli::describe_result(static_cast<int32_t>(code)).c_str());
    for (int32_t code = 0; code <= 255; ++code)
        std::printf("%d\t%s\n", static_cast<int>(code), tavrix::cli::describe_result(code).c_str());
    return 0;
}
