#pragma once

#include "viewmodel/conversation/ClipVizItem.h"
#include "viewmodel/conversation/Message.h"
#include "viewmodel/conversation/SublineItem.h"

#include <QList>
#include <QString>

// The sample data that several design-time screens share: tile states and tile lists, the three
// per-clip log rows, and the sample conversation.
class PreviewSamples {
public:
    PreviewSamples() = delete;

    // One of each state, in the order staticV, staticI, loading, done.
    static QList<ClipVizStatus> singleRowStatuses();
    // `count` states running staticI, loading, done, staticV, staticI, ... (entry k is state
    // (k + 1) mod 4 of the order above).
    static QList<ClipVizStatus> cycledStatuses(int count);
    // The four tiles video1.mp4, image1.jpg, video2.mp4, image2.jpg in the given states.
    static QList<ClipVizItem> singleRowItems(const QList<ClipVizStatus>& statuses);
    // One tile per state: videos at even positions, images at odd ones, named item_1.mp4,
    // item_2.jpg, item_3.mp4, ...
    static QList<ClipVizItem> multiRowItems(const QList<ClipVizStatus>& statuses);

    // The log rows "001" (a video), "002" (the photo) and "003" (another video), with
    // showFormatGuides off.
    static QList<SublineItem> sublineItems();

    // The sample conversation, each assistant text with a new AgentManager: msg1, req1, list1,
    // msg2, req2, list2, msg3, msg4, fin1, then (with `full`) fin2, then msg5, then (with `full`)
    // the log rows as subline1. The finished movies carry the aspect ratio 1.5.
    static QList<Message> conversation(
        const QList<ClipVizItem>& singleRow, const QList<ClipVizItem>& multiRow, bool full);
};
