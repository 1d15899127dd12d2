#pragma once

#include <cstddef>

// The kind of a conversation entry; it decides which optional fields of a Message carry data and
// which box draws it.
enum class MessageType {
    request, // the user's revision wish: content
    listingBox, // the tiles of one batch of added files: items
    agentMessage, // an assistant text (content with an agentManager) or per-clip rows (sublineItems)
    finVideo, // a finished rough cut: videoPath and aspectRatio
};

// Hashes the case's position (0 to 3) as an integer.
size_t qHash(MessageType type, size_t seed = 0);
