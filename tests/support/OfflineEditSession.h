#pragma once

#include "support/EditSessionOver.h"
#include "support/OfflineClients.h"
#include "support/ScopedPace.h"

// The editing screen's view models offline: an addition samples its files, fails to plan and ends
// in the apology. The app runs a hundred times faster than its designed pace meanwhile. Call
// project.openProject(...) before adding media.
struct OfflineEditSession : EditSessionOver<OfflineClients> {
    ScopedPace pace { 0.01 };
};
