/*
 * Tests the media records the editing service stores: sorting paths into image, video or unknown
 * by extension, identity of MediaItem and ClipItem, and the JSON coding of MediaItem, ClipItem,
 * SmplItem and FitItem. It also pins the fixed sample and fit settings and checks the tile kind
 * helpers. Each decoding test round-trips a record through toJson and fromJson, then drops each
 * key in turn and expects DecodingError, so every key written must also be present when read. The
 * two helpers in the anonymous namespace build the objects fed to fromJson.
 */
#include "library/DecodingError.h"
#include "service/edit/ClipItem.h"
#include "service/edit/ClipVizStatus.h"
#include "service/edit/ClipVizType.h"
#include "service/edit/MediaItem.h"
#include "service/edit/MediaType.h"
#include "service/edit/PathName.h"
#include "service/edit/fit/FitConfig.h"
#include "service/edit/fit/FitItem.h"
#include "service/edit/sample/SampleConfig.h"
#include "service/edit/sample/SmplItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QTimeZone>

namespace {
// Invalid text gives a null document, whose object() is empty, so a typo in a literal shows up as
// a decoding failure in the test that uses it.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The object is taken by value, so the caller's copy keeps every key and can be reused for the
// next key in a loop.
QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}
} // namespace

class TestMediaRecords : public QObject {
    Q_OBJECT
private slots:
    // The extension is lower-cased and taken after the last dot only. heic, gif and tiff get a
    // named extension yet stay unknown, since the image list holds only jpg, jpeg and png.
    void mediaItemFromUrl_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<MediaType>("type");
        QTest::newRow("upper-case jpg") << "/m/IMG_0001.JPG"
                                        << "IMG_0001.JPG"
                                        << "jpg" << MediaType::image;
        QTest::newRow("jpeg") << "/m/Holiday.Jpeg"
                              << "Holiday.Jpeg"
                              << "jpeg" << MediaType::image;
        QTest::newRow("png") << "/m/scan.PNG"
                             << "scan.PNG"
                             << "png" << MediaType::image;
        QTest::newRow("mov") << "/m/clip.MOV"
                             << "clip.MOV"
                             << "mov" << MediaType::video;
        QTest::newRow("heic") << "/m/photo.heic"
                              << "photo.heic"
                              << "heic" << MediaType::unknown;
        QTest::newRow("gif") << "/m/anim.gif"
                             << "anim.gif"
                             << "gif" << MediaType::unknown;
        QTest::newRow("tiff") << "/m/scan.tiff"
                              << "scan.tiff"
                              << "tiff" << MediaType::unknown;
        QTest::newRow("no extension") << "/m/clip"
                                      << "clip"
                                      << "" << MediaType::unknown;
        QTest::newRow("last extension") << "/m/a.b.Png"
                                        << "a.b.Png"
                                        << "png" << MediaType::image;
        QTest::newRow("space and CJK") << "/m/我的 视频.mp4"
                                       << "我的 视频.mp4"
                                       << "mp4" << MediaType::video;
    }
    void mediaItemFromUrl()
    {
        QFETCH(QString, path);
        // QUrl::fromLocalFile percent-encodes the space and CJK name in the URL. The path check
        // then shows fromUrl turns it back into the same local path.
        const MediaItem item = MediaItem::fromUrl(QUrl::fromLocalFile(path));
        QCOMPARE(item.path, path);
        QTEST(item.fileName, "fileName");
        QTEST(item.pathExtension, "extension");
        QTEST(item.type, "type");
        // Every item gets a fresh id at creation.
        QVERIFY(!item.id.isNull());
    }

    // One rule sorts files for the chooser, sampling, the row thumbnails and the gallery: a movie
    // of any offered extension is sampled as a video, and a file of any other name is unknown.
    // Movies are the names the desktop's MIME database files as video (or as a container the
    // reader opens), so camcorder, dashcam and phone files count, in any letter case.
    void oneKindRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<MediaType>("kind");
        QTest::newRow("mkv") << "/m/a.mkv" << MediaType::video;
        QTest::newRow("upper-case WEBM") << "/m/a.WEBM" << MediaType::video;
        QTest::newRow("m4v") << "/m/a.m4v" << MediaType::video;
        QTest::newRow("avi") << "/m/a.Avi" << MediaType::video;
        QTest::newRow("AVCHD camcorder MTS") << "/m/PRIVATE/AVCHD/BDMV/STREAM/00001.MTS" << MediaType::video;
        QTest::newRow("Blu-ray M2TS") << "/m/00002.M2TS" << MediaType::video;
        QTest::newRow("dashcam TS, a Linguist file too") << "/m/20240101_0915.TS" << MediaType::video;
        QTest::newRow("phone 3GP") << "/m/VID_0001.3GP" << MediaType::video;
        QTest::newRow("3gpp") << "/m/a.3gpp" << MediaType::video;
        QTest::newRow("MPG") << "/m/a.MPG" << MediaType::video;
        QTest::newRow("VOB") << "/m/VTS_01_1.VOB" << MediaType::video;
        QTest::newRow("WMV") << "/m/a.WMV" << MediaType::video;
        QTest::newRow("FLV") << "/m/a.flv" << MediaType::video;
        QTest::newRow("MXF, filed as application/mxf") << "/m/C0001.MXF" << MediaType::video;
        QTest::newRow("ASF, filed as application/vnd.ms-asf") << "/m/a.asf" << MediaType::video;
        QTest::newRow("ogv") << "/m/a.ogv" << MediaType::video;
        // Raw video streams, which the MIME database has no name for.
        QTest::newRow("raw H.264 h264") << "/m/cam.h264" << MediaType::video;
        QTest::newRow("raw H.264 264") << "/m/cam.264" << MediaType::video;
        QTest::newRow("raw HEVC h265") << "/m/cam.H265" << MediaType::video;
        QTest::newRow("raw HEVC 265") << "/m/cam.265" << MediaType::video;
        QTest::newRow("raw HEVC hevc") << "/m/cam.hevc" << MediaType::video;
        QTest::newRow("raw MPEG-1 video") << "/m/a.m1v" << MediaType::video;
        QTest::newRow("raw MPEG-2 video") << "/m/a.M2V" << MediaType::video;
        QTest::newRow("YUV4MPEG") << "/m/a.y4m" << MediaType::video;
        QTest::newRow("png") << "/m/a.Png" << MediaType::image;
        QTest::newRow("jpe: photos stay jpg, jpeg and png") << "/m/a.jpe" << MediaType::unknown;
        QTest::newRow("heic") << "/m/a.heic" << MediaType::unknown;
        QTest::newRow("sound only: m4a") << "/m/a.m4a" << MediaType::unknown;
        QTest::newRow("sound only: mp3") << "/m/a.MP3" << MediaType::unknown;
        QTest::newRow("RealMedia, a container the reader does not open") << "/m/a.rm" << MediaType::unknown;
        QTest::newRow("text") << "/m/a.txt" << MediaType::unknown;
        QTest::newRow("last extension counts") << "/m/a.mp4.txt" << MediaType::unknown;
        QTest::newRow("dot file has none") << "/m/.mp4" << MediaType::unknown;
        QTest::newRow("folder dot") << "/m.mp4/clip" << MediaType::unknown;
        // An empty path has no component and no extension, so it is unknown.
        QTest::newRow("empty") << "" << MediaType::unknown;
    }
    // Beyond the row's own path, each run checks the lists both ways. Every offered extension,
    // upper-cased, maps back to its own kind, and unknown offers none. The row's lower-cased
    // extension is in its kind's list exactly when the kind is known. "/m/.mp4" and "/m.mp4/clip"
    // have empty extensions, because a leading dot does not count and only the last component is
    // read.
    void oneKindRule()
    {
        QFETCH(QString, path);
        QFETCH(MediaType, kind);
        QCOMPARE(mediaTypeOfPath(path), kind);
        // The same rule must hold whether the path is classified directly or through
        // MediaItem::fromUrl.
        QCOMPARE(MediaItem::fromUrl(QUrl::fromLocalFile(path)).type, kind);
        for (const MediaType type : { MediaType::image, MediaType::video }) {
            for (const QString& extension : mediaExtensions(type))
                QCOMPARE(mediaTypeOfExtension(extension.toUpper()), type);
        }
        QVERIFY(mediaExtensions(MediaType::unknown).isEmpty());
        const QString extension = PathName::extension(PathName::lastComponent(path)).toLower();
        QCOMPARE(mediaExtensions(kind).contains(extension), kind != MediaType::unknown);
    }

    void mediaItemIdentityAndCoding()
    {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/m/clip.mov"));
        const MediaItem a = MediaItem::fromUrl(url);
        const MediaItem b = MediaItem::fromUrl(url);
        // Two items from one URL differ because each gets its own id, so equality follows the id,
        // not the path.
        QVERIFY(a != b);

        const QJsonObject json = a.toJson().toObject();
        // QJsonObject lists keys in sorted order, so this fixes the exact key set, not the order
        // they were written in.
        QCOMPARE(json.keys(), (QStringList { "fileName", "id", "path", "pathExtension", "type" }));
        // Ids are written upper-case without braces, and fromJson must accept that form back.
        QCOMPARE(json.value("id").toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(json.value("type").toString(), QStringLiteral("video"));
        const MediaItem decoded = MediaItem::fromJson(json);
        QVERIFY(decoded == a);
        QCOMPARE(decoded.path, a.path);
        QCOMPARE(decoded.fileName, a.fileName);
        QCOMPARE(decoded.pathExtension, a.pathExtension);
        QCOMPARE(decoded.type, a.type);

        for (const QString& key : json.keys())
            QVERIFY_THROWS_EXCEPTION(DecodingError, MediaItem::fromJson(without(json, key)));
        QJsonObject badId = json;
        badId["id"] = "not-a-uuid";
        // An id that does not parse as a UUID is rejected, not replaced with a null id.
        QVERIFY_THROWS_EXCEPTION(DecodingError, MediaItem::fromJson(badId));
    }

    void mediaTypeRawValues()
    {
        // Raw values are exact lower-case words. Decoding is case-sensitive, so "Video" gives
        // nullopt and an empty string is rejected too.
        QCOMPARE(rawValue(MediaType::image), QStringLiteral("image"));
        QCOMPARE(rawValue(MediaType::video), QStringLiteral("video"));
        QCOMPARE(rawValue(MediaType::unknown), QStringLiteral("unknown"));
        QCOMPARE(mediaTypeFromRawValue("unknown"), MediaType::unknown);
        QCOMPARE(mediaTypeFromRawValue("Video"), std::nullopt);
        QCOMPARE(mediaTypeFromRawValue(""), std::nullopt);
        // A MediaType hashes the same as its raw string.
        QCOMPARE(qHash(MediaType::video), qHash(QStringLiteral("video")));

        QJsonObject json = MediaItem::fromUrl(QUrl::fromLocalFile("/m/a.png")).toJson().toObject();
        // "unknown" is a valid stored type even for a file fromUrl would call an image. Wrong-case
        // names and unlisted words such as "photo" throw.
        json["type"] = "unknown";
        QCOMPARE(MediaItem::fromJson(json).type, MediaType::unknown);
        for (const char* bad : { "Image", "IMAGE", "photo" }) {
            json["type"] = bad;
            QVERIFY_THROWS_EXCEPTION(DecodingError, MediaItem::fromJson(json));
        }
    }

    void clipItem()
    {
        const MediaItem origin = MediaItem::fromUrl(QUrl::fromLocalFile("/m/beach.mov"));
        ClipItem clip(origin);
        // A clip takes its type from its origin item and starts with no samples or fits.
        QCOMPARE(clip.type, MediaType::video);
        QVERIFY(clip.origin == origin);
        QVERIFY(clip.smplItems.isEmpty());
        QVERIFY(clip.fitItems.isEmpty());
        QVERIFY(clip.createdAt.isValid());
        QVERIFY(clip.updatedAt >= clip.createdAt);

        // Clips made from the same origin are still distinct. Equality and hash follow each clip's
        // own identity, not its origin.
        const ClipItem other(origin);
        QVERIFY(!(clip == other));
        QVERIFY(qHash(clip) != qHash(other));

        // The copy gets its own sample list, so appending leaves the original empty. Yet the two
        // stay equal with the same hash, so equality and hashing do not depend on the sample list.
        ClipItem copy = clip;
        copy.smplItems.append(SmplItem("P", QUrl::fromLocalFile("/m/beach.mov"),
            QUrl::fromLocalFile("/d/_SMPL/s.jpg"), 0.48, 14, "u/P/s.jpg", "a beach"));
        QVERIFY(copy == clip);
        QCOMPARE(qHash(copy), qHash(clip));
        QVERIFY(clip.smplItems.isEmpty());

        // The sample travels inside the clip's JSON and decodes with its subline intact. Every
        // top-level key, nested origin included, is required.
        const QJsonObject json = copy.toJson().toObject();
        QCOMPARE(json.keys(),
            (QStringList { "createdAt", "fitItems", "id", "origin", "smplItems", "type", "updatedAt" }));
        const ClipItem decoded = ClipItem::fromJson(json);
        QVERIFY(decoded == copy);
        QCOMPARE(decoded.smplItems.size(), 1);
        QCOMPARE(decoded.smplItems[0].subline, QStringLiteral("a beach"));
        QCOMPARE(decoded.createdAt, copy.createdAt);
        QCOMPARE(decoded.origin.path, origin.path);
        for (const QString& key : json.keys())
            QVERIFY_THROWS_EXCEPTION(DecodingError, ClipItem::fromJson(without(json, key)));
    }

    // Times are read as seconds from a fixed reference moment and compared in UTC. 86400.5 is one
    // day and half a second after that moment, and 0 is the moment itself. The upper-case id
    // string decodes to the same QUuid as parsing it directly.
    void timesAreCodedAsSecondsSinceTheReferenceDate()
    {
        const QJsonObject json = parse(R"({"id":"0F6A9B8E-2D4C-4E27-9B1A-3C5D7E9F1A2B","type":"image",
            "origin":{"id":"1F6A9B8E-2D4C-4E27-9B1A-3C5D7E9F1A2B","path":"/m/a.png","fileName":"a.png",
                      "type":"image","pathExtension":"png"},
            "smplItems":[],"fitItems":[],"createdAt":86400.5,"updatedAt":0})");
        const ClipItem clip = ClipItem::fromJson(json);
        QCOMPARE(clip.createdAt.toUTC(), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), QTimeZone::utc()));
        QCOMPARE(clip.updatedAt.toUTC(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
        QCOMPARE(clip.id, QUuid::fromString(QStringLiteral("0F6A9B8E-2D4C-4E27-9B1A-3C5D7E9F1A2B")));
    }

    // The storage URL and subline may start empty and be set later. The origin and sample URLs are
    // written as file: URL strings and read back equal.
    void smplItem()
    {
        SmplItem item("PROJ_1", QUrl::fromLocalFile("/m/park.mp4"),
            QUrl::fromLocalFile("/d/SMPL_park.mp4_0_0.480s_f14.jpg"), 0.48, 14, "", "");
        QVERIFY(item.objectURL.isEmpty());
        QVERIFY(item.subline.isEmpty());
        item.objectURL = "ws/PROJ_1/SMPL_park.mp4_0_0.480s_f14.jpg";
        const QJsonObject json = item.toJson().toObject();
        QCOMPARE(json.keys(),
            (QStringList {
                "objectURL", "originURL", "projId", "sampleURL", "startFrame", "startTimePos", "subline" }));
        QCOMPARE(json.value("originURL").toString(), QStringLiteral("file:///m/park.mp4"));
        const SmplItem decoded = SmplItem::fromJson(json);
        QCOMPARE(decoded.sampleURL, item.sampleURL);
        QCOMPARE(decoded.startTimePos, 0.48);
        QCOMPARE(decoded.startFrame, 14);
        QCOMPARE(decoded.objectURL, item.objectURL);
        for (const QString& key : json.keys())
            QVERIFY_THROWS_EXCEPTION(DecodingError, SmplItem::fromJson(without(json, key)));
        // startFrame must be a whole number, so 14.5 is rejected rather than cut to 14.
        QJsonObject fractional = json;
        fractional["startFrame"] = 14.5;
        QVERIFY_THROWS_EXCEPTION(DecodingError, SmplItem::fromJson(fractional));
    }

    // A space in a path is written percent-encoded in the URL string and comes back as a space
    // from toLocalFile.
    void fitItem()
    {
        const FitItem item(
            "P", QUrl::fromLocalFile("/m/a b.mov"), QUrl::fromLocalFile("/d/_FIT/FIT_a b.mov"), 0.0, 0, 0.7);
        const QJsonObject json = item.toJson().toObject();
        QCOMPARE(json.keys(),
            (QStringList { "duration", "fitURL", "originURL", "projId", "startFrame", "startTimePos" }));
        QCOMPARE(json.value("fitURL").toString(), QStringLiteral("file:///d/_FIT/FIT_a%20b.mov"));
        const FitItem decoded = FitItem::fromJson(json);
        QCOMPARE(decoded.fitURL.toLocalFile(), QStringLiteral("/d/_FIT/FIT_a b.mov"));
        QCOMPARE(decoded.duration, 0.7);
        for (const QString& key : json.keys())
            QVERIFY_THROWS_EXCEPTION(DecodingError, FitItem::fromJson(without(json, key)));
    }

    // Pins the fixed sample and fit settings, so changing any of them fails here. Sample positions
    // are keyed by strings such as "5s", each holding a one-entry list of decimal strings.
    void constants()
    {
        QCOMPARE(SampleConfig::SAMPLE_PIXEL, 448);
        QCOMPARE(SampleConfig::SAMPLE_DIR, QStringLiteral("_SMPL"));
        QCOMPARE(SampleConfig::SAMPLE_FILE_PREFIX, QStringLiteral("SMPL_"));
        QCOMPARE(SampleConfig::SAMPLE_FILE_EXT, QStringLiteral(".jpg"));
        const QHash<QString, QStringList> positions { { "5s", { "0.12" } }, { "15s", { "0.11" } },
            { "30s", { "0.03" } }, { "60s", { "0.01" } }, { "180s", { "0.01" } }, { "480s", { "0.01" } } };
        QCOMPARE(SampleConfig::SAMPLE_VIDEO_POS, positions);

        QCOMPARE(FitConfig::FIT_RECT[0], 1080);
        QCOMPARE(FitConfig::FIT_RECT[1], 1920);
        QCOMPARE(FitConfig::FIT_DIR, QStringLiteral("_FIT"));
        QCOMPARE(FitConfig::FIT_FILE_PREFIX, QStringLiteral("FIT_"));
        QCOMPARE(FitConfig::FIT_FILE_EXT, QStringLiteral(".mov"));
    }

    // Each tile kind has its own indicator letter, and raw values decode case-sensitively. A
    // duplicate kind collapses in a QSet, which relies on qHash and equality agreeing for
    // ClipVizType.
    void tileKindsAndStates()
    {
        QCOMPARE(indicator(ClipVizType::video), QStringLiteral("v"));
        QCOMPARE(indicator(ClipVizType::image), QStringLiteral("I"));
        QCOMPARE(rawValue(ClipVizType::video), QStringLiteral("video"));
        QCOMPARE(clipVizTypeFromRawValue("image"), ClipVizType::image);
        QCOMPARE(clipVizTypeFromRawValue("Video"), std::nullopt);
        const QSet<ClipVizType> kinds { ClipVizType::video, ClipVizType::image, ClipVizType::video };
        QCOMPARE(kinds.size(), 2);
        QVERIFY(ClipVizStatus::loading != ClipVizStatus::done);
    }
};

// Runs each private slot as a test without a GUI application. The included moc output provides the
// meta-object for this file's Q_OBJECT class.
QTEST_GUILESS_MAIN(TestMediaRecords)
#include "TestMediaRecords.moc"
