#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>

class PresentedFlag;
class QWidget;

// Shows a sheet while a screen's flag is true: a window-modal dialog over the screen's window,
// opened with open() and filled with fresh content each time. The flag and the dialog follow each
// other: lowering the flag closes the dialog, and closing the dialog by the toolkit's own means
// (Escape, the close box) lowers the flag. Nothing else runs on closing.
class SheetPresenter : public QObject {
    Q_OBJECT
public:
    // flag: the screen's flag (not owned; outlives this object); host: the presenting screen,
    // which owns the presenter and parents the dialog; makeContent builds the sheet's content.
    SheetPresenter(PresentedFlag& flag, QWidget* host, std::function<QWidget*()> makeContent);

    // The open sheet, or null.
    QDialog* dialog() const { return m_dialog; }

private:
    void follow(bool presented);

    PresentedFlag& m_flag;
    QWidget* m_host;
    std::function<QWidget*()> m_makeContent;
    QPointer<QDialog> m_dialog;
};
