/*
 * Stores lengths under one mutex, grouped by absolute path; a lookup must match the whole key, so
 * a file whose size or modification time has changed finds nothing.
 */
#include "media/read/MeasuredLengths.h"

#include <QDateTime>
#include <QFileInfo>

std::optional<MeasuredLengths::Key> MeasuredLengths::keyOf(const QString& path, AVMediaType streams)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    // A missing modification time becomes 0, so only the size then tells one state of the file
    // from another.
    return Key { info.absoluteFilePath(), info.size(), modified.isValid() ? modified.toMSecsSinceEpoch() : 0,
        streams };
}

std::optional<MeasuredLengths::Length> MeasuredLengths::find(const Key& key) const
{
    const std::lock_guard lock(m_mutex);
    // value() gives an empty list for an unknown path, so none is returned.
    for (const auto& [kept, length] : m_lengths.value(key.path)) {
        if (kept == key)
            return length;
    }
    return std::nullopt;
}

void MeasuredLengths::remember(const Key& key, const Length& length)
{
    const std::lock_guard lock(m_mutex);
    QList<std::pair<Key, Length>>& lengths = m_lengths[key.path];
    // A length of the file as it was before it changed is of no more use.
    lengths.removeIf(
        [&key](const std::pair<Key, Length>& kept) { return kept.first.streams == key.streams; });
    // Each path thus keeps one entry per stream kind.
    lengths.append({ key, length });
}

qsizetype MeasuredLengths::size() const
{
    const std::lock_guard lock(m_mutex);
    qsizetype count = 0;
    for (const auto& lengths : m_lengths)
        count += lengths.size();
    return count;
}
