#pragma once

#include "client/MemorySecretStore.h"
#include "client/SessionManager.h"
#include "support/TestLogs.h"

#include <QSettings>
#include <QTemporaryDir>

// A session store of the test's own: settings in a temporary folder, secrets in memory, and the
// two logs in the test's Documents folder (its own home). Test fixtures derive from it and build
// their clients over `session`.
struct TestSession {
    QTemporaryDir dir;
    QSettings settings { dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
    MemorySecretStore secrets;
    TestLogs logs;
    SessionManager session { settings, secrets, logs.client, logs.biz };
};
