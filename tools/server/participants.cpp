/*
 * Keeps the registry in three structures that insert() and remove() change together. These are the
 * entries keyed by listed address, a set ordered for list(), and the addresses held by each source
 * for the per-source limit. connect(), disconnect() and expire() change the registry only through
 * those two helpers, and each call of either one bumps the generation. The earliest time any entry
 * can expire is tracked, so expire() scans the entries only once something may be due.
 */
#include "participants.h"
#include "net/presencemessage.h"

#include <algorithm>
#include <limits>

Participants::Participants(Clock clock, std::chrono::seconds expireAfter, Limits limits)
    : m_clock(std::move(clock)), m_expireAfter(expireAfter), m_limits(limits) {}

bool Participants::ListKey::operator<(const ListKey &other) const {
    if (const int byName = QString::compare(computer, other.computer, Qt::CaseInsensitive))
        return byName < 0;
    const quint32 mine = parseDottedIPv4(address).value_or(0);
    const quint32 theirs = parseDottedIPv4(other.address).value_or(0);
    if (mine != theirs)
        return mine < theirs;
    // Names that differ only in case, and addresses that are not dotted, still differ.
    if (const int exact = QString::compare(computer, other.computer))
        return exact < 0;
    return address < other.address;
}

Participants::Connected Participants::connect(const QString &computer, const QString &address,
                                              const QString &source) {
    const QDateTime now = m_clock();
    // Both since and lastSeen are set to now, so an entry that is renewed starts its time anew.
    const Participant entry{computer.left(m_limits.maxNameChars), address, now, now, source};
    const bool known = m_byAddress.contains(address);
    // Only a new address can be refused as Full; a known address replaces its own entry.
    if (!known && size() >= m_limits.maxParticipants)
        return {Change::Full, std::nullopt};
    // The old entry is removed before the per-source count, so its slot is free and the entry
    // cannot be chosen to make room for itself.
    if (known)
        remove(address);
    std::optional<Participant> madeRoom;
    if (const QList<QString> own = m_bySource.value(source); own.size() >= m_limits.maxPerSource) {
        // The entry with the smallest lastSeenMs gives way. On a tie, the one earliest in the
        // source's list goes, which is the one inserted first.
        const auto longestSilent =
            std::min_element(own.begin(), own.end(), [&](const QString &a, const QString &b) {
                return m_byAddress.value(a).lastSeenMs < m_byAddress.value(b).lastSeenMs;
            });
        madeRoom = m_byAddress.value(*longestSilent).participant;
        remove(madeRoom->address);
    }
    insert(entry);
    return {known ? Change::Renewed : Change::Added, madeRoom};
}

Participants::Change Participants::disconnect(const QString &computer, const QString &address,
                                              const QString &source) {
    const auto found = m_byAddress.constFind(address);
    // The source and the shortened name must both match, so one machine cannot remove an entry
    // that another machine announced.
    if (found == m_byAddress.constEnd() || found->participant.source != source ||
        found->participant.computer != computer.left(m_limits.maxNameChars))
        return Change::Unknown;
    remove(address);
    return Change::Removed;
}

void Participants::seen(const QString &address) {
    if (const auto found = m_byAddress.find(address); found != m_byAddress.end()) {
        found->participant.lastSeen = m_clock();
        found->lastSeenMs = found->participant.lastSeen.toMSecsSinceEpoch();
    }
}

QList<Participant> Participants::expire() {
    QList<Participant> expired;
    const qint64 now = m_clock().toMSecsSinceEpoch();
    // An expiry of zero or less turns expiry off. Before the earliest due time nothing can expire,
    // so the scan is skipped.
    if (m_expireAfter.count() <= 0 || now < m_nextExpiryMs)
        return expired;
    // The earliest due time is worked out again from the entries that survive. An empty registry
    // leaves it at the maximum until insert() lowers it.
    m_nextExpiryMs = std::numeric_limits<qint64>::max();
    for (const Entry &e : std::as_const(m_byAddress)) {
        if (now >= expiryOf(e))
            expired.append(e.participant);
        else
            m_nextExpiryMs = std::min(m_nextExpiryMs, expiryOf(e));
    }
    // Entries are removed after the loop, because remove() changes m_byAddress while the loop is
    // still walking it.
    for (const Participant &p : std::as_const(expired))
        remove(p.address);
    return expired;
}

// Silent for longer than the expiry time, counted in whole seconds.
qint64 Participants::expiryOf(const Entry &entry) const {
    // The extra second means that with 24h (86400 s), an entry last seen at t ms expires at t +
    // 86,401,000 ms.
    return entry.lastSeenMs + (m_expireAfter.count() + 1) * 1000;
}

QList<Participant> Participants::list() const {
    QList<Participant> sorted;
    sorted.reserve(size());
    for (const ListKey &key : m_sorted)
        sorted.append(m_byAddress.value(key.address).participant);
    return sorted;
}

const Participant *Participants::find(const QString &address) const {
    const auto found = m_byAddress.constFind(address);
    return found == m_byAddress.constEnd() ? nullptr : &found->participant;
}

void Participants::insert(const Participant &p) {
    // Each new entry can only bring the earliest due time forward, never push it back.
    const Entry &entry = *m_byAddress.insert(p.address, {p, p.lastSeen.toMSecsSinceEpoch()});
    m_nextExpiryMs = std::min(m_nextExpiryMs, expiryOf(entry));
    m_sorted.insert({p.computer, p.address});
    m_bySource[p.source].append(p.address);
    ++m_generation;
}

void Participants::remove(const QString &address) {
    // The address must be listed; each caller passes only an address it has just found in the
    // registry.
    const Participant p = m_byAddress.take(address).participant;
    m_sorted.erase({p.computer, p.address});
    if (const auto own = m_bySource.find(p.source); own != m_bySource.end()) {
        own->removeOne(address);
        // A source with no entries left is dropped, so m_bySource only holds sources that still
        // hold entries.
        if (own->isEmpty())
            m_bySource.erase(own);
    }
    ++m_generation;
}
