#pragma once

#include <QWidget>

class MultiRowPreview;
class SingleRowPreview;

// Design-time screen of the tile grid: the one-row demo and the several-rows
// demo, each under its headline.
class ListingBox_Previews : public QWidget {
    Q_OBJECT
public:
    explicit ListingBox_Previews(QWidget* parent = nullptr);

    SingleRowPreview* singleRow() const { return m_singleRow; }
    MultiRowPreview* multiRow() const { return m_multiRow; }

private:
    SingleRowPreview* m_singleRow;
    MultiRowPreview* m_multiRow;
};
