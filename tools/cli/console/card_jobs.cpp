#include "card_jobs.h"

#include "card_catalogue_json.h"
#include "card_types.h"
#include "guest_fields.h"
#include "hex.h"
#include "operations/operation.h"
#include "operations/operation_text.h"
#include "results.h"

namespace tavrix::console {

using namespace tavrix::cli;
using nlohmann::json;

namespace {

Field field_of(const json& value) {
    Field field;
    if (value.is_string()) {
        field.kind = Field::Kind::text;
        field.text = value.get<std::string>();
    } else if (value.is_boolean()) {
        field.kind = Field::Kind::flag;
        field.flag = value.get<bool>();
    } else if (value.is_number()) {
        field.text = value.dump();
        if (value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0)) {
            field.kind = Field::Kind::whole;
            field.whole = value.get<uint64_t>();
        } else {
            field.kind = value.is_number_integer() ? Field::Kind::negative : Field::Kind::fraction;
        }
    } else if (value.is_array()) {
        field.kind = Field::Kind::list;
        for (const json& item : value) field.items.push_back(item.is_object() ? fields_of(item) : Fields());
    }
    return field;
}

// Each action of the page: the operation it is, and what the console asks
// of it beyond the page's parameters.
struct Action {
    const char* name;
    const char* operation;
    void (*adds)(Fields& input, const json& params);
};

void nothing(Fields&, const json&) {}

// Every write of the page is read back and compared; a card with a code is
// written only with it.
void write_adds(Fields& input, const json&) { input.flag("verify", true).flag("code_required", true); }

void guest_write_adds(Fields& input, const json& params) {
    const Fields given = fields_of(params);
    input.text("text", guest_text_from_fields(text_field(given, "block0"), text_field(given, "block1_data"),
                                              text_field(given, "record_data"), text_field(given, "sequence")));
    input.named.erase("block0");
    input.flag("read_back", true);
}

const Action ACTIONS[] = {
    {"check", "check", nothing},
    {"power", "power", nothing},
    {"read_card", "dump", [](Fields& input, const json&) { input.flag("with_protection", true); }},
    {"write", "write", write_adds},
    {"security", "security", nothing},
    {"present", "code present", [](Fields& input, const json&) { input.flag("with_security", true); }},
    {"change", "code change", nothing},
    {"guest_read", "guest read", nothing},
    {"guest_write", "guest write", guest_write_adds},
    {"cipher", "cipher", nothing},
};

const Action& action_named(const std::string& name) {
    for (const Action& action : ACTIONS)
        if (name == action.name) return action;
    bad_input("no such action: " + name);
}

json security_json(const Request& request, const Result& result) {
    const Bytes& memory = result.bytes;
    return {{"counter", to_hex(Bytes{memory[0]})},
            {"attempts", result.attempts_left},
            {"attempts_text", attempts_text(result.attempts_left)},
            {"code", to_hex(Bytes(memory.begin() + 1, memory.begin() + 1 + static_cast<long>(request.type->code_length)))}};
}

// The result as the page takes it, and the sentence for it.
json done_json(const std::string& action, int port, const Request& request, const Result& result, std::string& message) {
    if (action == "check") {
        message = reader_answers_text(port);
    } else if (action == "power") {
        message = power_text(request.on);
    } else if (action == "read_card") {
        const CardType& type = *request.type;
        message = "read the whole " + type.name + " card (" + byte_count(type.size) + ")";
        json found = {{"card", type.name}, {"hex", to_hex(result.bytes)}, {"protect", nullptr}};
        if (request.with_protection) {
            const std::string ranges = protected_ranges(result.protection);
            found["protect"] = result.protection;
            message += "; " + (ranges.empty() ? std::string("no byte is protected") : "protected bytes: " + ranges);
        }
        return found;
    } else if (action == "write") {
        json written = json::array();
        for (const Span& span : result.spans) {
            message += (message.empty() ? "" : "; ") + wrote_text(span, request.verify);
            written.push_back({{"address", span.address}, {"hex", to_hex(span.data)}});
        }
        return {{"spans", written}};
    } else if (action == "security" || action == "present") {
        message = (action == "present" ? "the card accepted the code; " : "") + counter_text(result);
        return security_json(request, result);
    } else if (action == "change") {
        message = CODE_CHANGED_TEXT;
    } else if (action == "guest_read" || action == "guest_write") {
        message = action == "guest_read" ? "read the guest card: block 0, block 1 and the record" : GUEST_WRITTEN_TEXT;
        return guest_fields(result.text);
    } else if (action == "cipher") {
        message = request.encrypt ? "enciphered" : "deciphered";
        return {{"text", result.text}};
    }
    return json::object();
}

json failure_json(const Result& result) {
    const StageFailure& failure = *result.failure;
    return {{"stage", stage_name(failure.stage)},
            {"code", failure.code},
            {"cause", failure.cause},
            {"next_step", next_step(failure)},
            {"attempts_left", result.attempts_left >= 0 ? json(result.attempts_left) : json(nullptr)},
            {"code_presented", result.code_presented},
            {"done", result.moved},
            {"total", result.total}};
}

}  // namespace

Fields fields_of(const json& params) {
    Fields fields;
    for (const auto& [name, value] : params.items())
        if (!value.is_null()) fields.named[name] = field_of(value);
    return fields;
}

// A null check means that none has finished yet; power starts as unknown because no job has
// switched it.
CardJobs::CardJobs(const GlobalOptions& options, std::string device)
    : options_(options),
      tracer_(options.trace, options.show_secrets),
      seen_({{"check", nullptr}, {"check_ok", nullptr}, {"power", "unknown"}}),
      device_(std::move(device)) {}

json CardJobs::power() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_["power"];
}

void CardJobs::set(const char* key, json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_[key] = std::move(value);
}

json CardJobs::state() const {
    json types = card_types_json();
    std::lock_guard<std::mutex> lock(mutex_);
    json state = seen_;
    state["port"] = options_.port;
    state["port_label"] = port_label(options_.port);
    state["device"] = device_;
    state["card"] = options_.card;
    state["card_types"] = types;
    return state;
}

JobWork CardJobs::job(const std::string& name, const json& params) {
    const Action& action = action_named(name);
    const Operation& entry = operation(action.operation);
    Fields input = fields_of(params);
    action.adds(input, params);
    const Request request = entry.parse(input);  // bad input: refused here, on the HTTP thread

    const std::string action_name = action.name;
    return [this, &entry, request, action_name](JobContext& context, std::string& message) {
        Observer observer;
        observer.progress = [&context](Stage, uint32_t done, uint32_t total) { context.progress(done, total); };
        observer.cancelled = [&context] { return context.cancel_asked(); };
        Session session{options_.port, TracedCalls(tracer_, library_calls()), observer};
        const json power_before = power();
        if (entry.powers_card) set("power", "on");
        const Result result = entry.run(request, session);
        const bool opened = !result.failure || result.failure->stage != Stage::open;
        if (entry.powers_card) set("power", opened ? json("off") : power_before);
        if (action_name == "power" && opened) set("power", result.failure ? "unknown" : (request.on ? "on" : "off"));
        if (result.cancelled) throw Cancelled{};
        if (result.failure) {
            const std::string hint =
                request.type != nullptr ? " (" + code_first_text(*request.type) + ": give the code)" : std::string();
            const std::string said = failure_message(request, result, hint, " (confirm to present it)");
            if (action_name == "check") {
                set("check", said);
                set("check_ok", false);
            }
            throw JobFailed(said, failure_json(result));
        }
        json found = done_json(action_name, options_.port, request, result, message);
        // The page reads the security memory again after a code went to the card.
        if (found.is_object()) found["code_presented"] = result.code_presented;
        if (action_name == "check") {
            set("check", message);
            set("check_ok", true);
        }
        return found;
    };
}

}  // namespace tavrix::console
