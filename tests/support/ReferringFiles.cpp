/*
 * Builds each referring text by splicing `piece`, as UTF-8 and unchanged, into a fixed template.
 */
#include "support/ReferringFiles.h"

namespace ReferringFiles {

QByteArray hlsPlaylist(const QString& piece)
{
    // One 1-second segment under a 2-second target; ENDLIST marks the playlist complete, so a
    // reader does not wait for more segments.
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + piece.toUtf8()
        + "\n#EXT-X-ENDLIST\n";
}

QByteArray dashManifest(const QString& piece)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT1S"
     minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period>
  <AdaptationSet mimeType="video/mp4">
   <Representation id="1" bandwidth="100000" width="64" height="48" codecs="avc1.42c00a">
    <BaseURL>)"
        + piece.toUtf8() + R"(</BaseURL>
   </Representation>
  </AdaptationSet>
 </Period>
</MPD>
)";
}

QByteArray concatScript(const QString& piece)
{
    // The path sits in single quotes, in the concat demuxer's file directive.
    return "ffconcat version 1.0\nfile '" + piece.toUtf8() + "'\n";
}

} // namespace ReferringFiles
