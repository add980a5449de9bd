#pragma once

namespace ruv {

// Set from application values before the connection machine starts, and never cleared. Dispatcher thread only.

/// Every incoming call is answered as if the call button had been pressed.
inline bool testModeAutoAnswer = false;

/// The panel takes calls without registering with a gateway.
inline bool directIpCall = false;

} // namespace ruv
