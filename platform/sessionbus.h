#pragma once

// Whether the D-Bus session bus can be reached the way libdbus looks for it: an address in
// DBUS_SESSION_BUS_ADDRESS, or the user's own socket $XDG_RUNTIME_DIR/bus.
bool sessionBusExists();

// Without a session bus, the first D-Bus call of the process (the tray, the accessibility
// bridge, the menu bar, desktop notifications) would make libdbus start dbus-launch and a
// dbus-daemon, which stay behind for the rest of the X session and cost the start-up tens
// of milliseconds. A bus started that way offers nothing the program uses, so when there is
// no bus the session bus address is set to one that fails at once. Call before QApplication.
void neverStartSessionBus();
