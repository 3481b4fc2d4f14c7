// The console's side of the operations (operations/): each action of the
// page is an operation of the table, its JSON parameters parsed on the
// HTTP thread (bad ones are refused before anything is queued), run on the
// worker, and its result given back as JSON with the sentence for it. Also
// the reader's state as the console last saw it.
#ifndef TAVRIX_CONSOLE_CARD_JOBS_H
#define TAVRIX_CONSOLE_CARD_JOBS_H

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "jobs.h"
#include "operations/fields.h"
#include "session.h"

namespace tavrix::console {

// The page's JSON parameters as the operations' fields: text, whole
// numbers (and those below 0 or not whole, told apart), true/false, lists
// of objects; a null is a field left out.
tavrix::cli::Fields fields_of(const nlohmann::json& params);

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
    nlohmann::json power() const;

    tavrix::cli::GlobalOptions options_;
    tavrix::cli::Tracer tracer_;
    mutable std::mutex mutex_;
    nlohmann::json seen_;  // check, power
    std::string device_;
};

}  // namespace tavrix::console

#endif
