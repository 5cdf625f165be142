#pragma once
// The encodings a settings file may come in. The file is kept as UTF-8; an export brought
// over from Windows may be UTF-16 (a "Windows Registry Editor Version 5.00" export) or in
// the ANSI code page (CP932, a "REGEDIT4" export).

#include <QByteArray>
#include <QString>
#include <optional>

struct FileText {
    std::optional<QByteArray> utf8; // the text as UTF-8; a UTF-8 file's bytes as they are
    int badLine = 0;                // when the bytes are no text: the first line that is not
};

// UTF-16 when the bytes start with its byte-order mark or with the header in UTF-16LE;
// otherwise UTF-8 (with or without a byte-order mark), or CP932 when they are not UTF-8.
FileText fileTextAsUtf8(const QByteArray &bytes);

// The data of a text value in hexadecimal form (hex(1), hex(2)) up to its first zero:
// UTF-16LE when it is (an even length with every high byte zero, or ending in a zero
// character), otherwise UTF-8, or CP932 when the bytes are not UTF-8.
QString textFromData(QByteArrayView data);
