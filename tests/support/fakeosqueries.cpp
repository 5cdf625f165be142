/*
 * Each query appends a text of its call, with any argument, to calls, so a test can check which
 * queries ran and in what order, then returns the canned value set on the fake.
 */
#include "support/fakeosqueries.h"

OsQueries::SocketStart FakeOsQueries::startSockets(quint16 requestedVersion) {
    calls << QStringLiteral("startSockets(%1)").arg(requestedVersion);
    // Only a start that reports success counts up, while each stop counts down, so balanced pairs
    // of successful starts and stops end where they began.
    if (socketStart.started)
        ++socketsRunning;
    return socketStart;
}

void FakeOsQueries::stopSockets() {
    calls << QStringLiteral("stopSockets");
    --socketsRunning;
}

std::optional<QString> FakeOsQueries::hostName() {
    calls << QStringLiteral("hostName");
    return host;
}

std::optional<QString> FakeOsQueries::firstIPv4Address(const QString &name) {
    calls << QStringLiteral("firstIPv4Address(%1)").arg(name);
    return address;
}

std::optional<QString> FakeOsQueries::userName() {
    calls << QStringLiteral("userName");
    return user;
}

bool FakeOsQueries::resetAdapter() {
    calls << QStringLiteral("resetAdapter");
    return resetSucceeds;
}

std::optional<MacAddress> FakeOsQueries::adapterStatus() {
    calls << QStringLiteral("adapterStatus");
    return mac;
}
