/*
 * Builds two finished-video cards over sample videos 0 and 1, each in its own 16-point inset,
 * using the owner's still cache and the preview's shared random source.
 */
#include "preview/viz/FinVideoItemPreview.h"

#include "preview/PreviewEnvironment.h"
#include "viewmodel/AppOwner.h"
#include "viz/FinVideoItem.h"

#include <QVBoxLayout>

namespace {
constexpr int DEFAULT_INSET = 16;
constexpr double ASPECT_RATIO = 0.8;
} // namespace

FinVideoItemPreview::FinVideoItemPreview(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int index = 0; index < 2; ++index) {
        auto* card = new FinVideoItem(PreviewEnvironment::sampleVideo(index), ASPECT_RATIO, owner.stills(),
            nullptr, &PreviewEnvironment::random());
        auto* inset = new QVBoxLayout;
        inset->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
        inset->addWidget(card);
        column->addLayout(inset);
        // A card's play request goes straight to the owner's player view model, so a click plays
        // that movie there.
        QObject::connect(card, &FinVideoItem::playRequested, &owner.viewModels().playViewModel(),
            &PlayViewModel::playVideo);
        m_cards.append(card);
    }
}
