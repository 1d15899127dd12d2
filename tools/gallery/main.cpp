// zelox-gallery: opens one design-time screen of the application library by name.
//
//   zelox-gallery --list
//   zelox-gallery NAME [--media DIR] [--grab FILE.png [--after SECONDS]]
//
// Without --media, small sample movies and a photo are made in a temporary folder first.
#include "media/budget/MediaPool.h"
#include "preview/PreviewCatalog.h"
#include "preview/PreviewEnvironment.h"
#include "preview/PreviewSampleMedia.h"
#include "viewmodel/AppOwner.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QFont>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent>
#include <cmath>
#include <exception>
#include <memory>

namespace {
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Makes the sample media on the media pool and waits for it. A failure is reported and the
// screens then show their placeholders.
void makeSampleMedia(MediaPool& media, const QString& dir)
{
    auto work = [dir] { return PreviewSampleMedia::generate(dir); };
    QFuture<QStringList> future = QtConcurrent::run(media.pool(), std::move(work));
    std::exception_ptr failure;
    try {
        future.waitForFinished();
        future.result();
    } catch (const QUnhandledException& wrapped) {
        // QtConcurrent wraps every exception that is not a QException.
        failure = wrapped.exception() ? wrapped.exception() : std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        err() << "zelox-gallery: no sample media: " << error.what() << Qt::endl;
    } catch (...) {
        err() << "zelox-gallery: no sample media" << Qt::endl;
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Listing needs no display, so it is answered before the window system is reached.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--list") == 0) {
            QTextStream out(stdout);
            for (const PreviewCatalog::Entry& entry : PreviewCatalog::entries())
                out << entry.name << Qt::endl;
            return 0;
        }
    }

    QApplication app(argc, argv);
    // Settings and secrets apart from the app's own, so no preview touches the signed-in session.
    PreviewEnvironment::nameTheProgram();
    QFont font = QApplication::font();
    font.setFamilies({ QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji") });
    QApplication::setFont(font);

    // What the screens show their view models from, gone before the application.
    AppOwner owner;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows one design-time screen of ZeloX by name."));
    parser.addHelpOption();
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Print the names of the screens."));
    const QCommandLineOption media(QStringLiteral("media"),
        QStringLiteral("Take sample movies and photos from DIR instead of making them."),
        QStringLiteral("DIR"));
    const QCommandLineOption grab(QStringLiteral("grab"),
        QStringLiteral("Write the window to FILE.png and exit."), QStringLiteral("FILE.png"));
    const QCommandLineOption after(QStringLiteral("after"),
        QStringLiteral("With --grab: wait SECONDS after showing the window (default 0)."),
        QStringLiteral("SECONDS"), QStringLiteral("0"));
    parser.addOptions({ list, media, grab, after });
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The screen to show (see --list)."));
    parser.process(app);

    QTextStream out(stdout);
    if (parser.isSet(list)) {
        for (const PreviewCatalog::Entry& entry : PreviewCatalog::entries())
            out << entry.name << Qt::endl;
        return 0;
    }
    const QStringList names = parser.positionalArguments();
    if (names.size() != 1) {
        err() << parser.helpText();
        return 2;
    }
    const PreviewCatalog::Entry* entry = PreviewCatalog::find(names.first());
    if (!entry) {
        err() << "zelox-gallery: no screen named \"" << names.first() << "\" (see --list)" << Qt::endl;
        return 2;
    }
    bool afterOk = false;
    const double afterSeconds = parser.value(after).toDouble(&afterOk);
    if (!afterOk || !std::isfinite(afterSeconds) || afterSeconds < 0) {
        err() << "zelox-gallery: --after wants a number of seconds" << Qt::endl;
        return 2;
    }

    QTemporaryDir sampleDir;
    if (parser.isSet(media)) {
        const QString dir = parser.value(media);
        if (!QFileInfo(dir).isDir()) {
            err() << "zelox-gallery: no folder " << dir << Qt::endl;
            return 2;
        }
        PreviewEnvironment::setMediaDir(QFileInfo(dir).absoluteFilePath());
    } else {
        if (!sampleDir.isValid()) {
            err() << "zelox-gallery: no temporary folder: " << sampleDir.errorString() << Qt::endl;
            return 1;
        }
        makeSampleMedia(owner.media(), sampleDir.path());
        PreviewEnvironment::setMediaDir(sampleDir.path());
    }

    std::unique_ptr<QWidget> window(entry->make(owner));
    window->setWindowTitle(QStringLiteral("zelox-gallery: ") + entry->name);
    if (entry->size.isValid())
        window->resize(entry->size);
    window->show();

    int exitCode = 0;
    if (parser.isSet(grab)) {
        const QString file = parser.value(grab);
        const int delay = static_cast<int>(std::lround(afterSeconds * 1000.0));
        QTimer::singleShot(delay, window.get(), [shown = window.get(), file, &exitCode] {
            if (!shown->grab().save(file, "PNG")) {
                err() << "zelox-gallery: cannot write " << file << Qt::endl;
                exitCode = 1;
            }
            QApplication::quit();
        });
    }
    const int loop = app.exec();
    return exitCode != 0 ? exitCode : loop;
}
