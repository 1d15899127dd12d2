#pragma once

#include "client/ServiceRegister.h"
#include "client/SessionManager.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/StillCache.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "viewmodel/ViewModeRegister.h"

#include <QSettings>
#include <QString>
#include <memory>

class SecretStore;

// The one owner of what the app runs on: the two logs, the session store and the backend
// clients, the media pool (with the codec jobs' threads and the photo decodes' memory budget) and
// the still cache with its pool (sharing that budget), the sampling, fitting and composing
// workers, and the view models. The app makes it right after the Qt application and gives the
// screens what they use from it, the logs and the still cache included; tests make their own.
//
// Its destruction is the quit, before the Qt application goes: the running addition or revision
// is called off as a sign-out does, the work queued on the pools is dropped and the work under way
// waited for, and the called-off runs end; then the view models go, then the workers, the pools,
// the clients and the session store, and the logs last. Made and destroyed on the main thread.
class AppOwner {
public:
    // Where the owned objects keep and send their things. An empty text or a null pointer means
    // the app's own: the user's Documents and Movies folders, the configured servers, the app's
    // settings file and the system's secret service.
    struct Places {
        QString documentsDir;
        QString moviesDir;
        QString apiBaseURL;
        QString ossEndpoint;
        QSettings* settings = nullptr; // not owned
        SecretStore* secrets = nullptr; // not owned
    };

    AppOwner();
    explicit AppOwner(const Places& places);
    ~AppOwner();
    AppOwner(const AppOwner&) = delete;
    AppOwner& operator=(const AppOwner&) = delete;

    Logger& clientLog() { return m_clientLog; }
    Logger& bizLog() { return m_bizLog; }
    SessionManager& session() { return m_session; }
    ServiceRegister& clients() { return m_clients; }
    MediaPool& media() { return m_media; }
    StillCache& stills() { return m_stills; }
    Sample& sample() { return m_sample; }
    Fit& fit() { return m_fit; }
    Rehearsal& rehearsal() { return m_rehearsal; }
    ViewModeRegister& viewModels() { return m_viewModels; }

private:
    // Made in this order, gone in the reverse one.
    Logger m_clientLog;
    Logger m_bizLog;
    std::unique_ptr<QSettings> m_ownSettings;
    std::unique_ptr<SecretStore> m_ownSecrets;
    SessionManager m_session;
    ServiceRegister m_clients;
    MediaPool m_media;
    StillCache m_stills;
    Sample m_sample;
    Fit m_fit;
    Rehearsal m_rehearsal;
    ViewModeRegister m_viewModels;
};
