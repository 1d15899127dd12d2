#include "service/edit/MediaType.h"

#include "library/DecodingError.h"
#include "library/JsonReader.h"
#include "service/edit/PathName.h"

#include <QHash>
#include <QHashFunctions>
#include <QMimeDatabase>
#include <QMimeType>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>

QString rawValue(MediaType type)
{
    switch (type) {
    case MediaType::image:
        return QStringLiteral("image");
    case MediaType::video:
        return QStringLiteral("video");
    case MediaType::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<MediaType> mediaTypeFromRawValue(const QString& text)
{
    for (const MediaType type : { MediaType::image, MediaType::video, MediaType::unknown }) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

size_t qHash(MediaType type, size_t seed)
{
    return ::qHash(rawValue(type), seed);
}

QJsonValue toJson(MediaType type)
{
    return rawValue(type);
}

MediaType mediaTypeFromJson(const QJsonValue& value, const QString& path)
{
    const QString text = JsonReader::toString(value, path);
    if (const auto type = mediaTypeFromRawValue(text))
        return *type;
    throw DecodingError(QStringLiteral("%1: \"%2\" is not a media type").arg(path, text));
}

namespace {
// Containers the movie reader opens (InputFile) that the MIME database files outside "video/":
// MXF (camcorders, broadcast), ASF (the container of .wmv, filed as video, and of .asf) and Ogg
// (.ogx; .ogv is filed as video).
bool isMovieType(const QMimeType& type)
{
    static const QStringList others { QStringLiteral("application/mxf"),
        QStringLiteral("application/vnd.ms-asf"), QStringLiteral("application/ogg") };
    const QString name = type.name();
    return name.startsWith(QLatin1String("video/")) || others.contains(name);
}

// The usual names of the raw video streams the movie reader opens (H.264, HEVC, MPEG-1/2 video,
// YUV4MPEG), which the database has no pattern for. MPEG-4 video's .m4v the database files as video.
const QStringList& rawStreamExtensions()
{
    static const QStringList raw { QStringLiteral("264"), QStringLiteral("265"), QStringLiteral("h264"),
        QStringLiteral("h265"), QStringLiteral("hevc"), QStringLiteral("m1v"), QStringLiteral("m2v"),
        QStringLiteral("y4m") };
    return raw;
}

// Whether the database files a name of this extension (lower case) under a movie type, or it is a
// raw stream's. A name may be filed under several types (.ts: a Qt Linguist file and an MPEG
// transport stream): one movie type among them makes it a movie. Rows of the conversation ask
// again at every layout: the answer for each extension is kept (a lookup in the database costs
// some microseconds and takes its lock, a kept answer a fraction of that).
bool isMovieExtension(const QString& extension)
{
    if (extension.isEmpty())
        return false;
    if (rawStreamExtensions().contains(extension))
        return true;
    static QMutex mutex;
    static QHash<QString, bool> known;
    {
        const QMutexLocker lock(&mutex);
        const auto found = known.constFind(extension);
        if (found != known.constEnd())
            return *found;
    }
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    const bool movie = std::any_of(types.begin(), types.end(), isMovieType);
    const QMutexLocker lock(&mutex);
    known.insert(extension, movie);
    return movie;
}

const QStringList& photoExtensions()
{
    static const QStringList photos { QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png") };
    return photos;
}

QStringList movieExtensions()
{
    static const QRegularExpression plain(QStringLiteral(R"(^\*\.([^*?\[\]]+)$)"));
    QStringList extensions = rawStreamExtensions();
    const QList<QMimeType> types = QMimeDatabase().allMimeTypes();
    for (const QMimeType& type : types) {
        if (!isMovieType(type))
            continue;
        for (const QString& pattern : type.globPatterns()) {
            const QRegularExpressionMatch match = plain.match(pattern);
            const QString extension = match.captured(1).toLower();
            // Only names the rule takes: a pattern that another type's outweighs is not offered.
            if (match.hasMatch() && !photoExtensions().contains(extension) && isMovieExtension(extension))
                extensions << extension;
        }
    }
    extensions.sort();
    extensions.removeDuplicates();
    return extensions;
}
} // namespace

const QStringList& mediaExtensions(MediaType type)
{
    static const QStringList none;
    switch (type) {
    case MediaType::image:
        return photoExtensions();
    case MediaType::video: {
        static const QStringList movies = movieExtensions();
        return movies;
    }
    case MediaType::unknown:
        break;
    }
    return none;
}

MediaType mediaTypeOfExtension(const QString& extension)
{
    const QString lower = extension.toLower();
    if (photoExtensions().contains(lower))
        return MediaType::image;
    return isMovieExtension(lower) ? MediaType::video : MediaType::unknown;
}

MediaType mediaTypeOfPath(const QString& path)
{
    return mediaTypeOfExtension(PathName::extension(PathName::lastComponent(path)));
}
