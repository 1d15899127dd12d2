// Showing a conversation and scrolling it to its newest message, for 20 and for 2,000 mixed
// messages (requests, tile grids, assistant texts, per-clip rows with pictures, finished-video
// cards): the main thread's CPU time and the growth of resident memory, each measured in a fresh
// process (the median of several), and their ratios. Rows are built only near what is visible,
// so 2,000 messages should cost at most 3 times what 20 cost.
#include "support/MediaFixtures.h"
#include "viz/ConversationColumn.h"
#include "viz/TavorinScrollView.h"
#include "viz/model/AgentManager.h"
#include "viz/model/Message.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {
constexpr int SMALL = 20;
constexpr int LARGE = 2000;
constexpr int RUNS = 5;
constexpr double LIMIT = 3.0;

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
        case 1: {
            QList<ClipVizItem> tiles;
            for (int k = 0; k < 7; ++k)
                tiles.append({ k % 2 ? ClipVizType::image : ClipVizType::video, ClipVizStatus::done,
                    QStringLiteral("IMG_%1.MOV").arg(k) });
            messages.append(Message(id, MessageType::listingBox, {}, tiles));
            break;
        }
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

// Shows the list over `messages` and waits until its scroll to the newest message has ended and
// the pictures it asked for have arrived.
void showAndSettle(TavorinScrollView& view, const QList<Message>& messages)
{
    view.resize(TavorinScrollView::WIDTH, 800);
    view.setMessages(messages);
    view.show();
    if (!QTest::qWaitFor([&view] { return view.isScrolling(); }, 5000)
        || !QTest::qWaitFor([&view] { return !view.isScrolling(); }, 5000))
        qFatal("the list did not scroll to its newest message");
    QTest::qWait(300);
}

// One measurement in this process: "cpu-ms wall-ms memory-kb built-rows".
int runCase(int count)
{
    // One-time costs (fonts, styles, the media pool) are paid before measuring.
    {
        TavorinScrollView warmUp(nullptr, nullptr);
        showAndSettle(warmUp, conversation(5));
    }
    QTest::qWait(100);
    const QList<Message> messages = conversation(count);

    const qint64 memoryBefore = residentKb();
    const double cpuBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    auto* view = new TavorinScrollView(nullptr, nullptr);
    showAndSettle(*view, messages);
    const double cpu = threadCpuMs() - cpuBefore;
    const qint64 elapsed = wall.elapsed();
    const qint64 memory = residentKb() - memoryBefore;
    const qsizetype built = view->column()->builtViews().size();
    std::printf("%.3f %lld %lld %lld\n", cpu, static_cast<long long>(elapsed), static_cast<long long>(memory),
        static_cast<long long>(built));
    std::fflush(stdout);
    delete view;
    return 0;
}

struct Figures {
    double cpuMs = 0;
    double wallMs = 0;
    double memoryKb = 0;
    double built = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

Figures measure(const QString& program, int count)
{
    QList<double> cpu, wall, memory, built;
    for (int run = 0; run < RUNS; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(program, { "--case", QString::number(count) });
        if (!child.waitForFinished(120'000) || child.exitCode() != 0)
            qFatal("a measurement failed: %s", child.readAllStandardError().constData());
        // The last line holds the figures (the views' own lines come before it).
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        const QList<QByteArray> fields = lines.last().split(' ');
        if (fields.size() != 4)
            qFatal("unexpected output: %s", lines.last().constData());
        cpu << fields[0].toDouble();
        wall << fields[1].toDouble();
        memory << fields[2].toDouble();
        built << fields[3].toDouble();
    }
    return { median(cpu), median(wall), median(memory), median(built) };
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
    print(QStringLiteral("conversation shown and scrolled to its end, median of %1 fresh processes each\n")
              .arg(RUNS));
    const Figures small = measure(app.applicationFilePath(), SMALL);
    const Figures large = measure(app.applicationFilePath(), LARGE);
    const auto row = [](int count, const Figures& f) {
        return QStringLiteral("  %1 messages: main-thread CPU %2 ms, wall %3 ms (0.6 s of it idle: the 0.3 s "
                              "scroll and a 0.3 s "
                              "wait for pictures), "
                              "memory +%4 MB, rows built %5\n")
            .arg(count, 4)
            .arg(f.cpuMs, 0, 'f', 1)
            .arg(f.wallMs, 0, 'f', 0)
            .arg(f.memoryKb / 1024.0, 0, 'f', 1)
            .arg(f.built, 0, 'f', 0);
    };
    print(row(SMALL, small));
    print(row(LARGE, large));
    const double cpuRatio = large.cpuMs / std::max(small.cpuMs, 0.001);
    const double memoryRatio = large.memoryKb / std::max(small.memoryKb, 1.0);
    const bool met = cpuRatio <= LIMIT && memoryRatio <= LIMIT;
    print(QStringLiteral("  ratio 2000/20: CPU %1x, memory %2x (goal: at most %3x) -> %4\n")
              .arg(cpuRatio, 0, 'f', 2)
              .arg(memoryRatio, 0, 'f', 2)
              .arg(LIMIT, 0, 'f', 0)
              .arg(met ? "met" : "MISSED"));
    return met ? 0 : 1;
}
