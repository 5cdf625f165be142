/*
 * Publishes the tray icon as a StatusNotifierItem on a D-Bus connection. The item exports its
 * adaptor at /StatusNotifierItem, takes a service name built from the process id, and registers
 * that name with the watcher. The adaptor answers the host's property reads from the item's tip,
 * icon and attention flag, and turns the host's Activate and ContextMenu calls into the item's
 * signals. The item's iconChanged and statusChanged signals are relayed to the adaptor's bus
 * signals. Host presence is asked of the watcher at construction, when the watcher's owner changes
 * and on its host signals, and hostPresenceChanged fires only when the answer differs.
 */
#include "app/statusnotifieritem.h"

#include "app/dbusmenuexporter.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>

using namespace Qt::StringLiterals;

// One picture of the icon as the protocol carries it: width, height, ARGB32 pixels in
// network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    // Holds width × height × 4 bytes: each pixel is one big-endian 32-bit ARGB value, as filled by
    // pixmapsOf.
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;
// The tool tip: icon name, pictures, title, text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};
// These declarations are not enough for the bus; the constructor must also call
// qDBusRegisterMetaType before any property holding these types is marshalled.
Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const SniPixmap &pixmap) {
    // The write order here gives the signature (iiay) and must match operator>> field for field.
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniPixmap &pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &tip) {
    argument.beginStructure();
    // The nested pixmap list makes the signature (sa(iiay)ss); reading and writing must keep the
    // same order.
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

namespace {
const QString WatcherPath = u"/StatusNotifierWatcher"_s;
const QString WatcherInterface = u"org.kde.StatusNotifierWatcher"_s;
const QString ItemPath = u"/StatusNotifierItem"_s;
// A bus that does not answer must not hold up the window.
constexpr int CallTimeoutMs = 2000;

// QIcon may hand back a picture smaller than the side asked for, so the width and height come from
// the image and not from the side. A null image, as from an empty icon, is skipped, so an empty
// icon yields an empty list.
SniPixmaps pixmapsOf(const QIcon &icon) {
    SniPixmaps pixmaps;
    for (const int side : {16, 22, 32, 48}) {
        const QImage image =
            icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniPixmap pixmap{image.width(), image.height(), {}};
        // The multiplication is done in qsizetype so it cannot overflow int; a 48 × 48 picture
        // needs 9216 bytes.
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            // Format_ARGB32 stores each pixel as a native-endian 0xAARRGGBB word. qToBigEndian
            // therefore puts the bytes in A, R, G, B order; on a little-endian host the B, G, R, A
            // bytes are reversed.
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}
} // namespace

// The item's interface on the bus: what the host reads and calls.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ emptyName)
    Q_PROPERTY(QString IconThemePath READ emptyName)
    Q_PROPERTY(QList<SniPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(QList<SniPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(QList<SniPixmap> AttentionIconPixmap READ attentionPixmap)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    // Hosts that draw no exported menu ask for it through ContextMenu.
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // With the item as parent, registerObject with ExportAdaptors exposes this adaptor at the
    // item's path.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item)
        : QDBusAbstractAdaptor(item), m_item(item) {}

    QString category() const { return u"Communications"_s; }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return m_item->toolTip(); }
    QString status() const { return statusOf(m_item->needsAttention()); }
    int windowId() const { return 0; }
    QString emptyName() const { return {}; }
    SniPixmaps iconPixmap() const { return pixmapsOf(m_item->icon()); }
    SniPixmaps noPixmaps() const { return {}; }
    // Hosts that show the attention picture while the item needs attention show the
    // picture of the moment.
    SniPixmaps attentionPixmap() const {
        // While attention is needed, the attention picture is the current icon; otherwise the list
        // is empty.
        return m_item->needsAttention() ? iconPixmap() : SniPixmaps();
    }
    // Only the title is filled in; the tool tip has no icon name, no pictures and no body text.
    SniToolTip toolTip() const { return {{}, {}, m_item->toolTip(), {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(m_item->menuPath()); }

    static QString statusOf(bool needsAttention) {
        return needsAttention ? u"NeedsAttention"_s : u"Active"_s;
    }

public Q_SLOTS:
    // The x and y that the host passes are ignored. SecondaryActivate and Scroll accept the call
    // and do nothing.
    void Activate(int, int) { Q_EMIT m_item->activated(); }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) { Q_EMIT m_item->contextMenuRequested(); }
    void Scroll(int, const QString &) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void NewAttentionIcon();

private:
    StatusNotifierItem *m_item;
};

const QString StatusNotifierItem::WatcherService = u"org.kde.StatusNotifierWatcher"_s;

// Each process gets its own name: pid 4242 gives org.kde.StatusNotifierItem-4242-1.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)),
      m_service(u"org.kde.StatusNotifierItem-%1-1"_s.arg(QCoreApplication::applicationPid())),
      m_adaptor(new StatusNotifierItemAdaptor(this)), m_menu(new DBusMenuExporter(m_bus, this)) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    // Both bus signals follow iconChanged, because attentionPixmap returns the same icon.
    connect(this, &StatusNotifierItem::iconChanged, m_adaptor, &StatusNotifierItemAdaptor::NewIcon);
    connect(this, &StatusNotifierItem::iconChanged, m_adaptor,
            &StatusNotifierItemAdaptor::NewAttentionIcon);
    connect(this, &StatusNotifierItem::statusChanged, m_adaptor,
            &StatusNotifierItemAdaptor::NewStatus);
    // Without a bus no watching is set up, and hostPresent stays false.
    if (!m_bus.isConnected())
        return;
    // The watcher comes and goes with the panel; hosts register and leave while it runs.
    auto *watcher = new QDBusServiceWatcher(WatcherService, m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    // A new watcher owner does not know this item, so the item is registered again while shown.
    // When the watcher leaves, newOwner is empty and the recheck reads absent.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                recheckHost();
                if (!newOwner.isEmpty() && m_shown)
                    registerWithWatcher();
            });
    // QDBusConnection::connect takes its slot by name, so a private slot wraps recheckHost.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        m_bus.connect(WatcherService, WatcherPath, WatcherInterface, QString::fromLatin1(signal),
                      this, SLOT(recheckHostSlot()));
    recheckHost();
}

StatusNotifierItem::~StatusNotifierItem() {
    hide();
}

void StatusNotifierItem::recheckHostSlot() {
    recheckHost();
}

void StatusNotifierItem::recheckHost() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << WatcherInterface << u"IsStatusNotifierHostRegistered"_s;
    // This call blocks for at most CallTimeoutMs. An error reply, a timeout, an empty reply or a
    // false value all count as no host.
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, CallTimeoutMs);
    const bool present = reply.type() == QDBusMessage::ReplyMessage &&
                         !reply.arguments().isEmpty() &&
                         reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    // Listeners hear only real changes, not every recheck.
    if (present == m_hostPresent)
        return;
    m_hostPresent = present;
    Q_EMIT hostPresenceChanged(present);
}

void StatusNotifierItem::show(const QString &tip, const QIcon &icon) {
    m_tip = tip;
    m_icon = icon;
    if (!m_bus.isConnected())
        return;
    // The object and the service name are registered only on the first show. Later shows only
    // store the tip and icon and register with the watcher again.
    if (!m_shown) {
        // The menu is there before the host reads the item's Menu property.
        if (m_menu->hasMenu())
            m_menu->publish();
        // The object is registered before the name is taken, so a host that reacts to the name
        // finds the object already there.
        m_bus.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors);
        m_bus.registerService(m_service);
        m_shown = true;
    }
    registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, WatcherInterface, u"RegisterStatusNotifierItem"_s);
    call << m_service;
    // The reply is ignored. If the call fails, the item stays unknown to the watcher until the
    // watcher's owner changes.
    m_bus.call(call, QDBus::Block, CallTimeoutMs);
}

void StatusNotifierItem::setIcon(const QIcon &icon) {
    m_icon = icon;
    if (m_shown)
        Q_EMIT iconChanged();
}

void StatusNotifierItem::setNeedsAttention(bool needsAttention) {
    // A repeated value emits nothing.
    if (needsAttention == m_needsAttention)
        return;
    m_needsAttention = needsAttention;
    // While hidden, the flag is only stored; it is read when the host next asks for Status.
    if (m_shown)
        Q_EMIT statusChanged(StatusNotifierItemAdaptor::statusOf(needsAttention));
}

void StatusNotifierItem::setMenu(QMenu *menu) {
    m_menu->setMenu(menu);
    if (m_shown && menu)
        m_menu->publish();
}

QString StatusNotifierItem::menuPath() const {
    // "/NO_DBUSMENU" tells the host that no menu is exported.
    return m_menu->hasMenu() ? DBusMenuExporter::Path : u"/NO_DBUSMENU"_s;
}

void StatusNotifierItem::hide() {
    // Repeated calls do nothing, so the destructor may call hide after an explicit hide.
    if (!m_shown)
        return;
    m_shown = false;
    // The watcher drops the item when its name leaves the bus.
    m_bus.unregisterService(m_service);
    m_bus.unregisterObject(ItemPath);
    m_menu->withdraw();
}

#include "statusnotifieritem.moc"
