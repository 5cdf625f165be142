/*
 * Mirrors the tray in plain fields: add does nothing while unavailable, and setPicture changes
 * only an icon that is present.
 */
#include "faketray.h"

void FakeTray::add(const QString &newTip, Picture newPicture) {
    if (!available)
        return;
    present = true;
    tip = newTip;
    picture = newPicture;
    ++additions;
}

void FakeTray::setPicture(Picture newPicture) {
    if (present)
        picture = newPicture;
}

void FakeTray::remove() {
    present = false;
}

void FakeTray::setAvailable(bool nowAvailable) {
    available = nowAvailable;
    // Losing the area takes the icon with it before the signal goes out.
    if (!available)
        present = false;
    Q_EMIT availabilityChanged(available);
}
