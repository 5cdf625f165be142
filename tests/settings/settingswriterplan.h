#pragma once
// What the settings writer writes: write i sets one of a few values to a text of its own,
// of a length that changes from write to write.

#include <QString>

namespace WriterPlan {

inline const QString Section = QStringLiteral("F6");
constexpr int Names = 5;

inline QString name(int write) {
    return QStringLiteral("ED%1").arg(write % Names + 1);
}

inline QString text(int write) {
    return QStringLiteral("書き込み %1 ").arg(write) + QString(write * 37 % 1500, QLatin1Char('x'));
}

// The value that name n holds once writes 0 to last have finished; empty when none set it.
inline QString expected(int n, int last) {
    if (last < 0)
        return {};
    const int write = last - ((last - n) % Names + Names) % Names;
    return write < 0 ? QString() : text(write);
}

} // namespace WriterPlan
