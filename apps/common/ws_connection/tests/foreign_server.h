#pragma once

#include "app_log.h"
#include "support/process.h"

namespace test {

/// Makes a self-signed certificate, and returns the file that holds it and its key.
inline std::string make_certificate(const TempRoot& root, const std::string& name = "localhost", int days = 1)
{
    const std::string stem = root.path("/" + name + std::to_string(days));
    run({"sh", "-ec",
         R"(openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$1" -keyout "$0" -out "$0.csr"
            openssl x509 -req -in "$0.csr" -key "$0" -days "$2" -out "$0.crt"
            cat "$0.crt" >>"$0")",
         stem, name, std::to_string(days)});
    return stem;
}

/// A websocket server that shares no code with ours, at 127.0.0.1:8182. For ISOLATED tests. foreign_server.py has its
/// commands and reports.
class ForeignServer : public Process {
public:
    /// With a certificate it speaks TLS.
    explicit ForeignServer(const std::string& certificate = {}) : Process(command(certificate))
    {
        if (!awaitOutput("listening"))
            throw std::runtime_error("the websocket server did not start: " + output());
    }

    /// For the newest client. Wait for its "open" first.
    void tell(const std::string& line) { writeInput(line + "\n"); }

    [[nodiscard]] bool await_sessions(std::size_t count) const
    {
        return eventually([&] { return occurrences("\nopen ", output()) >= count; });
    }

private:
    static std::vector<std::string> command(const std::string& certificate)
    {
        // Debian's own interpreter is the one that sees its python3-websockets.
        std::vector<std::string> words = {"/usr/bin/python3",
                                          sourcePath("apps/common/ws_connection/tests/foreign_server.py")};
        if (!certificate.empty())
            words.push_back(certificate);
        return words;
    }
};

} // namespace test
