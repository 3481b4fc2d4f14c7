// The simulator's line on TCP: one host at a time. A host that connects
// while another is served is accepted and closed at once, so that it fails
// straight away rather than waiting unseen; after a host leaves, the next
// may connect. The reader behind the line keeps its state throughout.
#include "served_line.h"

namespace tavrix::sim {

namespace {

class TcpLine : public ServedLine {
public:
    explicit TcpLine(Handle listener) : listener_(listener), name_(net_local_name(listener)) {}
    ~TcpLine() override {
        net_close(connection_);
        net_close(listener_);
    }

    void watch(std::vector<Watch>& watches, bool output_waiting) const override {
        watches.push_back({listener_});
        watches.push_back({connection_, output_waiting && connection_ != NO_HANDLE});
    }

    LineNews serve(const Watch* mine, std::string& input) override {
        LineNews news;
        if (mine[1].readable) receive(input, news);
        if (mine[0].readable) {
            std::string peer;
            for (Handle h; (h = net_accept(listener_, peer)) != NO_HANDLE;) {
                if (connection_ != NO_HANDLE) {
                    net_close(h);
                    news.notes.push_back("refused " + peer + ": " + peer_ + " is connected");
                    continue;
                }
                connection_ = h;
                peer_ = peer;
                news.notes.push_back("host " + peer_ + " connected to " + name_);
            }
        }
        return news;
    }

    void flush(std::string& output) override {
        while (!output.empty() && connection_ != NO_HANDLE) {
            const long n = net_send(connection_, output.data(), output.size());
            if (n == NET_NOTHING_YET) return;
            // A failed send is seen as the host's end on the next read.
            if (n <= 0) break;
            output.erase(0, static_cast<size_t>(n));
        }
        if (connection_ == NO_HANDLE) output.clear();
    }

    std::string name() const override { return name_; }
    std::string description() const override { return "TCP " + name_ + ", one host at a time"; }

private:
    void receive(std::string& input, LineNews& news) {
        char buffer[4096];
        long n;
        while ((n = net_receive(connection_, buffer, sizeof buffer)) > 0) input.append(buffer, static_cast<size_t>(n));
        if (n == NET_NOTHING_YET) return;
        news.notes.push_back("host " + peer_ + " disconnected");
        news.host_gone = true;
        net_close(connection_);
        connection_ = NO_HANDLE;
    }

    Handle listener_;
    Handle connection_ = NO_HANDLE;
    std::string name_, peer_;
};

}  // namespace

std::unique_ptr<ServedLine> open_tcp_line(const Endpoint& where, std::string& error) {
    const Handle listener = net_listen(where, error);
    if (listener == NO_HANDLE) return nullptr;
    return std::make_unique<TcpLine>(listener);
}

}  // namespace tavrix::sim
