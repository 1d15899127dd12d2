// The per-clip log row: the description cleaned of its labels, the id as one tile per character
// centred under the picture, the picture chosen by the app's one media-kind rule,
// and the picture kept when the row is updated with the same path.
#include "service/edit/StillCache.h"
#include "support/MediaFixtures.h"
#include "viz/FitItemView.h"
#include "viz/SublineItemList.h"
#include "viz/SublineItemView.h"
#include "viz/VideoThumbnailView.h"

#include <QTemporaryDir>
#include <QTest>

// Registers the enum with Qt's meta-type system so addColumn and QFETCH in kindBySuffix can carry
// a FitItemView::Kind as a data column.
Q_DECLARE_METATYPE(FitItemView::Kind)

class TestSublineItemView : public QObject {
    Q_OBJECT
private:
    // The stills every view of the test draws from.
    StillCache m_stills;
    // Holds the generated photos and movies for the whole run; fixtures made by one test function
    // stay at their paths until the test object is destroyed and the directory with it.
    QTemporaryDir m_dir;

private slots:
    // Each row gives trimmedLogContent a raw log and the guides flag and names the exact text
    // expected back; with guides off, each line loses everything up to and including its first
    // closed 【…】 label.
    void cleaning_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("guides");
        QTest::addColumn<QString>("shown");
        // Mixes an ordinary space, a blank line, an ideographic space (U+3000) and a no-break
        // space (U+00A0); the expected results show all of them trimmed from line ends and the
        // blank line dropped.
        const QString described
            = QStringLiteral("【主要场景】 户外小吃摊 \n\n\u3000 【氛围词汇】热闹\u00A0\n");
        QTest::newRow("labels go, blanks around them too")
            << described << false << QStringLiteral("户外小吃摊\n热闹");
        // With guides on the labels stay, but the trimming and the dropped blank line still apply.
        QTest::newRow("guides keep the labels")
            << described << true << QStringLiteral("【主要场景】 户外小吃摊\n【氛围词汇】热闹");
        QTest::newRow("text before the label goes too")
            << QStringLiteral("前【标签】后") << false << QStringLiteral("后");
        QTest::newRow("only the first label of a line")
            << QStringLiteral("【一】【二】文字") << false << QStringLiteral("【二】文字");
        // Unlike the blank line in the first row, a line emptied by removing its label keeps its
        // place, so 甲 and 乙 stay two lines apart.
        QTest::newRow("a line of only a label leaves an empty line")
            << QStringLiteral("甲\n【标签】\n乙") << false << QStringLiteral("甲\n\n乙");
        QTest::newRow("an unclosed bracket stays")
            << QStringLiteral("【未闭合 文字") << false << QStringLiteral("【未闭合 文字");
        QTest::newRow("CR LF like LF")
            << QStringLiteral("【a】x\r\n【b】y\r\n") << false << QStringLiteral("x\ny");
        // Blanks of several kinds, a CR LF among them, and nothing else give an empty string, not
        // empty lines.
        QTest::newRow("blank only") << QStringLiteral(" \n\t\r\n\u3000") << false << QString();
        QTest::newRow("empty") << QString() << true << QString();
        QTest::newRow("markup stays text")
            << QStringLiteral("【a】<b>x</b> **y**") << false << QStringLiteral("<b>x</b> **y**");
    }
    void cleaning()
    {
        QFETCH(QString, log);
        QFETCH(bool, guides);
        QFETCH(QString, shown);
        // trimmedLogContent is static, so the cleaning is checked without building a view.
        QCOMPARE(SublineItemView::trimmedLogContent(log, guides), shown);
    }

    // The suffix is matched without regard to case and only the last one counts: .mp4.txt is
    // other; .heic and a path with no suffix are other too.
    void kindBySuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FitItemView::Kind>("kind");
        QTest::newRow(".MOV") << "/a/b.MOV" << FitItemView::Kind::video;
        QTest::newRow(".Mp4") << "/a/b.Mp4" << FitItemView::Kind::video;
        QTest::newRow(".JPEG") << "/a/b.JPEG" << FitItemView::Kind::image;
        QTest::newRow(".Jpg") << "/a/b.Jpg" << FitItemView::Kind::image;
        QTest::newRow(".png, a photo like everywhere else") << "/a/b.png" << FitItemView::Kind::image;
        // Every movie the chooser offers shows its first frame, as sampling takes it for a video.
        QTest::newRow(".mkv") << "/a/b.mkv" << FitItemView::Kind::video;
        QTest::newRow(".M4V") << "/a/b.M4V" << FitItemView::Kind::video;
        QTest::newRow(".webm") << "/a/b.webm" << FitItemView::Kind::video;
        QTest::newRow(".avi") << "/a/b.avi" << FitItemView::Kind::video;
        QTest::newRow(".mp4.txt") << "/a/b.mp4.txt" << FitItemView::Kind::other;
        QTest::newRow(".heic") << "/a/b.heic" << FitItemView::Kind::other;
        QTest::newRow("no extension") << "/a/b" << FitItemView::Kind::other;
        QTest::newRow("empty") << "" << FitItemView::Kind::other;
    }
    void kindBySuffix()
    {
        QFETCH(QString, path);
        QFETCH(FitItemView::Kind, kind);
        // The tile built from the same path must make a video sub-view exactly when kindOf says
        // video, so the row's picture and the classifier never disagree; the path need not exist
        // for this.
        QCOMPARE(FitItemView::kindOf(path), kind);
        FitItemView tile(path, m_stills);
        QCOMPARE(tile.videoView() != nullptr, kind == FitItemView::Kind::video);
    }

    // Pictures load asynchronously, so each result is polled for up to 30 s rather than read at
    // once.
    void picturesArriveOrFail()
    {
        const QString png = m_dir.filePath("photo.png");
        const QString video = m_dir.filePath("clip.mp4");
        const QString matroska = m_dir.filePath("clip.mkv");
        // A 4:3 photo, a landscape 160x96 mp4 and a portrait 96x160 mkv, so each aspect below
        // differs.
        QVERIFY(MediaFixtures::makePhoto(png, QSize(400, 300)));
        QVERIFY(MediaFixtures::makeVideo(video, { .size = QSize(160, 96), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makeVideo(matroska, { .size = QSize(96, 160), .seconds = 1.0 }));

        FitItemView photo(png, m_stills);
        FitItemView missing(m_dir.filePath("missing.jpeg"), m_stills);
        FitItemView movie(video, m_stills);
        FitItemView otherContainer(matroska, m_stills);
        FitItemView brokenMovie(m_dir.filePath("missing.mov"), m_stills);
        // Every tile is sized 72x54 and shown before any wait; the waits below then poll until
        // each picture arrives or fails.
        for (FitItemView* tile : { &photo, &missing, &movie, &otherContainer, &brokenMovie }) {
            tile->resize(72, 54);
            tile->show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!photo.image().isNull(), 30'000);
        // Height follows the picture's aspect: 72 * 300 / 400 = 54.
        QCOMPARE(photo.heightForWidth(72), 54); // 4:3
        QTRY_VERIFY_WITH_TIMEOUT(missing.imageFailed(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!movie.videoView()->thumbnail().isNull(), 30'000);
        // 72 * 96 / 160 = 43.2, truncated to 43.
        QCOMPARE(movie.heightForWidth(72), 43); // 160:96
        QVERIFY(otherContainer.videoView());
        QTRY_VERIFY_WITH_TIMEOUT(!otherContainer.videoView()->thumbnail().isNull(), 30'000);
        // 72 * 160 / 96 = 120, taller than the tile's own 54.
        QCOMPARE(otherContainer.heightForWidth(72), 120); // 96:160
        // A missing movie signals nothing to wait for; after a short pause its thumbnail must
        // still be empty.
        QTest::qWait(100);
        QVERIFY(brokenMovie.videoView()->thumbnail().isNull());
        // Each picture is scaled to its tile once, not at every paint.
        for (int i = 0; i < 3; ++i) {
            photo.grab();
            movie.grab();
        }
        QCOMPARE(photo.picture().scaleCount(), 1);
        QCOMPARE(movie.videoView()->picture().scaleCount(), 1);
    }

    void idTilesUnderThePicture()
    {
        // The .xyz path has no media kind, so the row loads no picture and only the id tiles are
        // measured.
        const auto rects = [this](const QString& id) {
            SublineItemView row(
                { id, QStringLiteral("/none.xyz"), QStringLiteral("x"), false, false, false }, m_stills);
            return row.idTileRects();
        };
        const QList<QRectF> three = rects(QStringLiteral("001"));
        QCOMPARE(three.size(), 3);
        // 64 points centred in the 80-point media column, which starts at 120.
        QCOMPARE(three.first().left(), 128.0);
        QCOMPARE(three.last().right(), 192.0);
        QCOMPARE(three.first().size(), QSizeF(20, 20));
        // An empty id gives no tiles at all.
        QVERIFY(rects(QString()).isEmpty());
        const QList<QRectF> four = rects(QStringLiteral("1234"));
        // Four tiles span 4 * 20 + 3 * 2 = 86, so 160 - 43 = 117 to 203, wider than the 80-point
        // column.
        QCOMPARE(four.first().left(), 117.0); // reaches 3 points past both sides
        QCOMPARE(four.last().right(), 203.0);
    }

    void shorterTextCentredBesideThePicture()
    {
        const QString portrait = m_dir.filePath("portrait.png");
        QVERIFY(MediaFixtures::makePhoto(portrait, QSize(90, 160)));
        SublineItemView beside({ "001", portrait, "【a】一行", true, true, false }, m_stills);
        beside.show();
        QTRY_VERIFY_WITH_TIMEOUT(!beside.thumbnail()->image().isNull(), 30'000);
        // Resized only after the picture has arrived, because the size hint depends on the
        // picture's height.
        beside.resize(beside.sizeHint());
        // The media column: 12 + 128 (72 wide at 9:16) + 4 + 20 + 12.
        QCOMPARE(beside.height(), 176);
        const QRectF line = beside.textRect();
        QVERIFY(line.height() > 0 && line.height() < 40);
        // The one-line text is centred on the row: 176 / 2 = 88, within a point.
        QVERIFY(qAbs(line.center().y() - 88) <= 1);
        // And it is drawn there: nothing of it in the text column above that line.
        QImage drawn(beside.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Rendered onto transparency, so any pixel with alpha over 128 is ink; the scan skips two
        // pixels at top and bottom, where a first or last row draws its edge rules.
        beside.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        int firstInk = -1;
        for (int y = 2; y < drawn.height() - 2 && firstInk < 0; ++y) {
            for (int x = int(line.left()); x < int(line.right()); ++x) {
                if (drawn.pixelColor(x, y).alpha() > 128) {
                    firstInk = y;
                    break;
                }
            }
        }
        // The first ink in the text column may sit at most one pixel above the text rectangle; on
        // failure the row where it was found is printed.
        QVERIFY2(firstInk >= int(line.top()) - 1, qPrintable(QString::number(firstInk)));

        // A text taller than the picture starts at the top inset and sets the row's height.
        const QString many = QStringLiteral("行\n").repeated(12);
        // Twelve lines and no picture, so the text alone sets the height.
        SublineItemView below({ "002", QStringLiteral("/none.xyz"), many, false, true, false }, m_stills);
        below.resize(below.sizeHint());
        QCOMPARE(below.textRect().top(), 12.0);
        // The bottom inset matches the 12-point top inset, within a point.
        QVERIFY(qAbs(below.textRect().bottom() + 12 - below.height()) <= 1);
    }

    void rowsKeepTheirPictureAcrossUpdates()
    {
        const QString png = m_dir.filePath("kept.png");
        QVERIFY(MediaFixtures::makePhoto(png, QSize(120, 90)));
        SublineItemList list(
            { { "001", png, "【a】一", true, false, false }, { "002", "/x.heic", "二", false, true, false } },
            m_stills);
        list.show();
        SublineItemView* first = list.rows().first();
        // Waits for the picture so that after the update it can be checked as still loaded, not
        // reloaded.
        QTRY_VERIFY_WITH_TIMEOUT(!first->thumbnail()->image().isNull(), 30'000);
        FitItemView* picture = first->thumbnail();

        // Same ids, new flags and text: the same rows, the same picture.
        list.setItems(
            { { "001", png, "【a】一改", true, false, true }, { "002", "/x.heic", "二", false, false, false },
                { "003", "/y.heic", "三", false, true, false } });
        // Pointer equality: rows are matched by id and reused, and the thumbnail widget is the
        // same one, so its image survives the update.
        QCOMPARE(list.rows().first(), first);
        QCOMPARE(first->thumbnail(), picture);
        QVERIFY(!picture->image().isNull());
        QCOMPARE(list.rows().size(), 3);
    }

    void rulesAlongTheEdges()
    {
        const auto draw = [this](bool firstRow, bool lastRow) {
            SublineItemView row({ "001", "/none.xyz", "一行", firstRow, lastRow, false }, m_stills);
            row.resize(560, row.sizeHint().height());
            QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // The row is rendered onto transparency, so an opaque pixel (alpha over 200) can only be a
        // drawn rule.
        const auto ruled
            = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() > 200; };
        const QImage middle = draw(false, false);
        const int bottom = middle.height() - 1;
        // A middle row has no top rule, and its bottom rule is present at 121 and 539 but absent
        // at 60 and 541, so it does not reach into the left indent or up to the right edge.
        QVERIFY(!ruled(middle, 60, 0));
        QVERIFY(!ruled(middle, 60, bottom)); // not under the indent
        QVERIFY(ruled(middle, 121, bottom));
        QVERIFY(ruled(middle, 539, bottom));
        QVERIFY(!ruled(middle, 541, bottom));
        // A row that is both first and last is ruled top and bottom across its full 560 points.
        const QImage single = draw(true, true);
        QVERIFY(ruled(single, 0, 0));
        QVERIFY(ruled(single, 559, 0));
        QVERIFY(ruled(single, 0, single.height() - 1));
        QVERIFY(ruled(single, 559, single.height() - 1));
    }

    // A description may quote a file's name; a bidirectional control in it shows as an escape,
    // exactly as if the text held that escape.
    void bidiControlsInTheTextShowAsEscapes()
    {
        const auto draw = [this](const QString& text) {
            SublineItemView row({ "001", "/none.xyz", text, true, true, false }, m_stills);
            row.resize(560, row.sizeHint().height());
            QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // The images are compared pixel by pixel, so the U+202E in the text must render exactly
        // like the six literal characters of its lowercase escape.
        QCOMPARE(draw(QStringLiteral("【画面】evil\u202Egpj.mp4 里的海边")),
            draw(QStringLiteral("【画面】evil\\u202egpj.mp4 里的海边")));
    }
};

// QTEST_MAIN provides main with an application object, which the widgets in these tests need.
QTEST_MAIN(TestSublineItemView)
#include "TestSublineItemView.moc"
