#include "service/edit/MediaType.h"

#include "library/DecodingError.h"
#include "library/JsonReader.h"
#include "service/edit/PathName.h"

#include <QHashFunctions>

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

const QStringList& mediaExtensions(MediaType type)
{
    static const QStringList images { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png") };
    static const QStringList videos { QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
        QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("webm") };
    static const QStringList none;
    switch (type) {
    case MediaType::image:
        return images;
    case MediaType::video:
        return videos;
    case MediaType::unknown:
        break;
    }
    return none;
}

MediaType mediaTypeOfExtension(const QString& extension)
{
    for (const MediaType type : { MediaType::image, MediaType::video }) {
        if (mediaExtensions(type).contains(extension, Qt::CaseInsensitive))
            return type;
    }
    return MediaType::unknown;
}

MediaType mediaTypeOfPath(const QString& path)
{
    return mediaTypeOfExtension(PathName::extension(PathName::lastComponent(path)));
}
