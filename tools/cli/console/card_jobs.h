// What the page asks the reader to do: each action of the page as a job for
// the queue, made of the command line's own steps (card_calls.h,
// transfer.h), and the reader's state as the console last saw it.
#ifndef TAVRIX_CONSOLE_CARD_JOBS_H
#define TAVRIX_CONSOLE_CARD_JOBS_H

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "jobs.h"
#include "session.h"

namespace tavrix::console {

class CardJobs {
public:
    // device: the device the port opens, as the page shows it.
    CardJobs(const tavrix::cli::GlobalOptions& options, std::string device);

    // The job for an action and its parameters (the page's JSON); bad input
    // when there is no such action or a parameter is not what the action
    // takes (an address or length outside the card, a code of the wrong
    // form), so that the request is refused before anything is queued.
    JobWork job(const std::string& action, const nlohmann::json& params);
    // Port, device, card types, the latest check and the card's power.
    nlohmann::json state() const;

private:
    void set(const char* key, nlohmann::json value);

    tavrix::cli::GlobalOptions options_;
    tavrix::cli::Tracer tracer_;
    mutable std::mutex mutex_;
    nlohmann::json seen_;  // check, power
    std::string device_;
};

}  // namespace tavrix::console

#endif
