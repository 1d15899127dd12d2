/*
 * Tests the helpers that derive names for edited media: splitting a file name into base and
 * extension, shortening a derived name to a byte limit around a digest, giving each source in a
 * batch its own output name, and turning user and project names into single path components under
 * a documents folder. Each data function fills a table of rows, and the slot of the same name
 * without the suffix runs once per row, reading columns with QFETCH or comparing with QTEST. The
 * last test also expects DomainError from ProjectFolder::path.
 */
#include "library/DomainError.h"
#include "service/edit/BatchFileNames.h"
#include "service/edit/PathName.h"
#include "service/edit/ProjectFolder.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextBoundaryFinder>

using Wanted = QList<std::pair<QString, QString>>;
using Names = QHash<QString, QString>;

class TestFolderNames : public QObject {
    Q_OBJECT
private slots:
    // Only the last dot splits the name. A dot that begins the name does not count, so ".profile"
    // is all base. A trailing dot gives an empty extension and is dropped from the base.
    void pathNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("base");
        QTest::newRow("plain") << "beach.mov"
                               << "mov"
                               << "beach";
        QTest::newRow("two dots") << "holiday.trip.MP4"
                                  << "MP4"
                                  << "holiday.trip";
        QTest::newRow("none") << "clip"
                              << ""
                              << "clip";
        QTest::newRow("trailing dot") << "clip."
                                      << ""
                                      << "clip";
        QTest::newRow("hidden file") << ".profile"
                                     << ""
                                     << ".profile";
    }
    // The name must come back unchanged from under any folder, so lastComponent takes everything
    // after the final slash.
    void pathNames()
    {
        QFETCH(QString, name);
        QTEST(PathName::extension(name), "extension");
        QTEST(PathName::deletingExtension(name), "base");
        QCOMPARE(PathName::lastComponent("/some/folder/" + name), name);
    }

    // A derived name too long for the file system keeps the start and end of the source's part,
    // whole characters only, around a digest of that part.
    void limitedNames_data()
    {
        QTest::addColumn<QString>("middle");
        QTest::addColumn<int>("maxBytes");
        const QString family
            = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
        QTest::newRow("fits") << QStringLiteral("beach") << 20;
        QTest::newRow("exactly fits") << QString(12, QLatin1Char('a')) << 20;
        QTest::newRow("83 CJK characters") << QString(83, QChar(0x6D77)) << PathName::maxFileNameBytes;
        // Each repeat is 15 one-byte characters, so 30 repeats make 450 bytes, far over 247.
        QTest::newRow("control characters") << QStringLiteral("line\nfeed\r\x1b[31m").repeated(30) << 247;
        QTest::newRow("emoji sequences") << family.repeated(20) << 100;
        // Each repeat is a one-byte letter plus a two-byte combining accent, 300 bytes in all. The
        // grapheme checks below fail if a cut parts a letter from its accent.
        QTest::newRow("combining marks") << QStringLiteral("e\u0301").repeated(100) << 60;
        // FIT_, two tildes, eight hex digits and .mov already take 4 + 1 + 8 + 1 + 4 = 18 bytes.
        // That leaves one byte of the 30-byte middle for head and tail together.
        QTest::newRow("no room but the digest") << QStringLiteral("abcdef").repeated(5) << 19;
    }
    // A name that fits is returned as prefix + middle + suffix. "exactly fits" is 4 + 12 + 4 = 20
    // bytes against a limit of 20, so reaching the limit does not force shortening. Otherwise the
    // name must read FIT_head~eight hex digits~tail.mov, with head a start and tail an end of the
    // middle.
    void limitedNames()
    {
        QFETCH(QString, middle);
        QFETCH(int, maxBytes);
        const QString prefix = QStringLiteral("FIT_");
        const QString suffix = QStringLiteral(".mov");
        const QString name = PathName::limited(prefix, middle, suffix, maxBytes);
        QVERIFY(name.toUtf8().size() <= maxBytes);
        if ((prefix + middle + suffix).toUtf8().size() <= maxBytes) {
            QCOMPARE(name, prefix + middle + suffix);
            return;
        }
        // The pattern is static, so it is compiled once for all rows. DotMatchesEverything lets
        // the captures cross any newline kept from the middle.
        static const QRegularExpression shape(QStringLiteral("^FIT_(.*)~([0-9a-f]{8})~(.*)\\.mov$"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch parts = shape.match(name);
        QVERIFY2(parts.hasMatch(), qPrintable(name));
        const QString head = parts.captured(1);
        const QString tail = parts.captured(3);
        QVERIFY(middle.startsWith(head));
        QVERIFY(middle.endsWith(tail));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, middle);
        // The positions are UTF-16 indexes into middle, and these match head.size() because head
        // is its start. A cut inside a surrogate pair or before a combining mark is not a grapheme
        // boundary.
        finder.setPosition(head.size());
        QVERIFY(finder.isAtBoundary());
        finder.setPosition(middle.size() - tail.size());
        QVERIFY(finder.isAtBoundary());
        // The room is used, but for less than a character at either cut.
        QVERIFY(name.toUtf8().size() > maxBytes - 2 * 25);
        // Another middle of the same start and end gives another name.
        QString other = middle;
        // The digest covers the whole part, so a change that may leave both kept ends alike must
        // still change the name.
        other[other.size() / 2] = QLatin1Char('#');
        QVERIFY(PathName::limited(prefix, other, suffix, maxBytes) != name);
    }

    // The first source to want a name keeps it. Later ones get _2, _3 and so on, placed before the
    // extension, or at the end when there is none.
    void batchFileNames_data()
    {
        QTest::addColumn<Wanted>("wanted");
        QTest::addColumn<Names>("names");
        QTest::newRow("no collision") << Wanted { { "/a/x.mp4", "FIT_x.mov" }, { "/a/y.jpg", "FIT_y.mov" } }
                                      << Names { { "/a/x.mp4", "FIT_x.mov" }, { "/a/y.jpg", "FIT_y.mov" } };
        QTest::newRow("extensions and folders")
            << Wanted { { "/a/x.mp4", "FIT_x.mov" }, { "/a/x.mov", "FIT_x.mov" },
                   { "/b/x.mp4", "FIT_x.mov" } }
            << Names { { "/a/x.mp4", "FIT_x.mov" }, { "/a/x.mov", "FIT_x_2.mov" },
                   { "/b/x.mp4", "FIT_x_3.mov" } };
        // A repeated source path is one entry, so it neither collides with itself nor takes a
        // suffix.
        QTest::newRow("same path twice") << Wanted { { "/a/x.mp4", "FIT_x.mov" },
            { "/a/x.mp4", "FIT_x.mov" } } << Names { { "/a/x.mp4", "FIT_x.mov" } };
        // /a/x.jpg would be next for FIT_x_2.mov, but /a/x_2.mp4 asks for that name itself, so the
        // numbering skips to _3.
        QTest::newRow("a suffix never takes another source's own name")
            << Wanted { { "/a/x.mp4", "FIT_x.mov" }, { "/a/x.jpg", "FIT_x.mov" },
                   { "/a/x_2.mp4", "FIT_x_2.mov" } }
            << Names { { "/a/x.mp4", "FIT_x.mov" }, { "/a/x.jpg", "FIT_x_3.mov" },
                   { "/a/x_2.mp4", "FIT_x_2.mov" } };
        QTest::newRow("no extension")
            << Wanted { { "/a/x", "x" }, { "/b/x", "x" } } << Names { { "/a/x", "x" }, { "/b/x", "x_2" } };
        // The %1 stays as literal text and is not filled in as a placeholder.
        QTest::newRow("percent signs stay")
            << Wanted { { "/a/%1.mp4", "FIT_%1.mov" }, { "/b/%1.mp4", "FIT_%1.mov" } }
            << Names { { "/a/%1.mp4", "FIT_%1.mov" }, { "/b/%1.mp4", "FIT_%1_2.mov" } };
    }
    void batchFileNames()
    {
        QFETCH(Wanted, wanted);
        QTEST(BatchFileNames::assign(wanted), "names");
    }

    // Slashes, backslashes and control characters, NUL included, each become one underscore. An
    // empty or dots-only component would name the folder or its parent, so it turns into
    // underscores, while dots inside a longer name stay.
    void safeComponents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("display name") << "张三 Zhang"
                                      << "张三 Zhang";
        QTest::newRow("guest") << "ZELO_GUEST"
                               << "ZELO_GUEST";
        QTest::newRow("project id") << "PROJ_1a2b"
                                    << "PROJ_1a2b";
        QTest::newRow("dots inside") << "a.b..c"
                                     << "a.b..c";
        QTest::newRow("empty") << ""
                               << "_";
        QTest::newRow("dot") << "."
                             << "_";
        QTest::newRow("dot dot") << ".."
                                 << "__";
        QTest::newRow("climbing") << "../../etc"
                                  << ".._.._etc";
        QTest::newRow("separators") << "a/b\\c"
                                    << "a_b_c";
        QTest::newRow("control characters") << QString("x\ny\tz") + QChar(0) << "x_y_z_";
    }
    void safeComponents()
    {
        QFETCH(QString, name);
        QTEST(ProjectFolder::safeComponent(name), "safe");
    }

    // The base, user and project join with single slashes even when the base ends in one. User and
    // project pass through safeComponent, so "../.." and "/" cannot leave the base. A climbing
    // last argument throws DomainError instead of being cleaned, and so does an empty base.
    void projectFolderStaysInsideDocuments()
    {
        QCOMPARE(ProjectFolder::path("/home/u/Documents", "张三", "PROJ_1", "_FIT"),
            QStringLiteral("/home/u/Documents/张三/PROJ_1/_FIT"));
        QCOMPARE(ProjectFolder::path("/home/u/Documents/", "../..", "/", "_SMPL"),
            QStringLiteral("/home/u/Documents/.._../_/_SMPL"));
        QCOMPARE(ProjectFolder::path("/home/u/Documents", "..", "..", "_FIT"),
            QStringLiteral("/home/u/Documents/__/__/_FIT"));
        QVERIFY_THROWS_EXCEPTION(DomainError, ProjectFolder::path("", "u", "p", "_FIT"));
        QVERIFY_THROWS_EXCEPTION(
            DomainError, ProjectFolder::path("/home/u/Documents", "u", "p", "../../../x"));
    }
};

// Runs each private slot as a test under a QCoreApplication, so no display is needed. The moc
// output included next supplies the meta-object for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestFolderNames)
#include "TestFolderNames.moc"
