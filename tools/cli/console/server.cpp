#include "server.h"

#include <httplib.h>

#include <cstdio>

#include "limited_server.h"
#include "page_files.h"
#include "results.h"

namespace tavrix::console {

using nlohmann::json;

namespace {

constexpr const char* TOKEN_HEADER = "X-Console-Token";
constexpr size_t FRAME_LINES_PER_ANSWER = 500;
// 64 KiB; httplib itself refuses a larger body before a route sees it.
constexpr size_t LARGEST_BODY = 64 * 1024;

// The page's own files only, from this server only; no other site may
// frame it, and it sends no referrer (its address holds the token).
const httplib::Headers SAFETY_HEADERS = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:; "
     "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
};

void send_json(httplib::Response& response, const json& value, int status = 200) {
    response.status = status;
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8, where the
    // default one would throw and lose the answer.
    response.set_content(value.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// A refused request ends its connection: its body is left unread, and a
// client without the token holds no thread while it thinks of the next.
void refuse(httplib::Response& response, int status, const std::string& why) {
    LimitedServer::close_after_this_answer();
    response.set_header("Connection", "close");
    response.status = status;
    response.set_content(why + "\n", "text/plain; charset=utf-8");
}

// The polls the page makes all the time; only their failures are logged.
bool is_poll(const httplib::Request& request) {
    // rfind from position 0 can match only at the start, so this is a prefix test: a GET of
    // /api/jobs/7 is a poll, while the POST that cancels it is logged.
    return request.method == "GET" &&
           (request.path == "/api/state" || request.path == "/api/frames" || request.path.rfind("/api/jobs/", 0) == 0);
}

std::string with_token(const char* text, size_t size, const std::string& token) {
    std::string page(text, size);
    const std::string mark = "{{TOKEN}}";
    // The search goes on behind the inserted token, so the inserted text is not searched again and
    // the loop ends.
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + token.size()))
        page.replace(at, mark.size(), token);
    return page;
}

}  // namespace

ConsoleServer::ConsoleServer(ListenAddress address, std::string token, CardJobs& card_jobs, JobQueue& queue,
                             FrameFeed& feed)
    : address_(std::move(address)),
      token_(std::move(token)),
      card_jobs_(card_jobs),
      queue_(queue),
      feed_(feed),
      server_(std::make_unique<LimitedServer>()) {
    server_->set_default_headers(SAFETY_HEADERS);
    server_->set_payload_max_length(LARGEST_BODY);
    // The path alone: never the query (the token) nor a body (codes); and
    // escaped, since a path may hold bytes that a terminal would obey.
    server_->set_logger([](const httplib::Request& request, const httplib::Response& response) {
        if (is_poll(request) && response.status < 400) return;
        std::fprintf(stderr, "console: %s %s %d\n", log_safe(request.method).c_str(), log_safe(request.path).c_str(),
                     response.status);
        std::fflush(stderr);
    });
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const std::string host = request.get_header_value("Host");
        if (!host_header_fits(host, address_, port_)) {
            refuse(response, 403, "forbidden: this console answers only to its own address");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.has_header("Origin") && !origin_fits(request.get_header_value("Origin"), host)) {
            refuse(response, 403, "forbidden: only the console's own page may use it, not a page from elsewhere");
            return httplib::Server::HandlerResponse::Handled;
        }
        std::string given = request.get_header_value(TOKEN_HEADER);
        if (!request.has_header(TOKEN_HEADER) && takes_token_in_query(request.method, request.path))
            given = request.get_param_value("token");
        if (!same_token(given, token_)) {
            refuse(response, 403, "forbidden: open the address that tavrix console printed, with its token");
            return httplib::Server::HandlerResponse::Handled;
        }
        LimitedServer::admit_this_request();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    add_routes();
}

// Defined here, where httplib::Server is a complete type: the header only declares it, and
// unique_ptr needs the whole type to delete it.
ConsoleServer::~ConsoleServer() = default;

void ConsoleServer::add_routes() {
    LimitedServer& server = *server_;
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(with_token(PAGE_INDEX_HTML, PAGE_INDEX_HTML_SIZE, token_), "text/html; charset=utf-8");
    });
    server.Get("/console.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(PAGE_CONSOLE_JS, PAGE_CONSOLE_JS_SIZE), "text/javascript; charset=utf-8");
    });
    server.Get("/console.css", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(PAGE_CONSOLE_CSS, PAGE_CONSOLE_CSS_SIZE), "text/css; charset=utf-8");
    });
    server.Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
        json state = card_jobs_.state();
        const auto running = queue_.running();
        state["running"] = running ? to_json(*running) : json(nullptr);
        state["waiting"] = queue_.waiting();
        send_json(response, state);
    });
    server.Post("/api/jobs", [this](const httplib::Request& request, httplib::Response& response) {
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("action") || !body["action"].is_string())
            return send_json(response, {{"error", "the request names no action"}}, 400);
        const std::string action = body["action"].get<std::string>();
        const json params = body.contains("params") ? body["params"] : json::object();
        if (!params.is_object()) return send_json(response, {{"error", "the parameters must be a JSON object"}}, 400);
        JobWork work;
        try {
            work = card_jobs_.job(action, params);
        } catch (const std::exception& bad) {
            return send_json(response, {{"error", bad.what()}}, 400);
        }
        const auto id = queue_.submit(action, std::move(work));
        if (!id)
            return send_json(response,
                             {{"error", "the reader is busy: " + std::to_string(JobQueue::MAX_WAITING) +
                                            " operations wait already"}},
                             503);
        send_json(response, {{"id", *id}});
    });
    server.Get(R"(/api/jobs/(\d{1,18}))", [this](const httplib::Request& request, httplib::Response& response) {
        const auto status = queue_.status(std::stoull(request.matches[1].str()));
        if (!status) return send_json(response, {{"error", "no such operation"}}, 404);
        send_json(response, to_json(*status));
    });
    server.Post(R"(/api/jobs/(\d{1,18})/cancel)", [this](const httplib::Request& request, httplib::Response& response) {
        send_json(response, {{"cancelled", queue_.cancel(std::stoull(request.matches[1].str()))}});
    });
    server.Get("/api/frames", [this](const httplib::Request& request, httplib::Response& response) {
        uint64_t after = 0;
        const std::string text = request.get_param_value("after");
        if (!text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos)
            after = std::stoull(text);
        send_json(response, feed_.lines_after(after, FRAME_LINES_PER_ANSWER));
    });
}

int ConsoleServer::bind() {
    const bool bound = address_.port == 0 ? (port_ = server_->bind_to_any_port(address_.host)) > 0
                                          : server_->bind_to_port(address_.host, port_ = address_.port);
    if (!bound)
        throw tavrix::cli::Failure(tavrix::cli::EXIT_LINK,
                                   "cannot listen on " + authority(address_.host, address_.ipv6, address_.port) +
                                       ": the port is in use, or the address is not this machine's");
    server_->lengthen_listen_queue();
    return port_;
}

void ConsoleServer::serve() { server_->listen_after_bind(); }

// Called from another thread, as the one in serve() is busy until the listening ends.
void ConsoleServer::stop() { server_->stop(); }

}  // namespace tavrix::console
