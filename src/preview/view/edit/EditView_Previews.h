#pragma once

#include <QWidget>

class AppOwner;
class EditView;

// Design-time screen of the editing screen exactly as the app builds it, on the shared view
// models, with no sample data of its own.
class EditView_Previews : public QWidget {
    Q_OBJECT
public:
    // Over the view models and still cache of `owner` (not owned; it must outlive the screen).
    explicit EditView_Previews(AppOwner& owner, QWidget* parent = nullptr);

    EditView* view() const { return m_view; }

private:
    EditView* m_view;
};
