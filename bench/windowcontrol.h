#pragma once

#include <QLatin1String>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// The window's control named `name` (its objectName); a bench that cannot find one cannot measure
// anything, so it says which and ends.
template <class Control> Control* FindControl(QWidget& window, const char* name, const char* program) {
    auto* control = window.findChild<Control*>(QLatin1String(name));
    if (!control) {
        std::fprintf(stderr, "%s: the window has no control %s\n", program, name);
        std::exit(1);
    }
    return control;
}
