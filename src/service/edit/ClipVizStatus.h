#pragma once

// Where a media tile's file stands in sampling. The tile view draws it; it lives with the
// services because the sampling worker's progress callback reports it.
enum class ClipVizStatus {
    staticV, // a video whose sampling has not started
    staticI, // a file of any other kind whose sampling has not started
    loading, // sampling has started
    done, // sampling has finished
};
