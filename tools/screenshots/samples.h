#pragma once

#include "navigation/navigator.h"

#include <QString>

#include <functional>
#include <vector>

namespace qv::screenshots {

// One picture: a screen object in a typical state, shown by its view. Nothing it shows is read
// from or written to the user's data.
struct Sample {
    QString name;
    Route::Kind kind = Route::Page;
    // The view's name or file; empty: the shipped view called `name`.
    QString view{};
    bool dismissible = true;
    std::function<QObject *()> make;
};

// Every screen of the app but the start page and the approval sheet (which come with their
// own samples), in the order they are rendered.
std::vector<Sample> appSamples();

// The samples built next to their screen, in the screen registry (the approval sheet's).
std::vector<Sample> registeredSamples();

} // namespace qv::screenshots
