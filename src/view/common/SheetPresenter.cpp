#include "view/common/SheetPresenter.h"

#include "view/common/PresentedFlag.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>

SheetPresenter::SheetPresenter(PresentedFlag& flag, QWidget* host, std::function<QWidget*()> makeContent)
    : QObject(host)
    , m_flag(flag)
    , m_host(host)
    , m_makeContent(std::move(makeContent))
{
    connect(&m_flag, &PresentedFlag::changed, this, &SheetPresenter::follow);
    follow(m_flag.value());
}

void SheetPresenter::follow(bool presented)
{
    if (presented && !m_dialog) {
        auto* dialog = new QDialog(m_host);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_makeContent());
        m_dialog = dialog;
        // Escape, the close box and done() all end here; the flag may already be down.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            if (m_dialog == dialog) {
                m_dialog = nullptr;
                if (m_flag.value())
                    m_flag.set(false);
            }
        });
        dialog->open();
        // Keys go to the sheet from the start, so Escape closes it whatever it shows (a spinner
        // takes no focus of its own).
        dialog->activateWindow();
    } else if (!presented && m_dialog) {
        QDialog* dialog = m_dialog;
        m_dialog = nullptr;
        // Deleted on close; the content that lowered the flag may still be on the stack.
        dialog->close();
    }
}
