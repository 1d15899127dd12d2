#pragma once

#include <QList>
#include <QWidget>

class RequestBox;

// Design-time screen of the request box in its two heights: a one-line request
// above a long one that the box cuts after two lines, on a light grey ground.
class RequestBoxPreview : public QWidget {
    Q_OBJECT
public:
    explicit RequestBoxPreview(QWidget* parent = nullptr);

    const QList<RequestBox*>& boxes() const { return m_boxes; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<RequestBox*> m_boxes;
};
