/*
 * Writes, removes and detects the XDG autostart entry at one path. entryText builds the entry,
 * quoting the executable path for Exec with execArgument and then escaping both values with
 * stringValue. enable writes the text through QSaveFile, so any previous entry stays until the new
 * one is committed, and each failing step throws AutostartError.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

AutostartError::AutostartError(const QString &filePath)
    : std::runtime_error(QStringLiteral("%1 に書き込めません").arg(filePath).toStdString()) {}

namespace {

// One argument of an Exec line: quoted when it holds a reserved character, with the
// characters that stay special inside quotes escaped by a backslash.
QString execArgument(const QString &argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    QString result = argument;
    if (needsQuotes) {
        result.clear();
        for (QChar c : argument) {
            // These four stay special inside double quotes, so they get a backslash: the path
            // /opt/a b/$x becomes "/opt/a b/\$x".
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                result += u'\\';
            result += c;
        }
        result = u'"' + result + u'"';
    }
    // A lone % would start a field code.
    result.replace(u'%', QStringLiteral("%%"));
    return result;
}

// The escapes of a string value in a desktop entry, applied after the Exec quoting.
QString stringValue(const QString &text) {
    // The backslashes added by execArgument are doubled here, so the example path above is stored
    // with \\$ and reads back as \$ once the string value is unescaped.
    QString result;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace

XdgAutostart::XdgAutostart() : XdgAutostart(defaultEntryPath()) {}

XdgAutostart::XdgAutostart(QString entryPath) : m_entryPath(std::move(entryPath)) {}

QString XdgAutostart::defaultEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/mirevo.desktop");
}

QByteArray XdgAutostart::entryText(const QString &executablePath) {
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Mirevo\n"
                       "Comment=Start Mirevo with the desktop session\n"
                       "Exec=%1\n"
                       "TryExec=%2\n"
                       "Icon=mirevo\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(stringValue(execArgument(executablePath)), stringValue(executablePath));
    return text.toUtf8();
}

void XdgAutostart::enable(const QString &executablePath) {
    // The folder is created first, since QSaveFile cannot open a file in a directory that does not
    // exist.
    if (!QDir().mkpath(QFileInfo(m_entryPath).absolutePath()))
        throw AutostartError(m_entryPath);
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly))
        throw AutostartError(m_entryPath);
    file.write(entryText(executablePath));
    // A failed write also surfaces here: commit() then returns false and discards the temporary
    // file, leaving any previous entry as it was.
    if (!file.commit())
        throw AutostartError(m_entryPath);
}

void XdgAutostart::disable() {
    QFile file(m_entryPath);
    // A missing entry is not an error; only a failed removal throws.
    if (file.exists() && !file.remove())
        throw AutostartError(m_entryPath);
}

bool XdgAutostart::isEnabled() const {
    // isFile rather than exists: a directory at the entry path does not count as enabled.
    return QFileInfo(m_entryPath).isFile();
}
