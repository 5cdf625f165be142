#pragma once
// One value in the settings store: its section, its name, its kind (the type of its
// default) and the default a reader takes when the value is missing. The values themselves
// are declared in settings/settingsschema.h.

#include <QString>

// A colour kept as its text (colourtext.h); the default is the colour, not its text.
struct ColourDefault {
    int colour;
};

template <typename Kind> struct StoredValue {
    QLatin1StringView section;
    QLatin1StringView name;
    Kind defaultValue;
};

using StoredFlag = StoredValue<bool>;              // "1"/"0", any non-zero integer is on
using StoredInteger = StoredValue<int>;            // decimal integer text
using StoredText = StoredValue<QLatin1StringView>; // any text
using StoredColour = StoredValue<ColourDefault>;   // colour name or integer text
