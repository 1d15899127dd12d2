#pragma once

// Where a media tile's file stands in sampling. The tile view draws it; it lives with the
// services because the sampling worker's progress callback reports it.
enum class ClipVizStatus {
    staticV, // a video whose sampling has not started (or was called off)
    staticI, // a file of any other kind whose sampling has not started (or was called off)
    loading, // sampling has started
    done, // sampling has finished: every frame taken is stored and described
    failed, // sampling ended without a usable frame: unreadable file, or a frame not stored or described
};
