#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class AppOwner;
class QWidget;

// Every design-time screen by name, for the gallery program and its tests. The running app never
// looks here.
class PreviewCatalog {
public:
    PreviewCatalog() = delete;

    struct Entry {
        QString name;
        // The window size the screen is designed for; empty: the screen's own size.
        QSize size;
        // A new screen over the view models and still cache of `owner`, owned by the caller; the
        // owner must outlive it.
        std::function<QWidget*(AppOwner& owner)> make;
    };

    // In a fixed order: the conversation's boxes, the media cards, then the app's screens.
    static const QList<Entry>& entries();
    // The entry named `name` exactly, or null.
    static const Entry* find(const QString& name);
};
