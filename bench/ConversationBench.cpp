// A conversation of 20 and one of 2,000 mixed messages (requests, tile grids, assistant texts,
// per-clip rows with pictures, finished-video cards), each in fresh processes (the median of
// several): shown and scrolled to its newest message, scrolled to the top in 400-point steps and
// back, hidden and shown again, one tile state change, one typing tick, then 2 s at rest. What
// the long one may cost against the short one, and what must not happen at all:
//   - resident memory after the whole scroll: at most 2 times;
//   - main-thread time of one tile state change and of one typing tick: at most 2 times each;
//   - the worst scroll step of the long one: at most 16 ms of main-thread time (the line names
//     the kinds of rows that step built, so a slip names its cause);
//   - stills decoded by hiding and showing the list: none;
//   - timer wake-ups during the rest: none.
#include "service/edit/StillCache.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viewmodel/conversation/Message.h"
#include "viz/ConversationColumn.h"
#include "viz/MessageView.h"
#include "viz/TavorinScrollView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {
constexpr int SMALL = 20;
constexpr int LARGE = 2000;
constexpr int RUNS = 5;
constexpr int STEP = 400;
constexpr int HEIGHT = 800;
constexpr int REPEATS = 7; // of each single change, for a steady median
constexpr int REST_MS = 2000;
constexpr double RATIO_LIMIT = 2.0;
constexpr double STEP_LIMIT_MS = 16.0;

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Resident memory of the process now, in KB.
qint64 residentKb()
{
    QFile file("/proc/self/status");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QString loadAverage()
{
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

QString dataDir()
{
    return qEnvironmentVariable("ZELOX_BUILD_DIR", QDir::currentPath()) + "/bench-data/conversation";
}

void makeInputs()
{
    const QString dir = dataDir();
    QDir().mkpath(dir);
    if (!QFileInfo::exists(dir + "/clip.mp4")
        && !MediaFixtures::makeVideo(dir + "/clip.mp4", { .size = QSize(1280, 720), .seconds = 2.0 }))
        qFatal("could not make the clip");
    if (!QFileInfo::exists(dir + "/photo.jpg")
        && !MediaFixtures::makePhoto(dir + "/photo.jpg", QSize(3000, 4000)))
        qFatal("could not make the photo");
    if (!QFileInfo::exists(dir + "/cut.mp4")
        && !MediaFixtures::makeVideo(dir + "/cut.mp4", { .size = QSize(720, 900), .seconds = 4.0 }))
        qFatal("could not make the movie");
}

QList<ClipVizItem> tiles(ClipVizStatus first)
{
    QList<ClipVizItem> list;
    for (int k = 0; k < 7; ++k)
        list.append({ k % 2 ? ClipVizType::image : ClipVizType::video, k == 0 ? first : ClipVizStatus::done,
            QStringLiteral("IMG_%1.MOV").arg(k) });
    return list;
}

QList<Message> conversation(int count)
{
    const QString dir = dataDir();
    QList<Message> messages;
    for (int i = 0; i < count; ++i) {
        const QString id = Message::newId();
        switch (i % 5) {
        case 0:
            messages.append(Message(id, MessageType::request,
                QStringLiteral("把第二段剪短一点，节奏再快一些，结尾留在夕阳那一段")));
            break;
        case 1:
            messages.append(Message(id, MessageType::listingBox, {}, tiles(ClipVizStatus::done)));
            break;
        case 2: {
            auto manager = std::make_shared<AgentManager>();
            const QString text = QStringLiteral(
                "好的，我来为您重新剪辑。\n- 分析素材内容\n- 选择并排列片段\n1. 适配画面\n2. 合成视频");
            manager->setPrintedContent(text);
            messages.append(Message(id, MessageType::agentMessage, text, {}, manager));
            break;
        }
        case 3: {
            QList<SublineItem> rows;
            const QStringList paths { dir + "/clip.mp4", dir + "/photo.jpg", dir + "/missing.heic" };
            for (int k = 0; k < 3; ++k)
                rows.append({ QString::asprintf("%03d", k + 1), paths[k],
                    QStringLiteral("【主要场景】户外小吃摊\n【主要人物】摊主\n【氛围词汇】热闹、忙碌"),
                    k == 0, k == 2, false });
            messages.append(Message(id, MessageType::agentMessage, {}, {}, {}, {}, {}, rows));
            break;
        }
        default:
            messages.append(Message(id, MessageType::finVideo, {}, {}, {}, dir + "/cut.mp4", 0.8));
            break;
        }
    }
    return messages;
}

// Waits for the list's scroll to its newest message to start and end, then for the pictures it
// asked for.
void settle(TavorinScrollView& view)
{
    if (!QTest::qWaitFor([&view] { return view.isScrolling(); }, 5000)
        || !QTest::qWaitFor([&view] { return !view.isScrolling(); }, 5000))
        qFatal("the list did not scroll to its newest message");
    QTest::qWait(300);
}

// Every pending event handled, the paint of what changed included.
void flush()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Counts the timer events the main thread delivers.
class TimerCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// The kind of row a message makes, in one word.
QString kindOf(const Message& message)
{
    switch (message.type()) {
    case MessageType::request:
        return QStringLiteral("request");
    case MessageType::listingBox:
        return QStringLiteral("tile-grid");
    case MessageType::agentMessage:
        return message.sublineItems() ? QStringLiteral("log-rows") : QStringLiteral("assistant-text");
    case MessageType::finVideo:
        return QStringLiteral("movie-card");
    }
    return QStringLiteral("?");
}

// The kinds of the rows built since `before` (ids of the rows built then), e.g. "2xlog-rows,1xrequest";
// "none" when no row was built.
QString builtKinds(const QSet<QString>& before, const QList<MessageView*>& now)
{
    QMap<QString, int> counts;
    for (const MessageView* view : now) {
        if (!before.contains(view->messageId()))
            ++counts[kindOf(view->message())];
    }
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1x%2").arg(it.value()).arg(it.key());
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(',');
}

QSet<QString> builtIds(const TavorinScrollView& view)
{
    QSet<QString> ids;
    for (const MessageView* row : view.column()->builtViews())
        ids.insert(row->messageId());
    return ids;
}

struct Figures {
    double showMs = 0; // main-thread time to show and reach the newest message
    double worstStepMs = 0; // main-thread time of the worst 400-point scroll step
    double memoryKb = 0; // resident memory after the whole scroll, over what it was before the list
    double rowsAlive = 0; // message views alive after the whole scroll
    double stillsHeld = 0;
    double reshowDecodes = 0; // stills decoded by hiding and showing the list
    double tileChangeMs = 0;
    double typingTickMs = 0;
    double restWakeUps = 0;
    QString worstStepBuilt; // the kinds of rows the worst step built

    static constexpr int FIELDS = 10;
    QString line() const
    {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
            .arg(showMs, 0, 'f', 3)
            .arg(worstStepMs, 0, 'f', 3)
            .arg(memoryKb, 0, 'f', 0)
            .arg(rowsAlive, 0, 'f', 0)
            .arg(stillsHeld, 0, 'f', 0)
            .arg(reshowDecodes, 0, 'f', 0)
            .arg(tileChangeMs, 0, 'f', 4)
            .arg(typingTickMs, 0, 'f', 4)
            .arg(restWakeUps, 0, 'f', 0)
            .arg(worstStepBuilt);
    }
    static Figures parse(const QByteArray& line)
    {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != FIELDS)
            qFatal("unexpected output: %s", line.constData());
        return { f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(),
            f[5].toDouble(), f[6].toDouble(), f[7].toDouble(), f[8].toDouble(), QString::fromUtf8(f[9]) };
    }
};

// One measurement in this process.
int runCase(int count)
{
    // The stills the lists draw from, as the owner's cache would hold them.
    StillCache stills;
    // One-time costs (fonts, styles, the still cache's pool) are paid before measuring.
    {
        TavorinScrollView warmUp(nullptr, nullptr, stills);
        warmUp.resize(TavorinScrollView::WIDTH, HEIGHT);
        warmUp.setMessages(conversation(5));
        warmUp.show();
        settle(warmUp);
    }
    QTest::qWait(100);
    QList<Message> messages = conversation(count);
    // The tile that changes and the text that is typed: in the last grid and the last text.
    qsizetype gridAt = -1;
    qsizetype textAt = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].type() == MessageType::listingBox)
            gridAt = i;
        else if (messages[i].agentManager())
            textAt = i;
    }
    messages[gridAt].setItems(tiles(ClipVizStatus::loading));

    Figures figures;
    const qint64 memoryBefore = residentKb();
    double cpu = threadCpuMs();
    auto view = std::make_unique<TavorinScrollView>(nullptr, nullptr, stills);
    view->resize(TavorinScrollView::WIDTH, HEIGHT);
    view->setMessages(messages);
    view->show();
    settle(*view);
    figures.showMs = threadCpuMs() - cpu;

    // To the top and back, a step at a time, each painted before the next.
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    QList<int> stops;
    for (int value = bar->value() - STEP; value > 0; value -= STEP)
        stops << value;
    stops << 0;
    for (int value = STEP; value < bar->maximum(); value += STEP)
        stops << value;
    stops << bar->maximum();
    for (const int value : std::as_const(stops)) {
        const QSet<QString> built = builtIds(*view);
        cpu = threadCpuMs();
        bar->setValue(value);
        flush();
        const double step = threadCpuMs() - cpu;
        if (step > figures.worstStepMs) {
            figures.worstStepMs = step;
            figures.worstStepBuilt = builtKinds(built, view->column()->builtViews());
        }
    }
    QTest::qWait(300);
    figures.memoryKb = static_cast<double>(residentKb() - memoryBefore);
    figures.rowsAlive = static_cast<double>(view->column()->builtViews().size());
    figures.stillsHeld = stills.heldCount();

    // Hidden and shown again.
    const qint64 decodes = stills.decodeCount();
    view->hide();
    flush();
    view->show();
    settle(*view);
    figures.reshowDecodes = static_cast<double>(stills.decodeCount() - decodes);

    // One tile state change at a time, as sampling reports them.
    QList<double> changes;
    Message grid = messages[gridAt];
    for (int i = 0; i < REPEATS; ++i) {
        QList<ClipVizItem> items = *grid.items();
        items[0].status = i % 2 == 0 ? ClipVizStatus::done : ClipVizStatus::loading;
        grid.setItems(items);
        cpu = threadCpuMs();
        view->updateMessage(grid);
        flush();
        changes << threadCpuMs() - cpu;
        QTest::qWait(50);
    }
    figures.tileChangeMs = ProcessFigures::median(changes);

    // One typed character at a time.
    QList<double> ticks;
    const std::shared_ptr<AgentManager> typist = messages[textAt].agentManager();
    for (int i = 0; i < REPEATS; ++i) {
        const QString printed = typist->printedContent() + QStringLiteral("字");
        cpu = threadCpuMs();
        typist->setPrintedContent(printed);
        flush();
        ticks << threadCpuMs() - cpu;
        QTest::qWait(20);
    }
    figures.typingTickMs = ProcessFigures::median(ticks);

    // At rest, once the last change's fade has ended.
    QTest::qWait(600);
    TimerCount timers;
    qApp->installEventFilter(&timers);
    QTest::qWait(REST_MS);
    qApp->removeEventFilter(&timers);
    figures.restWakeUps = timers.count;

    print(figures.line() + '\n');
    return 0;
}

Figures measure(const QString& program, int count)
{
    QList<Figures> runs;
    for (int run = 0; run < RUNS; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(program, { "--case", QString::number(count) });
        if (!child.waitForFinished(300'000) || child.exitCode() != 0)
            qFatal("a measurement failed: %s", child.readAllStandardError().constData());
        // The last line holds the figures (the views' own lines come before it).
        runs << Figures::parse(child.readAllStandardOutput().trimmed().split('\n').last());
    }
    const auto middle = [&runs](double Figures::*field) {
        QList<double> values;
        for (const Figures& f : std::as_const(runs))
            values << f.*field;
        return ProcessFigures::median(values);
    };
    Figures result;
    // The kinds built by the run whose worst step is the median one.
    QList<Figures> byStep = runs;
    std::sort(byStep.begin(), byStep.end(),
        [](const Figures& a, const Figures& b) { return a.worstStepMs < b.worstStepMs; });
    result.worstStepBuilt = byStep[byStep.size() / 2].worstStepBuilt;
    for (double Figures::*field : { &Figures::showMs, &Figures::worstStepMs, &Figures::memoryKb,
             &Figures::rowsAlive, &Figures::stillsHeld, &Figures::reshowDecodes, &Figures::tileChangeMs,
             &Figures::typingTickMs, &Figures::restWakeUps })
        result.*field = middle(field);
    return result;
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == "--case")
        return runCase(arguments[2].toInt());

    makeInputs();
    print(QStringLiteral("conversation of %1 and of %2 messages, median of %3 fresh processes each "
                         "(load average at the start: %4)\n")
              .arg(SMALL)
              .arg(LARGE)
              .arg(RUNS)
              .arg(loadAverage()));
    const Figures small = measure(app.applicationFilePath(), SMALL);
    const Figures large = measure(app.applicationFilePath(), LARGE);
    const auto row = [](int count, const Figures& f) {
        return QStringLiteral("  %1 messages: shown in %2 ms; worst scroll step %3 ms; memory after the "
                              "scroll +%4 MB with %5 rows built and %6 stills held; tile change %7 ms; "
                              "typing tick %8 ms\n")
            .arg(count, 4)
            .arg(f.showMs, 0, 'f', 1)
            .arg(f.worstStepMs, 0, 'f', 2)
            .arg(f.memoryKb / 1024.0, 0, 'f', 1)
            .arg(f.rowsAlive, 0, 'f', 0)
            .arg(f.stillsHeld, 0, 'f', 0)
            .arg(f.tileChangeMs, 0, 'f', 3)
            .arg(f.typingTickMs, 0, 'f', 3);
    };
    print(row(SMALL, small));
    print(row(LARGE, large));

    const auto ratio = [](double large, double small) { return large / std::max(small, 1e-6); };
    const double memoryRatio = ratio(large.memoryKb, std::max(small.memoryKb, 1.0));
    const double tileRatio = ratio(large.tileChangeMs, small.tileChangeMs);
    const double typingRatio = ratio(large.typingTickMs, small.typingTickMs);
    const double decodes = std::max(small.reshowDecodes, large.reshowDecodes);
    const double wakeUps = std::max(small.restWakeUps, large.restWakeUps);
    const bool goals[] = { memoryRatio <= RATIO_LIMIT, tileRatio <= RATIO_LIMIT, typingRatio <= RATIO_LIMIT,
        large.worstStepMs <= STEP_LIMIT_MS, decodes == 0, wakeUps == 0 };
    print(QStringLiteral("  memory after the whole scroll, %1 against %2: %3x (goal: at most %4x) -> %5\n")
              .arg(LARGE)
              .arg(SMALL)
              .arg(memoryRatio, 0, 'f', 2)
              .arg(RATIO_LIMIT, 0, 'f', 0)
              .arg(verdict(goals[0])));
    print(QStringLiteral("  main-thread time of one tile state change: %1x (goal: at most %2x) -> %3\n")
              .arg(tileRatio, 0, 'f', 2)
              .arg(RATIO_LIMIT, 0, 'f', 0)
              .arg(verdict(goals[1])));
    print(QStringLiteral("  main-thread time of one typing tick: %1x (goal: at most %2x) -> %3\n")
              .arg(typingRatio, 0, 'f', 2)
              .arg(RATIO_LIMIT, 0, 'f', 0)
              .arg(verdict(goals[2])));
    print(
        QStringLiteral("  worst scroll step at %1 messages: %2 ms, building %3 (goal: at most %4 ms) -> %5\n")
            .arg(LARGE)
            .arg(large.worstStepMs, 0, 'f', 2)
            .arg(large.worstStepBuilt)
            .arg(STEP_LIMIT_MS, 0, 'f', 0)
            .arg(verdict(goals[3])));
    print(QStringLiteral("  stills decoded by hiding and showing the list: %1 (goal: 0) -> %2\n")
              .arg(decodes, 0, 'f', 0)
              .arg(verdict(goals[4])));
    print(QStringLiteral("  timer wake-ups during %1 s at rest: %2 (goal: 0) -> %3\n")
              .arg(REST_MS / 1000)
              .arg(wakeUps, 0, 'f', 0)
              .arg(verdict(goals[5])));
    return std::all_of(std::begin(goals), std::end(goals), [](bool met) { return met; }) ? 0 : 1;
}
