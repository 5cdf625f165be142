#pragma once
// The presence server's registry: who announced itself, from which address and since when.
// Pure logic with an injected clock; the daemon feeds it and prints what changed. Every
// announcement costs time logarithmic in the size of the list, and the list is bounded, so
// that a flood of made-up announcements cannot make it grow without end or slow it down.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <set>

struct Participant {
    QString computer;   // as announced (up to the stored length); may hold blanks or be empty
    QString address;    // dotted IPv4 address, the registry's key
    QDateTime since;    // first announcement of this run of the client
    QDateTime lastSeen; // last announcement or query from this address
    QString source;     // the address the announcement's connection came from

    friend bool operator==(const Participant &, const Participant &) = default;
};

struct ParticipantLimits {
    int maxParticipants = 20000;
    int maxPerSource = 64; // entries one machine's announcements may hold
    int maxNameChars = 255;
};

class Participants {
public:
    using Clock = std::function<QDateTime()>;

    using Limits = ParticipantLimits;

    // expireAfter: a participant silent for longer is dropped by expire(); zero keeps
    // participants until they announce their close.
    Participants(Clock clock, std::chrono::seconds expireAfter, Limits limits = {});

    enum class Change { Added, Renewed, Removed, Unknown, Full };

    struct Connected {
        Change change;
        // The entry of the same source that gave way to this one when that source was at
        // its limit.
        std::optional<Participant> madeRoom;
    };

    // One participant per address: a second start announcement for the same address (the
    // client restarted, perhaps under another name) replaces the entry and starts its time
    // anew. A new address while the list is full is refused (Full); a source at its limit
    // gives up the entry of its own that was silent longest.
    Connected connect(const QString &computer, const QString &address, const QString &source);
    // Removes the entry of that address and name if the same source announced it; anything
    // else is Unknown and changes nothing.
    Change disconnect(const QString &computer, const QString &address, const QString &source);
    // A query from the address shows the participant is still there.
    void seen(const QString &address);
    // Drops and returns every participant silent for longer than the expiry time.
    QList<Participant> expire();

    // Sorted by computer name (ignoring case), then address.
    QList<Participant> list() const;
    const Participant *find(const QString &address) const;
    int size() const { return int(m_byAddress.size()); }
    // Changes whenever list() would return something else.
    quint64 generation() const { return m_generation; }
    const Limits &limits() const { return m_limits; }

private:
    // Where an entry stands in the list.
    struct ListKey {
        QString computer;
        QString address;
        bool operator<(const ListKey &other) const;
    };

    struct Entry {
        Participant participant;
        qint64 lastSeenMs; // lastSeen as a count, cheap to compare
    };

    void insert(const Participant &p);
    void remove(const QString &address);
    qint64 expiryOf(const Entry &entry) const;

    Clock m_clock;
    std::chrono::seconds m_expireAfter;
    Limits m_limits;
    QHash<QString, Entry> m_byAddress;
    std::set<ListKey> m_sorted;
    QHash<QString, QList<QString>> m_bySource; // addresses each source's announcements hold
    quint64 m_generation = 0;
    // No entry expires before this, so that asking more often costs nothing: a query
    // only makes entries expire later.
    qint64 m_nextExpiryMs = 0;
};
