#include "card_jobs.h"

#include <cstdio>

#include "card_calls.h"
#include "card_catalogue_json.h"
#include "card_types.h"
#include "guest_fields.h"
#include "hex.h"
#include "results.h"
#include "transfer.h"

namespace tavrix::console {

using namespace tavrix::cli;
using nlohmann::json;

namespace {

std::string text_param(const json& params, const char* name) {
    const auto found = params.find(name);
    if (found == params.end() || found->is_null()) return "";
    if (!found->is_string()) bad_input(std::string(name) + " must be text");
    return found->get<std::string>();
}

const CardType& type_param(const json& params) {
    const std::string name = text_param(params, "card");
    return card_type(name.empty() ? "4442" : name);
}

std::string address_text(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

json security_json(const CardType& type, const Bytes& memory) {
    const int attempts = attempts_left(type, memory[0]);
    return {{"counter", to_hex(Bytes{memory[0]})},
            {"attempts", attempts},
            {"attempts_text", attempts_text(attempts)},
            {"code", to_hex(Bytes(memory.begin() + 1, memory.begin() + 1 + type.code_length))}};
}

std::string security_sentence(const json& security) {
    return "error counter: 0x" + security["counter"].get<std::string>() + ", " +
           security["attempts_text"].get<std::string>();
}

const CardType& coded_type(const json& params) {
    const CardType& type = type_param(params);
    if (type.code_length == 0) bad_input("a " + type.name + " card has no security code");
    return type;
}

struct Span {
    uint32_t address;
    Bytes data;
};

// Each address is checked against the card as the JSON number it is, before
// it becomes a uint32_t: 4294967312 must not become 0x10.
std::vector<Span> spans_param(const CardType& type, const json& params) {
    const auto found = params.find("spans");
    if (found == params.end() || !found->is_array() || found->empty()) bad_input("no bytes to write");
    std::vector<Span> spans;
    for (const json& item : *found) {
        if (!item.is_object() || !item.contains("address") || !item["address"].is_number_integer())
            bad_input("each span needs an address, a whole number from 0");
        const json& number = item["address"];
        if (number.is_number_integer() && !number.is_number_unsigned())
            bad_input("the address " + number.dump() + " is below 0");
        if (number.get<uint64_t>() >= type.size)
            bad_input("the address " + number.dump() + " lies outside the " + std::to_string(type.size) + "-byte " +
                      type.name + " card");
        const uint32_t address = number.get<uint32_t>();
        Bytes data = parse_hex(text_param(item, "hex"), "the data");
        if (data.empty()) bad_input("no data to write at " + address_text(address));
        if (data.size() > type.size - address)
            bad_input(byte_count(data.size()) + " at " + address_text(address) + " lie outside the " +
                      std::to_string(type.size) + "-byte " + type.name + " card");
        spans.push_back({address, std::move(data)});
    }
    return spans;
}

bool flag_param(const json& params, const char* name, bool otherwise) {
    const auto found = params.find(name);
    if (found == params.end() || found->is_null()) return otherwise;
    if (!found->is_boolean()) bad_input(std::string(name) + " must be true or false");
    return found->get<bool>();
}

}  // namespace

CardJobs::CardJobs(const GlobalOptions& options, std::string device)
    : options_(options),
      tracer_(options.trace, options.show_secrets),
      seen_({{"check", nullptr}, {"check_ok", nullptr}, {"power", "unknown"}}),
      device_(std::move(device)) {}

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

JobWork CardJobs::job(const std::string& action, const json& params) {
    const Tracer& tracer = tracer_;
    const int port_number = options_.port;

    if (action == "check") {
        return [this, &tracer, port_number](JobContext&, std::string& message) {
            try {
                PortSession port(port_number, tracer);
                message = check_reader(tracer, port_number);
            } catch (const Failure& failure) {
                set("check", failure.what());
                set("check_ok", false);
                throw;
            }
            set("check", message);
            set("check_ok", true);
            return json::object();
        };
    }
    if (action == "power") {
        const bool on = flag_param(params, "on", false);
        return [this, &tracer, port_number, on](JobContext&, std::string& message) {
            PortSession port(port_number, tracer);
            set("power", "unknown");
            message = switch_card_power(tracer, on);
            set("power", on ? "on" : "off");
            return json::object();
        };
    }

    // The card jobs: the card is powered and its type selected for the job,
    // and powered off again at its end, as every command of the tool does.
    // Their parameters are checked here, so that bad ones are refused at once.
    auto card_job = [this, &tracer, port_number](
                        const CardType& type,
                        std::function<json(CardSession&, JobContext&, std::string&)> work) -> JobWork {
        return [this, &tracer, port_number, &type, work](JobContext& context, std::string& message) {
            PortSession port(port_number, tracer);
            json result;
            {
                set("power", "on");
                struct PowerNote {
                    CardJobs* jobs;
                    ~PowerNote() { jobs->set("power", "off"); }
                } note{this};
                CardSession card(port, type);
                result = work(card, context, message);
            }
            return result;
        };
    };
    // The code as the card takes it; empty stays empty when it may be left out.
    auto code_param = [&params](const CardType& type, const char* name, const char* what, bool needed) {
        const std::string code = text_param(params, name);
        if (code.empty() && !needed) return code;
        card_code_text(type, code, what);
        return code;
    };

    if (action == "read_card") {
        return card_job(type_param(params), [](CardSession& card, JobContext& context, std::string& message) {
            const CardType& type = card.type();
            const Bytes data = read_memory(card, 0, type.size, [&context](uint32_t done, uint32_t total) {
                context.progress(done, total);
                context.check_cancel();
            });
            json result = {{"card", type.name}, {"hex", to_hex(data)}, {"protect", nullptr}};
            message = "read the whole " + type.name + " card (" + byte_count(type.size) + ")";
            if (type.protect_bits != 0) {
                const std::string bits = read_protection_bits(card);
                const std::string ranges = protected_ranges(bits);
                result["protect"] = bits;
                message += "; " + (ranges.empty() ? std::string("no byte is protected") : "protected bytes: " + ranges);
            }
            return result;
        });
    }
    if (action == "write") {
        const CardType& type = type_param(params);
        const std::vector<Span> spans = spans_param(type, params);
        if (type.code_length != 0 && text_param(params, "code").empty())
            bad_input("a " + type.name + " card takes writes only after its code: give the code");
        const std::string code = type.code_length != 0 ? code_param(type, "code", "the code", true) : "";
        return card_job(type, [spans, code](CardSession& card, JobContext& context, std::string& message) {
            uint32_t total = 0, done = 0;
            for (const Span& span : spans) total += static_cast<uint32_t>(span.data.size());
            if (!code.empty()) present_or_explain(card, code);
            json written = json::array();
            for (const Span& span : spans) {
                context.check_cancel();
                write_memory(card, span.address, span.data);
                const Bytes back = read_memory(card, span.address, static_cast<uint32_t>(span.data.size()));
                const std::string done_text = "wrote " + byte_count(span.data.size()) + " at " + address_text(span.address);
                for (size_t i = 0; i < back.size(); ++i) {
                    if (back[i] != span.data[i])
                        throw Failure(EXIT_REFUSED, done_text + ", but the card holds other data at " +
                                                        address_text(span.address + static_cast<uint32_t>(i)));
                }
                message += (message.empty() ? "" : "; ") + done_text + ", read back and verified";
                written.push_back({{"address", span.address}, {"hex", to_hex(back)}});
                done += static_cast<uint32_t>(span.data.size());
                context.progress(done, total);
            }
            return json{{"spans", written}};
        });
    }
    if (action == "security") {
        const CardType& type = coded_type(params);
        const std::string code = code_param(type, "code", "the code", false);
        return card_job(type, [code](CardSession& card, JobContext&, std::string& message) {
            if (!code.empty()) present_or_explain(card, code);
            json security = security_json(card.type(), read_security_memory(card));
            message = security_sentence(security);
            return security;
        });
    }
    if (action == "present") {
        const CardType& type = coded_type(params);
        const std::string code = code_param(type, "code", "the code", true);
        return card_job(type, [code](CardSession& card, JobContext&, std::string& message) {
            present_or_explain(card, code);
            json security = security_json(card.type(), read_security_memory(card));
            message = "the card accepted the code; " + security_sentence(security);
            return security;
        });
    }
    if (action == "change") {
        const CardType& type = coded_type(params);
        const std::string new_code = code_param(type, "new_code", "the new code", true);
        const std::string code = code_param(type, "code", "the code", true);
        return card_job(type, [code, new_code](CardSession& card, JobContext&, std::string& message) {
            present_or_explain(card, code);
            message = change_code(card, new_code);
            return json::object();
        });
    }
    if (action == "guest_read") {
        return [&tracer, port_number](JobContext&, std::string& message) {
            PortSession port(port_number, tracer);
            json fields = guest_fields(read_guest_text(tracer));
            message = "read the guest card: block 0, block 1 and the record";
            return fields;
        };
    }
    if (action == "guest_write") {
        const std::string text = guest_text_from_fields(text_param(params, "block0"), text_param(params, "block1_data"),
                                                        text_param(params, "record_data"), text_param(params, "sequence"));
        const std::string code = text_param(params, "code");
        guest_code_text(code);
        return [&tracer, port_number, text, code](JobContext&, std::string& message) {
            PortSession port(port_number, tracer);
            message = write_guest_text(port, text, code);
            return guest_fields(read_guest_text(tracer));
        };
    }
    if (action == "cipher") {
        const bool encrypt = flag_param(params, "encrypt", true);
        const std::string key = text_param(params, "key"), text = text_param(params, "text");
        return [&tracer, encrypt, key, text](JobContext&, std::string& message) {
            const std::string result = cipher_text(tracer, encrypt, key, text);
            message = encrypt ? "enciphered" : "deciphered";
            return json{{"text", result}};
        };
    }
    bad_input("no such action: " + action);
}

}  // namespace tavrix::console
