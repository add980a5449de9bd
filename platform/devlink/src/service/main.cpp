#include "panelpath.h"
#include "service/service.h"

#include <iostream>

namespace {

constexpr const char* kStoreFile = "/opt/userdata/devicestack/store.json";

} // namespace

int main(int argc, char** argv)
{
    using namespace devlink;

    if (argc > 1) {
        const bool asked = argv[1] == std::string_view("--help") || argv[1] == std::string_view("-h");
        (asked ? std::cout : std::cerr) << "Usage: devlinkd\n\nA stand-in for the panel's device-stack service, at "
                                        << serviceUrl() << ".\nIt keeps its data in $PANEL_ROOT" << kStoreFile << ".\n";
        return asked ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    try {
        WebsocketServer server;
        Store store(kelo::panelPath(kStoreFile));
        Service service(server, store);
        std::cout << "devlinkd: listening on " << serviceUrl() << std::endl;
        server.run(service);
        return EXIT_SUCCESS;
    } catch (const std::exception& failure) {
        std::cerr << "devlinkd: " << failure.what() << '\n';
        return EXIT_FAILURE;
    }
}
