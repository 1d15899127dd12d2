#include "viewmodel/AppOwner.h"

#include "client/KeychainSecretStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>

namespace {
QString orDefault(const QString& given, QStandardPaths::StandardLocation location)
{
    return given.isEmpty() ? QStandardPaths::writableLocation(location) : given;
}

QString orDefault(const QString& given, const QString& fallback)
{
    return given.isEmpty() ? fallback : given;
}
} // namespace

AppOwner::AppOwner()
    : AppOwner(Places())
{
}

AppOwner::AppOwner(const Places& places)
    : m_ownSettings(places.settings ? nullptr : SessionManager::appSettings())
    , m_ownSecrets(places.secrets ? nullptr : std::make_unique<KeychainSecretStore>())
    , m_clientLog(Logger::LogType::client, orDefault(places.documentsDir, QStandardPaths::DocumentsLocation))
    , m_bizLog(Logger::LogType::biz, orDefault(places.documentsDir, QStandardPaths::DocumentsLocation))
    , m_logs(m_clientLog, m_bizLog)
    , m_session(places.settings ? *places.settings : *m_ownSettings,
          places.secrets ? *places.secrets : *m_ownSecrets)
    , m_clients(m_session, m_bizLog, orDefault(places.apiBaseURL, NetworkClient::defaultBaseURL()),
          orDefault(places.ossEndpoint, OssClient::defaultEndpoint()))
    , m_sample(m_media, m_clients.ossClient(), m_clients.narvoClient(),
          orDefault(places.documentsDir, QStandardPaths::DocumentsLocation), m_bizLog)
    , m_fit(m_media, orDefault(places.documentsDir, QStandardPaths::DocumentsLocation), m_bizLog)
    , m_rehearsal(m_media, m_clients.narvoClient(), m_fit,
          orDefault(places.moviesDir, QStandardPaths::MoviesLocation), m_bizLog, &QDateTime::currentDateTime)
    , m_viewModels(m_clients, m_session, m_sample, m_rehearsal, m_bizLog)
{
}

AppOwner::~AppOwner()
{
    m_viewModels.callOff();
    // A logout still unheard stays kept for the next start.
    m_clients.pendingLogouts().callOff();
    // The called-off runs learn it at their next step: the work they queued is dropped, the work
    // under way ends (a join under way stops and leaves no movie), and their results, delivered
    // to this thread, let each run end while everything it uses is still here. The pools take no
    // new work meanwhile, so a second round finds them idle.
    for (int round = 0; round < 2; ++round) {
        m_media.close();
        m_stills.close();
        QCoreApplication::sendPostedEvents();
    }
}
