/*
 * Builds the sample tile lists, log rows and conversation that several preview screens share. Tile
 * states come from one fixed four-state cycle, and the item builders pair those states with file
 * names. conversation joins the caller's tile lists with assistant texts, requests and finished
 * movies. It takes its movie paths from PreviewEnvironment when it is called, so the media folder
 * should be set before then.
 */
#include "preview/PreviewSamples.h"

#include "preview/PreviewEnvironment.h"
#include "viewmodel/conversation/AgentManager.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace {
const QList<ClipVizStatus>& cycle()
{
    // singleRowStatuses returns this order as it is, and cycledStatuses indexes into it.
    static const QList<ClipVizStatus> states {
        ClipVizStatus::staticV,
        ClipVizStatus::staticI,
        ClipVizStatus::loading,
        ClipVizStatus::done,
    };
    return states;
}

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

Message agentText(const QString& id, const QString& content)
{
    // Each call makes a new AgentManager, so no two assistant messages share one.
    return Message(id, MessageType::agentMessage, content, std::nullopt, std::make_shared<AgentManager>());
}
} // namespace

QList<ClipVizStatus> PreviewSamples::singleRowStatuses()
{
    return cycle();
}

QList<ClipVizStatus> PreviewSamples::cycledStatuses(int count)
{
    QList<ClipVizStatus> statuses;
    // The k + 1 shifts the cycle by one. A count of 5 gives staticI, loading, done, staticV,
    // staticI. A count of zero or less gives an empty list.
    for (int k = 0; k < count; ++k)
        statuses.append(cycle().at((k + 1) % cycle().size()));
    return statuses;
}

QList<ClipVizItem> PreviewSamples::singleRowItems(const QList<ClipVizStatus>& statuses)
{
    // value(i) yields a default status for any missing entry, so fewer than four statuses still
    // give four tiles.
    return {
        { ClipVizType::video, statuses.value(0), QStringLiteral("video1.mp4") },
        { ClipVizType::image, statuses.value(1), QStringLiteral("image1.jpg") },
        { ClipVizType::video, statuses.value(2), QStringLiteral("video2.mp4") },
        { ClipVizType::image, statuses.value(3), QStringLiteral("image2.jpg") },
    };
}

QList<ClipVizItem> PreviewSamples::multiRowItems(const QList<ClipVizStatus>& statuses)
{
    QList<ClipVizItem> items;
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        // Even positions are videos: i = 0 gives item_1.mp4, and i = 1 gives item_2.jpg.
        const bool video = i % 2 == 0;
        items.append({ video ? ClipVizType::video : ClipVizType::image, statuses.at(i),
            QStringLiteral("item_%1.%2")
                .arg(i + 1)
                .arg(video ? QStringLiteral("mp4") : QStringLiteral("jpg")) });
    }
    return items;
}

QList<SublineItem> PreviewSamples::sublineItems()
{
    const QString stall = lines({
        QStringLiteral("【主要场景】户外美食摊位"),
        QStringLiteral("【主要人物】摊主/n - 无明确年龄特征"),
        QStringLiteral("【人物形象】忙于摊位工作，身影忙碌"),
        QStringLiteral("【情绪状态】专注-认真投入情绪状态"),
        QStringLiteral("【醒目的环境】红色桌布覆盖的美食摊位，带有\"NASHVILLE\"字样"),
        QStringLiteral("【正在做的事物】在摊位上准备或售卖食物"),
        QStringLiteral("【场景概要】外景，无，天气-无"),
        QStringLiteral("【氛围词汇】热闹、忙碌"),
        QStringLiteral("【其他】摊位上有一些食物展示，周围可能是展会或市集环境"),
    });
    const QString coffee = lines({
        QStringLiteral("【主要场景】户外咖啡摊位"),
        QStringLiteral("【主要人物】一位摊主/中年"),
        QStringLiteral("【人物形象】戴着帽子和眼镜，穿着黑色背心，正在操作咖啡机"),
        QStringLiteral("【情绪状态】专注-认真投入的情绪状态"),
        QStringLiteral("【醒目的环境】摊位上的咖啡机和带有卡通图案及文字\"Nice To Meet You!\"的装饰牌"),
        QStringLiteral("【正在做的事物】操作咖啡机，似乎在制作咖啡"),
        QStringLiteral("【场景概要】外景，无，天气-无"),
        QStringLiteral("【氛围词汇】专注、忙碌"),
        QStringLiteral("【其他】摊位布置有特色，带有卡通元素和相关文字装饰"),
    });
    const QString drink = lines({
        QStringLiteral("【主要场景】户外的木质桌子上"),
        QStringLiteral("【醒目的环境】木质桌子和户外背景"),
        QStringLiteral("（只是展示一杯饮品）"),
        QStringLiteral("【场景概要】外景，无，天气-无"),
        QStringLiteral("【氛围词汇】平静、休闲"),
    });
    // The paths are looked up at call time. Rows 001 and 003 take the folder's first and second
    // movies, and take the same movie when the folder holds only one.
    return {
        { QStringLiteral("001"), PreviewEnvironment::sampleVideo(0), stall, true, false, false },
        { QStringLiteral("002"), PreviewEnvironment::sampleImage(), coffee, false, false, false },
        { QStringLiteral("003"), PreviewEnvironment::sampleVideo(1), drink, false, true, false },
    };
}

QList<Message> PreviewSamples::conversation(
    const QList<ClipVizItem>& singleRow, const QList<ClipVizItem>& multiRow, bool full)
{
    // Joins four copies of one sentence into a single request.
    const QString longRequest
        = QStringLiteral("这是一个比较长一些的请求，里面有很多很多文字的描述。").repeated(4);
    QList<Message> messages {
        agentText(QStringLiteral("msg1"),
            QStringLiteral("ZeloX 正在处理您的请求\n- 正在分析视频内容\n- 准备生成缩略图\n- 等待用户确认")),
        Message(QStringLiteral("req1"), MessageType::request, QStringLiteral("这是一个示例请求消息")),
        Message(QStringLiteral("list1"), MessageType::listingBox, QString(), singleRow),
        agentText(QStringLiteral("msg2"),
            QStringLiteral(
                "已完成视频分析，正在准备处理图片素材\n\n处理进度：\n- 视频分析完成\n- 图片处理中\n"
                "  - 提取图片特征\n  - 生成缩略图\n- 等待用户确认")),
        Message(QStringLiteral("req2"), MessageType::request, longRequest),
        Message(QStringLiteral("list2"), MessageType::listingBox, QString(), multiRow),
        agentText(QStringLiteral("msg3"),
            QStringLiteral("🫛: "
                           "我了解到，现在的任务是，「给素材清单中的视频和图像，做内容理解和关键切片」，"
                           "下面我开始进行，这个剪辑任务。\n\n处理步骤：\n1. 分析视频内容\n2. 提取关键帧\n"
                           "3. 生成切片建议")),
        agentText(QStringLiteral("msg4"),
            QStringLiteral(
                "所有素材采样完成\n\n处理结果：\n- 视频采样：12个文件\n  - 已分析：8个\n  - 待处理：4个\n"
                "- 图片采样：8个文件\n  - 已分析：6个\n  - 待处理：2个\n- 总耗时：1秒")),
        Message(QStringLiteral("fin1"), MessageType::finVideo, QString(), std::nullopt, nullptr,
            PreviewEnvironment::sampleVideo(0), 1.5),
    };
    // The order of the appends matters: fin2 comes before msg5, and subline1 after it.
    if (full) {
        messages.append(Message(QStringLiteral("fin2"), MessageType::finVideo, QString(), std::nullopt,
            nullptr, PreviewEnvironment::sampleVideo(1), 1.5));
    }
    messages.append(agentText(QStringLiteral("msg5"),
        QStringLiteral("🫛: 试一试，对粗剪序列做一些调整建议。\n\n建议内容：\n1. "
                       "调整片段顺序\n2. "
                       "优化转场效果\n3. 平衡音频")));
    if (full) {
        // An assistant message with empty text that carries the three log rows.
        messages.append(Message(QStringLiteral("subline1"), MessageType::agentMessage, QString(),
            std::nullopt, nullptr, std::nullopt, std::nullopt, sublineItems()));
    }
    return messages;
}
