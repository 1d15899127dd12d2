#pragma once

#include <QWidget>

class EditView;

// Design-time screen of the editing screen exactly as the app builds it, on the shared view
// models, with no sample data of its own.
class EditView_Previews : public QWidget {
    Q_OBJECT
public:
    explicit EditView_Previews(QWidget* parent = nullptr);

    EditView* view() const { return m_view; }

private:
    EditView* m_view;
};
