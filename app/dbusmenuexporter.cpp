/*
 * Serves the top-level actions of a QMenu over com.canonical.dbusmenu. The root is id 0, and each
 * action gets a lasting id from idOf when a layout first lists it. Calls from the host look ids up
 * through actionOf, which accepts only actions still in the current menu. Changes reach the host
 * as LayoutUpdated with a rising revision, or as ItemsPropertiesUpdated, and only while the object
 * is published.
 */
#include "app/dbusmenuexporter.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // Children travel as variants that each wrap a nested layout item, so the array's element type
    // is QDBusVariant, not the struct.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each child's variant is unpacked through this same operator, so nested children are read
        // recursively.
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &keys) {
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &keys) {
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

QString dbusMenuLabel(const QString &caption) {
    QString label;
    label.reserve(caption.size() + 1);
    // For example, "&File && _x" becomes "_File & __x". A lone '&' at the end of the caption is
    // dropped.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                label += u'&';
                ++i;
            } else if (i + 1 < caption.size()) {
                label += u'_';
            }
        } else if (c == u'_') {
            label += u"__"_s;
        } else {
            label += c;
        }
    }
    return label;
}

namespace {
// The error name sent back for any id that names no current item.
const QString UnknownId = u"com.canonical.dbusmenu.Error.UnknownId"_s;
constexpr int RootId = 0;
} // namespace

const QString DBusMenuExporter::Path = u"/MenuBar"_s;

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)) {
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    // QList<int> carries the id lists of the group calls and the reply of EventGroup.
    qDBusRegisterMetaType<QList<int>>();
    // The signals' and slots' signatures name the lists by these names.
    qRegisterMetaType<DBusMenuItemList>("DBusMenuItemList");
    qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
    qRegisterMetaType<DBusMenuEventList>("DBusMenuEventList");
}

DBusMenuExporter::~DBusMenuExporter() {
    // The object is taken off the bus before it is destroyed.
    withdraw();
}

void DBusMenuExporter::setMenu(QMenu *menu) {
    // The filter moves with the menu, so only action changes in the current menu raise the
    // revision.
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_menu = menu;
    if (m_menu)
        m_menu->installEventFilter(this);
    // A new menu is a new layout; the revision rises even before the menu is published.
    layoutChanged();
}

void DBusMenuExporter::publish() {
    if (m_published || !m_bus.isConnected())
        return;
    // Only the Q_SCRIPTABLE slots, signals and properties are exported. If registration fails,
    // m_published stays false and a later publish tries again.
    m_published = m_bus.registerObject(Path, this, QDBusConnection::ExportScriptableContents);
}

void DBusMenuExporter::withdraw() {
    if (!m_published)
        return;
    m_published = false;
    m_bus.unregisterObject(Path);
}

QString DBusMenuExporter::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? u"rtl"_s : u"ltr"_s;
}

bool DBusMenuExporter::eventFilter(QObject *watched, QEvent *event) {
    // The filter sits on the exported menu only. It is not compared with m_menu: while the
    // menu is being destroyed it sends ActionRemoved events and is no longer a QMenu.
    if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)
        layoutChanged();
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::layoutChanged() {
    // The revision rises even while unpublished; only the signal waits for publication.
    ++m_revision;
    if (m_published)
        Q_EMIT LayoutUpdated(m_revision, RootId);
}

void DBusMenuExporter::watch(QAction *action) {
    // Connected once per action, when it gets its id. An update is sent only while the action has
    // an id and the menu is published.
    connect(action, &QAction::changed, this, [this, action] {
        const int id = m_ids.value(action, -1);
        if (id < 0 || !m_published)
            return;
        Q_EMIT ItemsPropertiesUpdated({{id, propertiesOf(id, {})}}, {});
    });
    // A destroyed action loses its id, so a later action at the same address gets a new one.
    connect(action, &QObject::destroyed, this, [this, action] { m_ids.remove(action); });
}

int DBusMenuExporter::idOf(QAction *action) {
    auto found = m_ids.constFind(action);
    if (found != m_ids.cend())
        return *found;
    // Ids are never reused: m_nextId only grows, and it starts at 1, so no action takes the root's
    // 0.
    const int id = m_nextId++;
    m_ids.insert(action, id);
    watch(action);
    return id;
}

QAction *DBusMenuExporter::actionOf(int id) const {
    if (!m_menu || id == RootId)
        return nullptr;
    // key() searches m_ids linearly. An id whose action has left the menu yields nullptr, and the
    // host then sees it as unknown.
    QAction *action = m_ids.key(id, nullptr);
    return action && m_menu->actions().contains(action) ? action : nullptr;
}

QVariantMap DBusMenuExporter::propertiesOf(int id, const QStringList &names) const {
    QVariantMap properties;
    if (id == RootId) {
        properties.insert(u"children-display"_s, u"submenu"_s);
    } else if (const QAction *action = actionOf(id)) {
        if (action->isSeparator()) {
            properties.insert(u"type"_s, u"separator"_s);
        } else {
            properties.insert(u"label"_s, dbusMenuLabel(action->text()));
            properties.insert(u"enabled"_s, action->isEnabled());
        }
        properties.insert(u"visible"_s, action->isVisible());
        if (action->isCheckable()) {
            // A checkable action in an exclusive group shows as a radio item, any other checkable
            // action as a check mark; toggle-state is 1 or 0.
            const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
            properties.insert(u"toggle-type"_s, radio ? u"radio"_s : u"checkmark"_s);
            properties.insert(u"toggle-state"_s, action->isChecked() ? 1 : 0);
        }
    }
    // An empty list of names means all properties. Otherwise only the named ones this item has are
    // kept, so an unknown name yields an empty map, which GetProperty reports as an error.
    if (names.isEmpty())
        return properties;
    QVariantMap chosen;
    for (const QString &name : names)
        if (properties.contains(name))
            chosen.insert(name, properties.value(name));
    return chosen;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                 DBusMenuLayoutItem &layout) {
    if (parentId != RootId && !actionOf(parentId)) {
        sendErrorReply(UnknownId, u"No menu item %1"_s.arg(parentId));
        return m_revision;
    }
    layout = {parentId, propertiesOf(parentId, propertyNames), {}};
    // Only one level is exported. The root lists its actions for any depth except 0, and an
    // action's own layout has no children. Listing the actions gives ids to new ones.
    if (parentId == RootId && recursionDepth != 0 && m_menu)
        for (QAction *action : m_menu->actions()) {
            const int id = idOf(action);
            layout.children.append({id, propertiesOf(id, propertyNames), {}});
        }
    return m_revision;
}

DBusMenuItemList DBusMenuExporter::GetGroupProperties(const QList<int> &ids,
                                                      const QStringList &propertyNames) {
    DBusMenuItemList items;
    // Unknown ids are skipped without an error.
    for (const int id : ids)
        if (id == RootId || actionOf(id))
            items.append({id, propertiesOf(id, propertyNames)});
    return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString &name) {
    const QVariantMap properties = propertiesOf(id, {name});
    if (properties.isEmpty()) {
        sendErrorReply(UnknownId, u"No property %1 on menu item %2"_s.arg(name).arg(id));
        // Once an error reply has been sent, this return value does not reach the host.
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(properties.value(name));
}

bool DBusMenuExporter::handleEvent(int id, const QString &eventId) {
    if (id == RootId)
        return true; // "opened", "closed" of the menu itself
    QAction *action = actionOf(id);
    if (!action)
        return false;
    // Only a click on an enabled, visible item that is not a separator runs it. Other events on a
    // known item are accepted and ignored.
    if (eventId == u"clicked" && action->isEnabled() && action->isVisible() &&
        !action->isSeparator()) {
        // Queued: the host's call returns at once, also when the command opens a modal
        // window (the password gate) or ends the program.
        QMetaObject::invokeMethod(
            action,
            [action = QPointer<QAction>(action)] {
                // The QPointer skips the trigger when the action is deleted before the queued call
                // runs.
                if (action)
                    action->trigger();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void DBusMenuExporter::Event(int id, const QString &eventId, const QDBusVariant &, uint) {
    if (!handleEvent(id, eventId))
        sendErrorReply(UnknownId, u"No menu item %1"_s.arg(id));
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList &events) {
    QList<int> idErrors;
    for (const DBusMenuEvent &event : events)
        if (!handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
    // The call fails as a whole only when every event named an unknown id; an empty list is not an
    // error.
    if (!events.isEmpty() && idErrors.size() == events.size())
        sendErrorReply(UnknownId, u"No such menu items"_s);
    return idErrors;
}

bool DBusMenuExporter::AboutToShow(int id) {
    if (id != RootId && !actionOf(id)) {
        sendErrorReply(UnknownId, u"No menu item %1"_s.arg(id));
        return false;
    }
    // Emitting aboutToShow lets code connected to the menu's signal update the actions before the
    // host draws them. Any change then reaches the host through the usual signals.
    if (id == RootId && m_menu)
        Q_EMIT m_menu->aboutToShow();
    return false; // the layout the host has is current
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
    for (const int id : ids) {
        if (id != RootId && !actionOf(id))
            idErrors.append(id);
        else if (id == RootId && m_menu)
            Q_EMIT m_menu->aboutToShow();
    }
    // No ids are returned as needing an update; unknown ids go back in idErrors without an error
    // reply.
    return {};
}
