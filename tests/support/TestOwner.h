#pragma once

#include "support/TestSession.h"
#include "viewmodel/AppOwner.h"

// The app's owner, as the app makes it, but over settings and secrets of the test's own (see
// TestSession): its session store is owner.session(). The loggers, workers and view models use
// the test's Documents and Movies folders (HOME lies in the build tree).
struct TestOwner : TestSession {
    AppOwner owner { places() };

private:
    AppOwner::Places places()
    {
        AppOwner::Places places;
        places.settings = &settings;
        places.secrets = &secrets;
        return places;
    }
};
