/*
 * Widget tests for shared form controls: CustomTextField's placeholder, the box drawn by
 * CheckboxToggleStyle, and TopNavBar's trailing buttons. Each test builds its widget alone, shows
 * it and waits for it to be exposed, so geometry and painting are real. The checkbox test runs
 * every fade to its end with AnimationSteps, renders onto a transparent image, and uses pixelsNear
 * to count pixels close to an app colour, telling checked from unchecked. Data-driven tests run
 * their body once per row of the matching _data slot.
 */
#include "library/AppColors.h"
#include "support/AnimationSteps.h"
#include "view/common/CheckboxToggleStyle.h"
#include "view/common/CustomTextField.h"
#include "view/common/Placeholder.h"
#include "view/common/PresentedFlag.h"
#include "view/common/TopNavBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

namespace {
// Visible pixels of the image in the colour (antialiased edges vary in opacity only).
int pixelsNear(const QImage& image, const QColor& color)
{
    // A pixel counts when its alpha is above 60 and each channel is within 11 of the colour's; a
    // primary-coloured pixel at alpha 128 counts, one at alpha 40 does not.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 60 && qAbs(pixel.red() - color.red()) < 12
                && qAbs(pixel.green() - color.green()) < 12 && qAbs(pixel.blue() - color.blue()) < 12)
                ++count;
        }
    }
    return count;
}
} // namespace

class TestFormControls : public QObject {
    Q_OBJECT

private slots:
    void placeholderFollowsTheTextAndLetsClicksThrough_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("placeholderShows");
        QTest::newRow("nothing") << QString() << true;
        QTest::newRow("one character") << QStringLiteral("1") << false;
        // Spaces alone count as text: the hint hides as soon as the entry is non-empty.
        QTest::newRow("only spaces") << QStringLiteral("  ") << false;
        // Markup is taken as plain characters and hides the hint like any other text.
        QTest::newRow("markup") << QStringLiteral("<b>x</b>") << false;
    }

    void placeholderFollowsTheTextAndLetsClicksThrough()
    {
        QFETCH(QString, typed);
        QFETCH(bool, placeholderShows);
        CustomTextField field(QStringLiteral("手机号"), QStringLiteral("phone.fill"));
        field.resize(288, 40);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));

        // qobject_cast yields null if the stack holds some other widget, which the next check
        // reports.
        auto* hint = qobject_cast<QLabel*>(field.placeholderStack()->placeholder());
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("手机号"));
        // Plain text, so a prompt is never read as markup.
        QCOMPARE(hint->textFormat(), Qt::PlainText);
        QCOMPARE(field.entry()->placeholderText(), QString()); // the entry draws no prompt of its own
        QCOMPARE(field.icon()->width(), 16);
        QVERIFY(hint->isVisible());
        // Kept to check that clearing the text puts the hint back exactly where it was.
        const QRect hintPlace = hint->geometry();
        // Taken while the hint is visible, to compare once typing has hidden it.
        const QSize stackMinimum = field.placeholderStack()->minimumSizeHint();

        // A click where the placeholder lies reaches the entry in front of it.
        QTest::mouseClick(field.placeholderStack(), Qt::LeftButton, {}, hint->geometry().center());
        QVERIFY(field.entry()->hasFocus());
        QSignalSpy changed(&field, &CustomTextField::textChanged);
        QTest::keyClicks(field.entry(), typed);
        QCOMPARE(field.text(), typed);
        // keyClicks types one character at a time, so each character gives one textChanged: two
        // spaces give two signals.
        QCOMPARE(changed.size(), typed.size());
        QCOMPARE(hint->isVisible(), placeholderShows);
        QCOMPARE(field.placeholderStack()->minimumSizeHint(), stackMinimum); // hidden, it keeps its room

        field.entry()->selectAll();
        // Select-all then Backspace empties the text in one keystroke, which must bring the hint
        // back.
        QTest::keyClick(field.entry(), Qt::Key_Backspace);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->geometry(), hintPlace);
    }

    void checkboxFlipsOnClickAndDrawsOnlyTheBox()
    {
        QCheckBox box;
        CheckboxToggleStyle::applyTo(&box);
        QCheckBox labelled(QStringLiteral("同意"));
        CheckboxToggleStyle::applyTo(&labelled);
        QCOMPARE(labelled.sizeHint(), box.sizeHint()); // the label takes no room and is not drawn
        // The box alone decides the size: 20 by 20 whether or not there is a label.
        QCOMPARE(box.sizeHint(), QSize(20, 20));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        const auto settledImage = [&] {
            // The fade a click started, run to its end.
            for (QVariantAnimation* fade : box.findChildren<QVariantAnimation*>())
                AnimationSteps::stepTo(*fade, 1.0);
            // On a transparent ground, so only what the style draws counts.
            QImage image(box.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            // Only DrawChildren, without DrawWindowBackground, so no background covers the
            // transparent fill.
            box.render(&image, {}, {}, QWidget::DrawChildren);
            return image;
        };
        QImage off = settledImage();
        // Unchecked: no primary colour at all, and an outline of more than 30 secondary-coloured
        // pixels.
        QCOMPARE(pixelsNear(off, AppColors::primary()), 0);
        QVERIFY(pixelsNear(off, AppColors::textSecondary()) > 30);

        QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
        QVERIFY(box.isChecked());
        QImage on = settledImage();
        // Checked: more than 50 primary pixels and no secondary outline left.
        QVERIFY(pixelsNear(on, AppColors::primary()) > 50);
        QCOMPARE(pixelsNear(on, AppColors::textSecondary()), 0);

        QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
        QVERIFY(!box.isChecked());
        // A second click returns to the unchecked look once its fade has run out.
        QCOMPARE(pixelsNear(settledImage(), AppColors::primary()), 0);
    }

    void topBarButtonsSitAtTheTrailingEdge_data()
    {
        QTest::addColumn<bool>("showHomeButton");
        QTest::newRow("with home") << true;
        QTest::newRow("without home") << false;
    }

    void topBarButtonsSitAtTheTrailingEdge()
    {
        QFETCH(bool, showHomeButton);
        PresentedFlag presented;
        int homeTaps = 0;
        TopNavBar bar(
            presented, [&] { ++homeTaps; }, showHomeButton);
        // Wide enough that the trailing edge is far from the leading one.
        bar.resize(800, bar.sizeHint().height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        QToolButton* profile = bar.profileButton();
        // The profile button ends within 20 pixels of the bar's right edge.
        QVERIFY(profile->geometry().right() > bar.width() - 20);
        QCOMPARE(profile->geometry().top(), 16);
        // The bar is 16 above the profile button plus 8 below it: a 32-pixel button gives a
        // 56-pixel bar.
        QCOMPARE(bar.height(), 16 + profile->height() + 8);
        // homeButton() is null when the bar was built without it.
        QCOMPARE(bar.homeButton() != nullptr, showHomeButton);
        if (showHomeButton) {
            // The home button sits to the left of the profile button.
            QVERIFY(bar.homeButton()->geometry().right() < profile->geometry().left());
            QTest::mouseClick(bar.homeButton(), Qt::LeftButton);
            QTest::mouseClick(bar.homeButton(), Qt::LeftButton);
            QCOMPARE(homeTaps, 2);
            // Home taps reach only the callback and leave the flag down.
            QVERIFY(!presented.value());
        }

        // The profile button only ever raises the flag.
        QSignalSpy changes(&presented, &PresentedFlag::changed);
        QTest::mouseClick(profile, Qt::LeftButton);
        QTest::mouseClick(profile, Qt::LeftButton);
        QVERIFY(presented.value());
        // Both clicks emit changed, and the second still carries true, so a repeat click does not
        // lower the flag.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).at(0).toBool(), true);
        // Profile clicks never call the home callback: the count is only what the home clicks
        // left.
        QCOMPARE(homeTaps, showHomeButton ? 2 : 0);
    }
};

QTEST_MAIN(TestFormControls)
#include "TestFormControls.moc"
