#pragma once

#include "tracing.h"

#include <list>

/// The trace settings of a running program, taken from "/opt/userdata/trace_config". One line an application:
///
///     doorbridge   5   80001,80002   0        (name, level, category masks, to syslog)
namespace Trace {

struct Config {
    std::string appName; ///< lower case; empty in a record that no line filled
    int level = Info;
    std::vector<CategoryMask> masks;
    bool toSyslog = false;
};

/// Opens syslog under `appName`. The first call with a name also reads the file and starts the thread "trace_config",
/// which reads it again whenever it is modified. A forked child keeps the settings it had at the fork.
void init(const std::string& appName);

/// Stops the watcher thread. Runs by itself at exit.
void shutdown();

/// Applies the file's first entry for this application; false, and no change, if there is none.
bool readConfig();

/// The entry on `line`; an empty record if it is malformed or, with `matchName`, another application's.
Config parseConfigLine(std::string line, bool matchName);
std::string formatConfigLine(const Config& entry);

std::list<Config> readAllConfigs();

/// Replaces or appends that application's entry. Does nothing if the file does not exist.
void writeConfig(const Config& entry);

/// The watcher's run flag: set from the start, cleared by `shutdown`.
void setRunning();
bool isRunning();

} // namespace Trace
