/*
 * One process-wide signal source, built on first call, that every store's opening emits through.
 */
#include "settings/settingsfileproblems.h"

SettingsFileProblems &SettingsFileProblems::instance() {
    static SettingsFileProblems problems;
    return problems;
}
