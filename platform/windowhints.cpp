/*
 * Sets X11 window-manager hints through xcb: Motif hints choose a window's frame buttons and
 * functions, and _NET_WM_STATE_SKIP_TASKBAR keeps it off the taskbar. The taskbar choice is kept
 * as a widget property, so WindowDecorations, an application-wide event filter, reapplies it and
 * the decorations whenever a top-level window or dialog is shown. On platforms other than xcb
 * nothing is done.
 */
#include "platform/windowhints.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

// An unset property means no taskbar choice was made, and the skip state is then never touched.
const char TaskbarEntryProperty[] = "mirevoTaskbarEntry";

xcb_connection_t *x11Connection() {
    // The native interface exists only on the xcb platform; elsewhere nullptr makes every caller
    // return early.
    if (QGuiApplication::platformName() != "xcb"_L1)
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    // only_if_exists is 0, so the server creates the atom when it lacks it; a failed request
    // yields XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// The Motif window-manager hints, as window managers read them.
struct MotifHints {
    // Five 32-bit fields in property order, matching the count of 5 that applyDecorations writes.
    uint32_t flags, functions, decorations;
    int32_t inputMode;
    uint32_t status;
};
enum : uint32_t { HintFunctions = 1, HintDecorations = 2 };
enum : uint32_t {
    FuncResize = 2,
    FuncMove = 4,
    FuncMinimize = 8,
    FuncMaximize = 16,
    FuncClose = 32
};
enum : uint32_t {
    DecorBorder = 2,
    DecorResizeHandle = 4,
    DecorTitle = 8,
    DecorMenu = 16,
    DecorMinimize = 32,
    DecorMaximize = 64
};

// _NET_WM_STATE is the window's own property until it is mapped; after that the window
// manager owns it and is asked through a message to the root window.
void setSkipTaskbarState(xcb_connection_t *connection, QWidget *window, bool skip, bool mapped) {
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (mapped) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        // The client message follows the EWMH layout: action, first property, second property
        // (left 0), source indication.
        message.data.data32[0] = skip ? 1 : 0; // add or remove
        message.data.data32[1] = skipTaskbar;
        message.data.data32[3] = 1; // from an application
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        // Reads the current state atoms so that other states survive; removeAll followed by the
        // conditional append keeps the skip atom there at most once.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024),
            nullptr);
        QList<xcb_atom_t> atoms;
        if (reply && reply->format == 32) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            atoms = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        atoms.removeAll(skipTaskbar);
        if (skip)
            atoms.append(skipTaskbar);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.constData());
    }
    xcb_flush(connection);
}

} // namespace

WindowDecorations::WindowDecorations(QObject *parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

bool WindowDecorations::eventFilter(QObject *watched, QEvent *event) {
    // Qt writes its hints when the native window is made, before the window is shown.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
            WindowHints::applyDecorations(widget);
            // A window may fix its size in its own show handler (message boxes do), which
            // runs after this filter: the hints are written again once it has.
            QTimer::singleShot(0, widget, [widget] { WindowHints::applyDecorations(widget); });
            // The window manager drops the state of a window it unmaps.
            const QVariant entry = widget->property(TaskbarEntryProperty);
            // Writes the stored choice directly into the window's own property, through the path
            // for a window that is not yet mapped.
            if (xcb_connection_t *connection = x11Connection(); connection && entry.isValid())
                setSkipTaskbarState(connection, widget, !entry.toBool(), false);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowHints::applyDecorations(QWidget *window) {
    xcb_connection_t *connection = x11Connection();
    // Nothing is written before the window has a native handle; the Show filter and
    // setTaskbarEntry call again later.
    if (!connection || !window->windowHandle())
        return;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags & Qt::FramelessWindowHint)
        return;
    // Equal minimum and maximum sizes mark a fixed-size window, which gets neither resizing nor
    // maximizing.
    const bool fixedSize = window->minimumSize() == window->maximumSize();
    // The base is movable with border and title; a resizable window with system menu, minimize and
    // close ends with functions 4|2|8|32 = 46 and decorations 2|8|4|16|32 = 62.
    MotifHints hints{HintFunctions | HintDecorations, FuncMove, DecorBorder | DecorTitle, 0, 0};
    if (!fixedSize) {
        hints.functions |= FuncResize;
        hints.decorations |= DecorResizeHandle;
    }
    if (flags & Qt::WindowSystemMenuHint)
        hints.decorations |= DecorMenu;
    // A taskbar entry turns minimizing on whatever the window's flags say.
    if (flags & Qt::WindowMinimizeButtonHint || window->property(TaskbarEntryProperty).toBool()) {
        hints.functions |= FuncMinimize;
        hints.decorations |= DecorMinimize;
    }
    if (flags & Qt::WindowMaximizeButtonHint && !fixedSize) {
        hints.functions |= FuncMaximize;
        hints.decorations |= DecorMaximize;
    }
    if (flags & Qt::WindowCloseButtonHint)
        hints.functions |= FuncClose;
    const xcb_atom_t motif = atom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), motif,
                        motif, 32, 5, &hints);
    xcb_flush(connection);
}

void WindowHints::setTaskbarEntry(QWidget *window, bool entry) {
    // Stored first so that a hidden window gets the choice through WindowDecorations on its next
    // Show.
    window->setProperty(TaskbarEntryProperty, entry);
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window->windowHandle() || !window->isVisible())
        return; // applied when the window is shown
    // A visible window is treated as mapped, so the change goes through the window manager; the
    // decorations are rewritten because the entry affects minimizing.
    setSkipTaskbarState(connection, window, !entry, true);
    applyDecorations(window);
}
