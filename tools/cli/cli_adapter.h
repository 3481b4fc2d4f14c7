// The command line's side of the operations (operations/): a command's
// arguments go in as text fields, the operation is parsed and run on the
// chosen port with the progress bar on stderr, and a failed run becomes
// the Failure whose message and exit status the tool prints. What a
// command prints when it is done stays in its cmd_*.cpp.
#ifndef TAVRIX_CLI_CLI_ADAPTER_H
#define TAVRIX_CLI_CLI_ADAPTER_H

#include <string>

#include "operations/operation.h"
#include "results.h"
#include "session.h"

namespace tavrix::cli {

struct Performed {
    Request request;
    Result result;
};

// The named operation on the options' port and card ("card" is filled in
// from --card, "last_attempt" from --last-attempt); throws Failure for bad
// input and for a failed run.
Performed perform(const GlobalOptions& options, const std::string& name, Fields input);
// The same, but a failed run comes back in the result, for a command that
// says more about it (failure_of then makes its Failure).
Performed perform_run(const GlobalOptions& options, const std::string& name, Fields input);

// A failed run as the tool's Failure.
Failure failure_of(const Request& request, const Result& result);

}  // namespace tavrix::cli

#endif
