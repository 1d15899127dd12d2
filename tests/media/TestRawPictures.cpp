// A raw stream's reading keeps its key frames within a cap, spread over the stream, whatever the
// stream holds: one of nothing but key frames (a crafted or an all-intra capture) keeps no more
// than MAX_KEYS of them, and a still late in it still starts near its picture.
#include "media/read/RawPictures.h"

#include <QTest>

class TestRawPictures : public QObject {
    Q_OBJECT

private slots:
    void keyFramesStayWithinTheirCapAndSpreadOverTheStream()
    {
        // An H.264 IDR slice's NAL unit, each packet of the stream one.
        QByteArray idr = QByteArray::fromHex("0000016588840021");
        constexpr int64_t PACKETS = 200000;
        RawPictures pictures(AV_CODEC_ID_H264);
        for (int64_t i = 0; i < PACKETS; ++i) {
            AVPacket packet {};
            packet.data = reinterpret_cast<uint8_t*>(idr.data());
            packet.size = static_cast<int>(idr.size());
            packet.pos = i * idr.size();
            packet.flags = AV_PKT_FLAG_KEY;
            QVERIFY(pictures.shows(packet));
        }
        const QList<RawPictures::Key>& keys = pictures.closedKeys();
        QVERIFY2(keys.size() > RawPictures::MAX_KEYS / 4 && keys.size() <= RawPictures::MAX_KEYS,
            qPrintable(QString::number(keys.size())));
        QCOMPARE(keys.first().picture, 0);
        int64_t widest = 0;
        for (qsizetype i = 1; i < keys.size(); ++i)
            widest = std::max(widest, keys[i].picture - keys[i - 1].picture);
        widest = std::max(widest, PACKETS - keys.last().picture);
        QVERIFY2(widest <= 4 * PACKETS / RawPictures::MAX_KEYS, qPrintable(QString::number(widest)));
    }
};

QTEST_GUILESS_MAIN(TestRawPictures)
#include "TestRawPictures.moc"
