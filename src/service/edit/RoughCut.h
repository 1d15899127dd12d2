#pragma once

#include "library/Cancellation.h"
#include "media/read/InputFile.h"
#include "media/write/PendingFile.h"
#include "service/edit/FitStep.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

class Logger;

// Renders a rough cut: joins the fitted clips of a plan end to end into one movie without sound,
// "zelo_<yyyyMMddHHmmss>.mov" in the "ZeloX" folder of the Movies folder. Clips that all share
// the fitting worker's format are joined by copying their packets; any other mix is decoded and
// encoded again at 30 fps into the first clip's size, each clip fitted into it. Every stage goes
// to the business log under "REHEARSAL".
class RoughCut {
public:
    enum class Method { streamCopy, reencode };
    struct Result {
        QUrl movie;
        Method method;
    };

    RoughCut(QString moviesDir, Logger& logger);

    // Joins the clips of `fitSteps` in list order into a movie named after `time` and yields its
    // address. A name that is taken gets a numbered suffix ("zelo_…_2.mov"), also one taken
    // while the movie was written; the movie appears under it only when complete, and a failed
    // or killed render leaves nothing there. Where the file system cannot rename it into place
    // (PendingFile), the finished movie stays under its hidden temporary name, which the address
    // and a warning in the log give. Before
    // writing, it removes the temporary files that killed renders left in the folder. Clips
    // without a picture are left out. Fails with domain "RehearsalService" code 10 when no clip
    // has a picture of a usable size, or with the error of the step that failed. Once
    // `cancellation` is cancelled the render stops at its next clip or picture with
    // Cancellation::Cancelled and leaves no movie; so does it once `reading` stops a read of a
    // clip (without a stop of its own, the clips' reads stop with the cancellation). Blocking:
    // run it on the media pool.
    Result render(const QList<FitStep>& fitSteps, const QDateTime& time,
        const Cancellation& cancellation = {}, const InputFile::Control& reading = {}) const;

private:
    Result write(const QList<FitStep>& fitSteps, const QString& chosen, const PendingFile::NextName& nextName,
        const Cancellation& cancellation, InputFile::Control reading) const;
    void info(const QString& message) const;

    QString m_moviesDir;
    Logger& m_logger;
};
