#include "cli/console.h"
#include "wire/connection.h"

#include <CLI/CLI.hpp>

#include <future>
#include <iostream>

namespace {

using namespace devlink;

void watch()
{
    const auto print = [](const Json& frame) {
        const Json& event = at(frame, "event");
        if (const Json& change = at(event, "value"); change.is_object()) {
            std::cout << textAt(change, "id") << ' ' << textAt(change, "new") << std::endl;
            return;
        }
        std::cout << textAt(event, "type");
        for (const auto& detail : {textAt(event, "configuration", "what"), textAt(event, "configuration", "id"),
                                   textAt(event, "stateChanged", "eventType")})
            std::cout << (detail.empty() ? "" : " ") << detail;
        std::cout << std::endl;
    };

    std::promise<void> lost;
    const Connection connection(print, [&lost] { lost.set_value(); });
    std::cerr << "watching " + serviceUrl() + '\n';
    lost.get_future().wait();
    throw std::runtime_error("the service has closed the connection");
}

void request(std::string text)
{
    if (text == "-")
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    const Json document = parseLeniently(text);
    const Json& body = document.contains("request") ? document["request"] : document;
    if (!body.is_object())
        throw std::runtime_error(R"(the request must be a JSON object, such as {"command":"GetDeviceConfig"})");

    const Json answer = Connection().exchange(body);
    std::cout << kelo::json::write(answer) << std::endl;
    successOf(answer);
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app("Talks to the device-stack service at " + serviceUrl(), "devlink");
    app.require_subcommand(1);

    ObjectId id = 0;
    std::string text;
    const auto command = [&app](const char* name, const char* help, std::function<void()> run) {
        return app.add_subcommand(name, help)->callback(std::move(run));
    };

    auto* get = command("get", "ID: print a data point's value", [&] { std::cout << Connection().get(id) << '\n'; });
    get->add_option("ID", id, "the data point, such as 500003")->required();

    auto* set = command("set", "ID VALUE: write a data point", [&] { Connection().set(id, text); });
    set->add_option("ID", id, "the data point, such as 500002")->required();
    set->add_option("VALUE", text, "any text")->required();

    auto* tap = command("tap", "CHANNEL: press and release a button", [&] { Connection().tap(id); });
    tap->add_option("CHANNEL", id, "the button's channel, such as 500200")->required();

    command("watch", "print every write as \"ID VALUE\", and the other events, as they happen", watch);

    command("console", "show the display and the buttons in words, and take short commands", runConsole);

    auto* send = command("request", "JSON: send a request and print the answer", [&] { request(text); });
    send->add_option("JSON", text, "the request, or - to read it from standard input")->required();

    try {
        app.parse(argc, argv);
        return EXIT_SUCCESS;
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const std::exception& failure) {
        std::cerr << "devlink: " << failure.what() << '\n';
        return EXIT_FAILURE;
    }
}
