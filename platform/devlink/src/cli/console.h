#pragma once

namespace devlink {

/// The panel's user interface as lines of text: prints what the display and the buttons show as it changes, and takes
/// commands from standard input until "quit" or its end. Ends the process if the service goes away.
void runConsole();

} // namespace devlink
