/*
 * Opens a TCP connection for a "host:port" address, using the platform layer for lookup and
 * connecting. safeDial validates its input, gets addresses from a literal or a resolver, and tries
 * those the policy accepts, one after another. The policy sees the very bytes that are then
 * connected to, so a name cannot resolve differently between check and connection.
 */
#include "net/safe_dial.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tw::net {

namespace {

// Shared by the waiting caller and the lookup thread; whichever finishes last frees it. mu guards
// done and result, and result means nothing until done is true.
struct ResolveState {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Result<std::vector<IpBytes>> result{Error{""}};
};

Result<std::vector<IpBytes>> lookup(const std::string& host) {
    auto r = platform::lookupHost(host);
    if (!r) return wrapError("lookup " + host + ": ", r.error());
    // An empty answer becomes an error here, so a successful lookup has at least one address.
    if (r->empty()) return Error{ErrorKind::io, "lookup " + host + ": no such host"};
    return r;
}

}  // namespace

Result<std::vector<IpBytes>> systemResolve(const Context& ctx, const std::string& host) {
    // The system lookup cannot be interrupted, so it runs on a thread of its
    // own and a cancelled caller stops waiting for it.
    auto st = std::make_shared<ResolveState>();
    std::thread([st, host] {
        auto r = lookup(host);
        std::lock_guard lock(st->mu);
        st->result = std::move(r);
        st->done = true;
        st->cv.notify_all();
    }).detach();
    auto sub = ctx.onCancel([st] {
        std::lock_guard lock(st->mu);
        st->cv.notify_all();
    });
    std::unique_lock lock(st->mu);
    // The predicate covers both wake-ups and spurious ones. If the lookup has finished by then,
    // its result is returned even when ctx is cancelled too.
    st->cv.wait(lock, [&] { return st->done || ctx.cancelled(); });
    if (!st->done) return cancelledError();
    return st->result;
}

Result<Socket> safeDial(const Context& ctx, std::string_view network, std::string_view address,
                        const Dialer& dialer) {
    if (network != "tcp") return Error{"dial " + std::string(network) + ": unknown network"};
    auto hp = splitHostPort(address);
    if (!hp) return hp.error();
    int port = -1;
    // Five digits at most keep stoi from overflowing: "99999" converts and then fails the range
    // check, while "+80" or an empty port leaves -1.
    if (!hp->port.empty() && hp->port.size() <= 5 &&
        hp->port.find_first_not_of("0123456789") == std::string::npos)
        port = std::stoi(hp->port);
    if (port < 0 || port > 65535)
        return Error{"dial tcp " + std::string(address) + ": invalid port"};
    if (ctx.cancelled()) return cancelledError();

    std::vector<IpBytes> addrs;
    if (auto literal = parseIP(hp->host)) {
        addrs.push_back(std::move(*literal));
    } else {
        auto r = dialer.resolve ? dialer.resolve(ctx, hp->host) : systemResolve(ctx, hp->host);
        // After a cancellation the caller gets the cancelled error, whatever the resolver
        // reported.
        if (!r) return ctx.cancelled() ? cancelledError() : r.error();
        addrs = std::move(*r);
    }

    platform::ConnectOptions connect{dialer.connectTimeout, dialer.keepAlive};
    for (const auto& ip : addrs) {
        bool allowed = dialer.allow ? dialer.allow(ip) : publicIP(ip);
        if (!allowed) continue;
        if (ctx.cancelled()) return cancelledError();
        auto s = platform::connectTcp(ctx, ip, port, connect);
        if (s) return s;
        if (ctx.cancelled() || s.error().is(ErrorKind::cancelled)) return cancelledError();
        // The next accepted address is tried; this failure is not reported.
    }
    return Error{ErrorKind::refused, "No public endpoint available"};
}

}  // namespace tw::net
