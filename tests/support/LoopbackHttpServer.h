// A small HTTP server on 127.0.0.1 for tests: it listens on a free port,
// reads each request whole (head and Content-Length body), keeps it, and
// sends the bytes its handler returns for it, then closes the connection.
// Every connection has its own thread, so a handler may wait (for a gate the
// test opens) without holding up the others. It stops when destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    // Raw request (head and body) -> raw response bytes.
    using Handler = std::function<std::string(const std::string& request)>;

    explicit LoopbackHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, (sockaddr*)&address, sizeof address) != 0 ||
            listen(m_listener, 16) != 0 || getsockname(m_listener, (sockaddr*)&address, &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }

    ~LoopbackHttpServer()
    {
        m_stop = true;
        if (m_acceptor.joinable()) m_acceptor.join();
        for (std::thread& t : m_connections) t.join();
        if (m_listener >= 0) close(m_listener);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The requests received so far, in arrival order.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // A whole response: status line, the given header lines, Content-Length
    // and the body.
    static std::string Response(int status, const std::string& body, const std::string& headers = "")
    {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    // The request line and header of a raw request ("" when missing).
    static std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }
    static std::string Body(const std::string& request)
    {
        size_t end = request.find("\r\n\r\n");
        return end == std::string::npos ? "" : request.substr(end + 4);
    }

    int port = 0;

private:
    void Accept()
    {
        while (!m_stop) {
            pollfd p = {m_listener, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0) continue;
            m_connections.emplace_back([this, connection] { Serve(connection); });
        }
    }

    // Reads until the head and its Content-Length body are in (at most 5 s).
    std::string ReadRequest(int connection)
    {
        timeval timeout = {5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string data;
        char chunk[4096];
        for (;;) {
            size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                size_t at = Lower(data.substr(0, end)).find("\r\ncontent-length:");
                if (at != std::string::npos) length = std::strtoul(data.c_str() + at + 17, nullptr, 10);
                if (data.size() >= end + 4 + length) return data;
            }
            ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0) return data;
            data.append(chunk, (size_t)n);
        }
    }

    void Serve(int connection)
    {
        std::string request = ReadRequest(connection);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
        }
        std::string response = m_handler(request);
        for (size_t at = 0; at < response.size();) {
            ssize_t n = send(connection, response.data() + at, response.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += (size_t)n;
        }
        shutdown(connection, SHUT_WR);
        close(connection);
    }

    static std::string Lower(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        return text;
    }

    Handler m_handler;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;  // acceptor thread only until joined
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};
