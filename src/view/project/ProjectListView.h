#pragma once

#include <QWidget>

// Stand-in for the screen until it is built: a centred label.
class ProjectListView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectListView(QWidget* parent = nullptr);
};
