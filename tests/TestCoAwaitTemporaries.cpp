// g++ 12 copies a lambda or braced value made as a temporary inside a co_await expression bit for
// bit and destroys both copies, so such a temporary is named before the co_await. The compiler
// does not warn about it and a test only catches it once the type holds something to free twice:
// this reads every source of the application and points at every co_await expression that makes one.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The text with comments and string and character literals blanked out (line feeds kept, so
// positions keep their line numbers).
QString codeOnly(const QString& source)
{
    QString code = source;
    const qsizetype n = code.size();
    const auto blank = [&code](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (code[i] != QLatin1Char('\n'))
                code[i] = QLatin1Char(' ');
        }
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source[i];
        const QChar next = i + 1 < n ? source[i + 1] : QChar();
        qsizetype end = i + 1;
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            end = source.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            end = source.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"')
            && (i == 0 || !isWordChar(source[i - 1]))) {
            const qsizetype open = source.indexOf(QLatin1Char('('), i);
            const QString closing = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            end = source.indexOf(closing, open);
            end = end < 0 ? n : end + closing.size();
        } else if (c == QLatin1Char('"')
            || (c == QLatin1Char('\'') && (i == 0 || !source[i - 1].isLetterOrNumber()))) {
            // A quote after a digit is a digit separator (60'000), not a character literal.
            end = i + 1;
            while (end < n && source[end] != c) {
                if (source[end] == QLatin1Char('\\'))
                    ++end;
                ++end;
            }
            end = qMin(end + 1, n);
        } else {
            ++i;
            continue;
        }
        blank(i, end);
        i = end;
    }
    return code;
}

// The line numbers of the co_await expressions that build a braced value or a lambda. An
// expression runs from "co_await" to the first ";" outside brackets, or to the bracket that closes
// around it: a comma may separate template arguments, and a temporary made further on in the same
// statement lives across the suspension all the same.
QList<int> temporariesInCoAwait(const QString& source)
{
    const QString code = codeOnly(source);
    static const QRegularExpression coAwait(QStringLiteral("\\bco_await\\b"));
    QList<int> lines;
    for (auto it = coAwait.globalMatch(code); it.hasNext();) {
        const qsizetype start = it.next().capturedEnd();
        int depth = 0;
        bool found = false;
        for (qsizetype i = start; i < code.size() && !found; ++i) {
            const QChar c = code[i];
            if (c == QLatin1Char('{')
                || (c == QLatin1Char('[') && (i + 1 >= code.size() || code[i + 1] != QLatin1Char('[')))) {
                // A brace is always a braced value or a lambda's body here; a bracket that follows
                // no name or closing bracket opens a lambda rather than a subscript.
                qsizetype before = i - 1;
                while (before >= start && code[before].isSpace())
                    --before;
                const bool subscript = c == QLatin1Char('[') && before >= start
                    && (isWordChar(code[before]) || code[before] == QLatin1Char(')')
                        || code[before] == QLatin1Char(']'));
                found = !subscript;
            }
            if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
                if (--depth < 0)
                    break;
            } else if (depth == 0 && c == QLatin1Char(';')) {
                break;
            }
        }
        if (found)
            lines.append(int(code.left(start).count(QLatin1Char('\n'))) + 1);
    }
    return lines;
}

// The source tree this build was configured from.
QString sourceDir()
{
    QFile cache(qEnvironmentVariable("ZELOX_BUILD_DIR") + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression home(
        QStringLiteral("^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$"), QRegularExpression::MultilineOption);
    return home.match(QString::fromUtf8(cache.readAll())).captured(1).trimmed();
}
} // namespace

class TestCoAwaitTemporaries : public QObject {
    Q_OBJECT
private slots:
    void findsTemporariesInCoAwait_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("braced value")
            << "x = co_await f(QStringLiteral(\"/p\"), EmptyBody {});" << QList<int> { 1 };
        QTest::newRow("after template arguments")
            << "co_await request<bool, EmptyBody>(path, EmptyBody {});" << QList<int> { 1 };
        QTest::newRow("braced list") << "co_await f({ 1, 2 });" << QList<int> { 1 };
        QTest::newRow("lambda") << "co_await run([=] { return 1; });" << QList<int> { 1 };
        QTest::newRow("over lines") << "a;\nco_return co_await f(\n    x, T {});" << QList<int> { 2 };
        QTest::newRow("named first") << "const EmptyBody body;\nco_await f(path, body);" << QList<int> {};
        QTest::newRow("block after the condition")
            << "if (!co_await ready()) {\n    x = T {};\n}" << QList<int> {};
        QTest::newRow("subscript") << "co_await f(list[i], m[\"k\"]);" << QList<int> {};
        QTest::newRow("brace in a text or comment")
            << "co_await f(\"{}\", '{', R\"x({)x\" /* { */); // {" << QList<int> {};
        QTest::newRow("digit separator") << "int n = 60'000;\nco_await f(T {});" << QList<int> { 2 };
        QTest::newRow("lambda after the statement") << "co_await f(a);\nauto g = [] {};" << QList<int> {};
    }

    void findsTemporariesInCoAwait()
    {
        QFETCH(QString, source);
        QFETCH(QList<int>, lines);
        QCOMPARE(temporariesInCoAwait(source), lines);
    }

    void theSourceTreeNamesItsTemporaries()
    {
        const QString root = sourceDir();
        QVERIFY2(QFileInfo(root + QStringLiteral("/src")).isDir(), qPrintable(root));
        QStringList findings;
        int files = 0;
        QDirIterator it(root + QStringLiteral("/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            for (int line : temporariesInCoAwait(QString::fromUtf8(file.readAll())))
                findings.append(
                    QDir(root).relativeFilePath(file.fileName()) + QLatin1Char(':') + QString::number(line));
        }
        QVERIFY(files > 0);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestCoAwaitTemporaries)
#include "TestCoAwaitTemporaries.moc"
