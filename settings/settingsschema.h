#pragma once
// Every value kept in the settings store, declared once. Start-up, the reload command
// "最新の設定に更新(&N)", the close, the dialogs, the address book and the tests name a
// value through these declarations; the section and value names are those of the stored
// file and never change.
//
// Who reads (r) and writes (w) each value:
//   start-up = window creation, refresh = the reload command, close = window close.

#include "settings/colourtext.h"
#include "settings/storedvalue.h"

#include <array>

namespace Stored {

using namespace Qt::StringLiterals;

namespace Section {
inline constexpr QLatin1StringView Window = "F1"_L1;      // the main window's display values
inline constexpr QLatin1StringView Options = "F3"_L1;     // the preferences dialog (TForm3)
inline constexpr QLatin1StringView Autostart = "F4"_L1;   // the autostart dialog (TForm4)
inline constexpr QLatin1StringView AddressBook = "F6"_L1; // the address book (TForm6)
inline constexpr QLatin1StringView Server = "F8"_L1;      // the presence server (TForm8)
// The message history and the desktop notifications, beyond the original's own values.
inline constexpr QLatin1StringView Desktop = "Desktop"_L1;
} // namespace Section

// The window's top-left corner. No default of its own: a missing value keeps the window
// at its centred place. r: start-up; w: close.
inline constexpr StoredInteger WindowX{Section::Window, "X"_L1, 0};
inline constexpr StoredInteger WindowY{Section::Window, "Y"_L1, 0};
// Index of the font size list entry. r: start-up; w: close.
inline constexpr StoredInteger FontSizeItem{Section::Window, "CB"_L1, 0};
// Index of the destination list entry. r: start-up, refresh; w: close.
inline constexpr StoredInteger DestinationItem{Section::Window, "CB3"_L1, 0};
// The user's own name. r: start-up, refresh, own-name dialog (TForm5); w: TForm5.
inline constexpr StoredText OwnName{Section::Window, "MyName"_L1, {}};
// Text and background colour of the message fields. r: start-up; w: close.
inline constexpr StoredColour TextColour{Section::Window, "FC"_L1, {Colour::WindowText}};
inline constexpr StoredColour BackgroundColour{Section::Window, "BK"_L1, {Colour::Window}};
// Point size of the conversation pane. r: start-up; w: close.
inline constexpr StoredInteger PaneFontSize{Section::Window, "F"_L1, 9};

// The preferences. r: start-up, refresh (not StartInTray), TForm3; w: TForm3.
inline constexpr StoredFlag NotifyOnReceipt{Section::Options, "CK"_L1, true};
inline constexpr StoredFlag SendOwnIp{Section::Options, "CK2"_L1, false};
inline constexpr StoredFlag ShowAfterNotice{Section::Options, "CK3"_L1, false};
inline constexpr StoredFlag StartInTray{Section::Options, "CK4"_L1, false};
inline constexpr StoredFlag PasswordOnPopup{Section::Options, "CK5"_L1, false};
inline constexpr StoredFlag WarnNoMac{Section::Options, "CK6"_L1, false};
// The refresh command reads a missing WarnNoMac as on, unlike start-up and TForm3.
inline constexpr bool WarnNoMacDefaultOnRefresh = true;
// The password of the gate (TForm7) and its confirmation. r: TForm3, TForm7 (Password);
// w: TForm3.
inline constexpr StoredText Password{Section::Options, "ED1"_L1, {}};
inline constexpr StoredText PasswordConfirmation{Section::Options, "ED2"_L1, {}};

// The chosen autostart entry (0 on, 1 off). r, w: TForm4.
inline constexpr StoredInteger AutostartChoice{Section::Autostart, "RG"_L1, 1};

// The presence server's host and whether the link is on. r: start-up, refresh, the
// participants button (HOST only), TForm8; w: TForm8.
inline constexpr StoredText ServerHost{Section::Server, "HOST"_L1, {}};
inline constexpr StoredFlag ServerLinkEnabled{Section::Server, "CB"_L1, false};

// The message history and the desktop notifications, each turned on and off by its
// checkable menu item. r: start-up; w: the menu item, at once.
inline constexpr StoredFlag KeepHistory{Section::Desktop, "History"_L1, true};
inline constexpr StoredFlag DesktopNotifications{Section::Desktop, "Notifications"_L1, true};

// The address book's 30 fields ED1 to ED30: entry n (1 to 10) has its name in EDn, its
// host in ED(10+n) and its description in ED(20+n). r, w: TForm6.
inline constexpr int AddressBookFieldCount = 30;
inline constexpr std::array<QLatin1StringView, AddressBookFieldCount> AddressBookNames{
    "ED1"_L1,  "ED2"_L1,  "ED3"_L1,  "ED4"_L1,  "ED5"_L1,  "ED6"_L1,  "ED7"_L1,  "ED8"_L1,
    "ED9"_L1,  "ED10"_L1, "ED11"_L1, "ED12"_L1, "ED13"_L1, "ED14"_L1, "ED15"_L1, "ED16"_L1,
    "ED17"_L1, "ED18"_L1, "ED19"_L1, "ED20"_L1, "ED21"_L1, "ED22"_L1, "ED23"_L1, "ED24"_L1,
    "ED25"_L1, "ED26"_L1, "ED27"_L1, "ED28"_L1, "ED29"_L1, "ED30"_L1};
// Field `number` (1 to 30) of the address book.
constexpr StoredText addressBookField(int number) {
    return {Section::AddressBook, AddressBookNames.at(std::size_t(number - 1)), {}};
}

} // namespace Stored
