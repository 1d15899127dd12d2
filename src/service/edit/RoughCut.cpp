#include "service/edit/RoughCut.h"

#include "library/DomainError.h"
#include "library/Logger.h"
#include "library/TemporaryName.h"
#include "media/budget/MediaPool.h"
#include "media/join/ClipJoiner.h"
#include "media/write/PendingFile.h"
#include "service/edit/DecimalText.h"
#include "service/edit/ErrorText.h"
#include "service/edit/FileSystem.h"
#include "service/edit/MovieName.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString REHEARSAL = QStringLiteral("REHEARSAL");
const QString DOMAIN = QStringLiteral("RehearsalService");

// The movie's picture size: the first clip's, each side made even (an odd side loses a pixel).
// Empty when a side comes to nothing.
QSize renderSize(QSize natural)
{
    return { natural.width() & ~1, natural.height() & ~1 };
}
} // namespace

RoughCut::RoughCut(QString moviesDir, Logger& logger)
    : m_moviesDir(std::move(moviesDir))
    , m_logger(logger)
{
}

void RoughCut::info(const QString& message) const
{
    m_logger.logInfo(REHEARSAL, message);
}

RoughCut::Result RoughCut::render(const QList<FitStep>& fitSteps, const QDateTime& time,
    const Cancellation& cancellation, const InputFile::Control& reading) const
{
    cancellation.check();
    info(QStringLiteral("开始粗剪视频"));
    const QString folder = QDir(m_moviesDir).filePath(QStringLiteral("ZeloX"));
    FileSystem::createFolder(folder);
    info(QStringLiteral("创建输出目录: ") + folder);
    // Movies whose joining a killed run left unfinished would lie here hidden for ever.
    PendingFile::removeStale(folder, MovieName::prefix, MovieName::extension);
    MovieName output(folder, time);
    info(QStringLiteral("输出文件路径: ") + output.path());
    // Another instance may finish a movie of the same name first: this one then takes the next.
    const PendingFile::NextName nextName = [this, &output](const QString&) {
        const QString& next = output.takeNext();
        info(QStringLiteral("输出文件路径: ") + next);
        return next;
    };
    return write(fitSteps, output.path(), nextName, cancellation, reading);
}

RoughCut::Result RoughCut::write(const QList<FitStep>& fitSteps, const QString& chosen,
    const PendingFile::NextName& nextName, const Cancellation& cancellation, InputFile::Control reading) const
{
    info(QStringLiteral("成功创建视频轨道"));
    if (!reading.stop)
        reading.stop = [cancellation] { return cancellation.isCancelled(); };
    ClipJoiner joiner(reading);
    for (qsizetype i = 0; i < fitSteps.size(); ++i) {
        cancellation.check();
        const QString clipPath = fitSteps[i].fitItem.fitURL.toLocalFile();
        info(QStringLiteral("处理第%1个视频片段: %2").arg(QString::number(i + 1), clipPath));
        const ClipJoiner::Clip clip = joiner.add(clipPath);
        info(QStringLiteral("视频片段时长: %1秒").arg(DecimalText::of(clip.seconds)));
        // A clip without a picture is left out whole: it leaves no gap and sets no size.
        if (clip.hasPicture)
            info(QStringLiteral("成功插入视频轨道"));
        else
            m_logger.logError(REHEARSAL, QStringLiteral("警告：视频片段没有视频轨道"));
    }
    info(QStringLiteral("成功创建导出会话"));

    const QSize size = joiner.isEmpty() ? QSize() : renderSize(joiner.firstSize());
    if (size.isEmpty())
        throw DomainError(DOMAIN, 10, QStringLiteral("无法获取有效的视频尺寸"));
    info(QStringLiteral("设置输出视频尺寸: (%1, %2)")
             .arg(DecimalText::of(size.width()), DecimalText::of(size.height())));
    info(QStringLiteral("已添加视频合成指令"));

    const Method method = joiner.canCopy(size) ? Method::streamCopy : Method::reencode;
    QString output;
    try {
        if (method == Method::streamCopy)
            output = joiner.copyTo(chosen, cancellation, nextName);
        else
            output = joiner.encodeTo(chosen, size, MediaPool::threadsPerJob(1), cancellation, nextName);
    } catch (const Cancellation::Cancelled&) {
        throw;
    } catch (...) {
        m_logger.logError(
            REHEARSAL, QStringLiteral("导出失败: Optional(%1)").arg(ErrorText::of(std::current_exception())));
        throw;
    }
    info(QStringLiteral("导出完成"));
    if (!QFileInfo::exists(output))
        throw DomainError(DOMAIN, -1, QStringLiteral("输出文件不存在: ") + output);
    // Where the file system could not rename it into place, the finished movie stays whole under
    // its hidden temporary name: say so, so that it is looked for there.
    if (TemporaryName::ofAny(MovieName::prefix, MovieName::extension)
            .match(QFileInfo(output).fileName())
            .hasMatch())
        m_logger.logError(
            REHEARSAL, QStringLiteral("警告：无法改为最终文件名，影片保留在临时文件名下: ") + output);
    info(QStringLiteral("完成粗剪视频: ") + output);
    return { QUrl::fromLocalFile(output), method };
}
