#pragma once

#include <QString>
#include <QWidget>

class ProjectViewModel;

// The square dark tile of one project: its name and "ID: " + id in light, thin type over a large,
// struck-through "Z". A double click anywhere on the tile opens the project; a single click does
// nothing. 196 x 196.
class ProjectCard : public QWidget {
    Q_OBJECT
public:
    // Opens projects through viewModel (not owned; outlives the card).
    ProjectCard(const QString& projId, const QString& projTitle, ProjectViewModel& viewModel,
        QWidget* parent = nullptr);

    const QString& projId() const { return m_projId; }
    const QString& projTitle() const { return m_projTitle; }
    // The id line as drawn.
    QString idLine() const;

    QSize sizeHint() const override { return { SIDE, SIDE }; }

    static constexpr int SIDE = 196;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_projId;
    QString m_projTitle;
    ProjectViewModel& m_viewModel;
};
