/*
 * Registers a Qt accessibility factory that reports three window classes, matched by class name,
 * with the Window role; null leaves an object to Qt's other factories.
 */
#include "windowaccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <algorithm>
#include <iterator>

namespace {

QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
    static const QString windows[] = {QStringLiteral("TForm1"), QStringLiteral("THelpWindow"),
                                      QStringLiteral("TMatchesWindow")};
    auto* widget = qobject_cast<QWidget*>(object);
    // The null test must precede isWindow(); a listed class embedded in a parent is declined too.
    if (widget == nullptr || !widget->isWindow() ||
        std::find(std::begin(windows), std::end(windows), className) == std::end(windows))
        return nullptr;
    // Qt's accessibility cache takes ownership of the interface.
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void InstallWindowAccessibility() {
    QAccessible::installFactory(WindowInterface);
}
