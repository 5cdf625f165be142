#pragma once
// The text of the SettingsError an operation raises, or "(no error)".

#include "settings/settingsstore.h"

#include <QString>

template <typename Operation> QString errorOf(Operation operation) {
    try {
        operation();
    } catch (const SettingsError &error) {
        return error.text();
    }
    return QStringLiteral("(no error)");
}
