#include "cli_adapter.h"

#include <memory>

#include "operations/operation_text.h"
#include "progress.h"

namespace tavrix::cli {

Failure failure_of(const Request& request, const Result& result) {
    const std::string hint =
        request.type != nullptr ? " (" + code_first_text(*request.type) + ": give --code)" : std::string();
    return Failure(failure_status(*result.failure),
                   failure_message(request, result, hint, " (give --last-attempt to present it)"),
                   next_step(*result.failure));
}

Performed perform_run(const GlobalOptions& options, const std::string& name, Fields input) {
    const Operation& entry = operation(name);
    input.text("card", options.card);
    input.flag("last_attempt", options.last_attempt);
    Performed performed{entry.parse(input), {}};
    const Tracer tracer(options.trace, options.show_secrets);
    // One bar per transfer, from its start (done 0) to its end.
    std::unique_ptr<Progress> bar;
    Observer observer;
    observer.progress = [&bar](Stage stage, uint32_t done, uint32_t total) {
        if (done == 0) bar = std::make_unique<Progress>(stage == Stage::write ? "writing" : "reading", total);
        if (bar) bar->update(done);
        if (done == total) bar.reset();
    };
    Session session{options.port, TracedCalls(tracer, library_calls()), observer};
    performed.result = entry.run(performed.request, session);
    bar.reset();
    return performed;
}

Performed perform(const GlobalOptions& options, const std::string& name, Fields input) {
    Performed performed = perform_run(options, name, std::move(input));
    if (performed.result.failure) throw failure_of(performed.request, performed.result);
    return performed;
}

}  // namespace tavrix::cli
