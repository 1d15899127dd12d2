#pragma once

#include "library/Logger.h"

#include <QStandardPaths>

// The two logs as the app keeps them, in the test's Documents folder (its own home), for the objects
// a test makes that log.
struct TestLogs {
    Logger client { Logger::LogType::client,
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) };
    Logger biz { Logger::LogType::biz, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) };
};
