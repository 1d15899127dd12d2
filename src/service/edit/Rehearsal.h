#pragma once

#include "library/Cancellation.h"
#include "service/edit/ClipItem.h"
#include "service/edit/FitStep.h"
#include "service/edit/RehearsalItem.h"
#include "service/edit/SmplStep.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

class Fit;
class Logger;
class MediaPool;
class NarvoClient;

// The rough-cut composer. A first cut numbers the described sample frames of a batch, asks the
// planning service to choose and order them (one line per frame: its id and its description),
// fits each chosen source once and renders the fitted clips in the plan's order into one movie; a
// revision asks the service for a new plan from the user's wish, drawn from the steps of the
// current plan, and fits and renders again. Progress goes to the business log under "REHEARSAL".
// Coroutines on the calling (main) thread; fitting and rendering run on the media pool. Once the
// caller's cancellation is cancelled, no request, fit or render starts any more, a render under
// way stops and leaves no movie, and the call throws Cancellation::Cancelled.
class Rehearsal {
public:
    using Clock = std::function<QDateTime()>;
    // Called with the path of a chosen source whose fitting failed, as the cut goes on without it
    // (or ends, when no clip is left). Runs on the calling thread.
    using SkipCallback = std::function<void(const QString& path)>;
    // Whether the planning service holds the list of the cut a revision starts from: `held` when
    // that cut's plan exchange was the last to reach it; `unknown` when a later run's plan request
    // may have reached it (its reply lost, or the run ended without its cut).
    enum class PlanContext { held, unknown };

    // A composer that renders on `media` and whose movies go to `moviesDir` + "/ZeloX", named
    // after `clock`'s local time.
    Rehearsal(MediaPool& media, NarvoClient& narvoClient, Fit& fitShared, QString moviesDir, Logger& logger,
        Clock clock);
    virtual ~Rehearsal() = default;
    Rehearsal(const Rehearsal&) = delete;
    Rehearsal& operator=(const Rehearsal&) = delete;

    // The first rough cut of `clipItems`, whose samples the sampling worker has described.
    // `projId` goes to the service and, with `userId`, names the fit folder. `skipped` hears of
    // every chosen source left out because it could not be fitted. Fails with the planning call's
    // error, with domain "RehearsalService" code 12 (before any request) when no sample has a
    // description, code 11 when no chosen source could be fitted (or nothing was chosen), or with
    // the renderer's error.
    virtual QCoro::Task<RehearsalItem> process(QString userId, QString projId, QList<ClipItem> clipItems,
        Cancellation cancellation = {}, SkipCallback skipped = {});
    // `rehearsal` revised by the user's wish `text`: the new plan, clips and movie, its title and
    // narrative kept. With `context` unknown, the cut's own steps are sent as a plan first (their
    // ids and descriptions, in plan order, each once) and that reply is not read: the wish's reply
    // is matched against the cut's steps all the same. The caller's rough cut is replaced by the
    // result only on success, so a failure leaves it as it was. Fails like process, or with the
    // error of either planning call.
    virtual QCoro::Task<RehearsalItem> botUpdate(RehearsalItem rehearsal, QString userId, QString projId,
        QString text, Cancellation cancellation = {}, PlanContext context = PlanContext::held);

private:
    // The numbered candidates of `items` and the service's plan from them, in the reply's order.
    QCoro::Task<QList<SmplStep>> genSteps(QString projId, QList<ClipItem> items, Cancellation cancellation);
    // Sends `plan`'s steps to the service as a plan request, so that it holds their list again;
    // its reply is not read.
    QCoro::Task<> resendSteps(QString projId, QList<SmplStep> plan, Cancellation cancellation);
    // Fits each distinct source of `steps` once and yields one clip per step whose source was
    // fitted, in plan order, so a repeated step or two steps of one source repeat the clip.
    // `skipped` hears of each source that was not fitted.
    QCoro::Task<QList<FitStep>> genFitSteps(QString userId, QString projId, QList<SmplStep> steps,
        Cancellation cancellation, SkipCallback skipped);
    // Renders the clips into one movie on the media pool and yields its address.
    QCoro::Task<QUrl> rough(QList<FitStep> fitSteps, Cancellation cancellation);
    // Fits and renders `plan` and yields `rehearsal` carrying the plan, its clips and the movie.
    QCoro::Task<RehearsalItem> compose(RehearsalItem rehearsal, QString userId, QString projId,
        QList<SmplStep> plan, Cancellation cancellation, SkipCallback skipped);

    // `description` on one line, each line break in it (CR LF counted once) a blank: the plan
    // text is one line per described clip, and a break would start a line that is no clip.
    static QString oneLine(const QString& description);
    // The ids a reply's content names, in order.
    static QStringList stepIds(const QString& content);
    // For each id, the offered step with that seqId; unknown ids are dropped.
    static QList<SmplStep> matchSteps(const QStringList& ids, const QList<SmplStep>& offered);

    MediaPool& m_media;
    NarvoClient& m_narvoClient;
    Fit& m_fitShared;
    QString m_moviesDir;
    Logger& m_logger;
    Clock m_clock;
};
