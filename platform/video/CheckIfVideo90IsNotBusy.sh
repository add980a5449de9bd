#!/bin/sh
# Status 0 when /dev/video90 may be opened again. The stand-in sink holds this lock while it has the device open.
exec flock --nonblock "$PANEL_ROOT/video90.lock" true
