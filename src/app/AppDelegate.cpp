#include "app/AppDelegate.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The platform windows are listed in the order they were made; find the widget of the first.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const auto first = std::find_if(
        windows.begin(), windows.end(), [](const QWindow* window) { return window->type() == Qt::Window; });
    if (first == windows.end())
        return;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    const auto widget = std::find_if(
        widgets.begin(), widgets.end(), [&](const QWidget* w) { return w->windowHandle() == *first; });
    if (widget == widgets.end())
        return;
    // The window's normal decorations already let it be resized, minimised and closed.
    (*widget)->resize(1200, 800);
    (*widget)->setMinimumSize(1200, 800);
    (*widget)->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
