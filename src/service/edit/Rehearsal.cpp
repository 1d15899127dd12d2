#include "service/edit/Rehearsal.h"

#include "client/narvo/NarvoClient.h"
#include "library/DomainError.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "service/edit/DecimalText.h"
#include "service/edit/ErrorText.h"
#include "service/edit/MediaItem.h"
#include "service/edit/RoughCut.h"
#include "service/edit/fit/Fit.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <optional>

namespace {
const QString REHEARSAL = QStringLiteral("REHEARSAL");

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: // line feed
    case 0x0B: // vertical tab
    case 0x0C: // form feed
    case 0x0D: // carriage return
    case 0x1C: // file, group and record separators: line ends to some readers too
    case 0x1D:
    case 0x1E:
    case 0x85: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}
} // namespace

Rehearsal::Rehearsal(MediaPool& media, NarvoClient& narvoClient, Fit& fitShared, QString moviesDir,
    Logger& logger, Clock clock)
    : m_media(media)
    , m_narvoClient(narvoClient)
    , m_fitShared(fitShared)
    , m_moviesDir(std::move(moviesDir))
    , m_logger(logger)
    , m_clock(std::move(clock))
{
}

QCoro::Task<RehearsalItem> Rehearsal::process(QString userId, QString projId, QList<ClipItem> clipItems,
    Cancellation cancellation, SkipCallback skipped)
{
    cancellation.check();
    m_logger.logInfo(REHEARSAL, QStringLiteral("开始生成Rehearsal"));
    const double created = static_cast<double>(m_clock().toMSecsSinceEpoch()) / 1000.0;
    RehearsalItem rehearsal(
        QStringLiteral("Rehearsal_") + DecimalText::of(created), QString(), {}, {}, QUrl());
    const QList<SmplStep> plan = co_await genSteps(projId, clipItems, cancellation);
    cancellation.check();
    RehearsalItem result
        = co_await compose(std::move(rehearsal), userId, projId, plan, cancellation, std::move(skipped));
    m_logger.logInfo(REHEARSAL, QStringLiteral("生成成功Rehearsal"));
    co_return result;
}

QCoro::Task<RehearsalItem> Rehearsal::botUpdate(RehearsalItem rehearsal, QString userId, QString projId,
    QString text, Cancellation cancellation, PlanContext context)
{
    cancellation.check();
    m_logger.logInfo(REHEARSAL, QStringLiteral("开始调整更新"));
    // The wish is planned against the list the service was sent last: it must be this cut's.
    if (context == PlanContext::unknown) {
        co_await resendSteps(projId, rehearsal.smplSteps, cancellation);
        cancellation.check();
    }
    const ChatResponse reply = co_await m_narvoClient.botRegenSteps(projId, text, cancellation);
    cancellation.check();
    m_logger.logInfo(REHEARSAL, QStringLiteral("agent更新返回: ") + reply.content);
    // Only steps of the current plan can be chosen again.
    const QList<SmplStep> plan = matchSteps(stepIds(reply.content), rehearsal.smplSteps);
    // A revision has no tiles: the log line tells of a source left out.
    SkipCallback skipped;
    RehearsalItem result
        = co_await compose(std::move(rehearsal), userId, projId, plan, cancellation, std::move(skipped));
    m_logger.logInfo(REHEARSAL, QStringLiteral("完成调整更新"));
    co_return result;
}

QCoro::Task<RehearsalItem> Rehearsal::compose(RehearsalItem rehearsal, QString userId, QString projId,
    QList<SmplStep> plan, Cancellation cancellation, SkipCallback skipped)
{
    const QList<FitStep> clips = co_await genFitSteps(userId, projId, plan, cancellation, std::move(skipped));
    cancellation.check();
    const QUrl movie = co_await rough(clips, cancellation);
    rehearsal.smplSteps = plan;
    rehearsal.fitSteps = clips;
    rehearsal.finVideo = movie;
    co_return rehearsal;
}

QCoro::Task<QList<SmplStep>> Rehearsal::genSteps(
    QString projId, QList<ClipItem> items, Cancellation cancellation)
{
    QList<SmplStep> candidates;
    QString text;
    for (const ClipItem& clip : items) {
        for (const SmplItem& sample : clip.smplItems) {
            if (sample.subline.isEmpty())
                continue;
            const QString seqId = QString::asprintf("RID-%03d", static_cast<int>(candidates.size()) + 1);
            text += seqId + QLatin1Char(' ') + oneLine(sample.subline) + QLatin1Char('\n');
            candidates.append(SmplStep(seqId, sample));
        }
    }
    // Nothing described (every frame's upload or description failed): there is nothing to plan
    // with, and a request with an empty text would only bring back an empty plan.
    if (candidates.isEmpty())
        throw DomainError(QStringLiteral("RehearsalService"), 12, QStringLiteral("没有可规划的素材描述"));
    ChatResponse reply;
    try {
        reply = co_await m_narvoClient.genSteps(projId, text, cancellation);
    } catch (const Cancellation::Cancelled&) {
        throw;
    } catch (...) {
        // Passed on: a failed request is no empty plan.
        m_logger.logError(
            REHEARSAL, QStringLiteral("生成粗剪计划失败: ") + ErrorText::of(std::current_exception()));
        throw;
    }
    m_logger.logInfo(REHEARSAL, reply.content);
    co_return matchSteps(stepIds(reply.content), candidates);
}

QCoro::Task<> Rehearsal::resendSteps(QString projId, QList<SmplStep> plan, Cancellation cancellation)
{
    QSet<QString> sent;
    QString text;
    for (const SmplStep& step : plan) {
        // A step the plan repeats is one clip of the list.
        if (sent.contains(step.seqId))
            continue;
        sent.insert(step.seqId);
        text += step.seqId + QLatin1Char(' ') + oneLine(step.smplItem.subline) + QLatin1Char('\n');
    }
    m_logger.logInfo(REHEARSAL, QStringLiteral("重新发送当前粗剪的素材列表: %1个").arg(sent.size()));
    // The reply's plan is not this cut's order to keep: the wish that follows decides.
    co_await m_narvoClient.genSteps(projId, text, cancellation);
}

QCoro::Task<QList<FitStep>> Rehearsal::genFitSteps(
    QString userId, QString projId, QList<SmplStep> steps, Cancellation cancellation, SkipCallback skipped)
{
    // Each source once, in the order of its first step, whose id its clip carries.
    QList<MediaItem> sources;
    QHash<QString, QString> firstSeqId;
    for (const SmplStep& step : steps) {
        const QString path = step.smplItem.originURL.toLocalFile();
        if (firstSeqId.contains(path))
            continue;
        firstSeqId.insert(path, step.seqId);
        sources.append(MediaItem::fromUrl(QUrl::fromLocalFile(path)));
    }
    const Fit::Result fitted = co_await m_fitShared.batchFit(userId, projId, sources, cancellation);
    cancellation.check();

    QHash<QString, FitStep> clipOf;
    for (const MediaItem& source : sources) {
        const std::optional<FitItem> clip = fitted.value(source.path);
        if (!clip) {
            m_logger.logError(REHEARSAL, QStringLiteral("跳过处理失败的视频: ") + source.path);
            if (skipped)
                skipped(source.path);
            continue;
        }
        clipOf.insert(source.path, FitStep(firstSeqId.value(source.path), *clip));
    }
    QList<FitStep> clips;
    for (const SmplStep& step : steps) {
        const auto clip = clipOf.constFind(step.smplItem.originURL.toLocalFile());
        if (clip != clipOf.constEnd())
            clips.append(*clip);
    }
    if (clips.isEmpty())
        throw DomainError(QStringLiteral("RehearsalService"), 11, QStringLiteral("所有视频处理都失败了"));
    co_return clips;
}

QCoro::Task<QUrl> Rehearsal::rough(QList<FitStep> fitSteps, Cancellation cancellation)
{
    const RoughCut renderer(m_moviesDir, m_logger);
    const QDateTime time = m_clock();
    auto work = [renderer, fitSteps, time, cancellation, reading = m_media.reading(cancellation)] {
        return renderer.render(fitSteps, time, cancellation, reading).movie;
    };
    const QUrl movie = co_await m_media.run(std::move(work));
    // Called off just as the movie was finished: nobody will see it.
    if (cancellation.isCancelled()) {
        QFile::remove(movie.toLocalFile());
        throw Cancellation::Cancelled();
    }
    co_return movie;
}

QString Rehearsal::oneLine(const QString& description)
{
    QString line;
    line.reserve(description.size());
    for (qsizetype i = 0; i < description.size(); ++i) {
        const QChar c = description.at(i);
        if (!isLineBreak(c)) {
            line.append(c);
            continue;
        }
        line.append(QLatin1Char(' '));
        // CR LF is one break.
        if (c == QLatin1Char('\r') && i + 1 < description.size()
            && description.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    return line;
}

QStringList Rehearsal::stepIds(const QString& content)
{
    // No id holds white space, so the pieces are trimmed like the whole: "RID-001, RID-002"
    // names two steps.
    QStringList ids;
    for (const QString& piece : content.split(QLatin1Char(','))) {
        const QString id = piece.trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QList<SmplStep> Rehearsal::matchSteps(const QStringList& ids, const QList<SmplStep>& offered)
{
    QHash<QString, qsizetype> byId; // later steps of one id replace earlier ones
    for (qsizetype i = 0; i < offered.size(); ++i)
        byId.insert(offered[i].seqId, i);
    QList<SmplStep> plan;
    for (const QString& id : ids) {
        if (const auto found = byId.constFind(id); found != byId.constEnd())
            plan.append(offered[*found]);
    }
    return plan;
}
