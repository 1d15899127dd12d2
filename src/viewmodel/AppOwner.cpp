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
    : m_clientLog(Logger::LogType::client, orDefault(places.documentsDir, QStandardPaths::DocumentsLocation))
    , m_bizLog(Logger::LogType::biz, orDefault(places.documentsDir, QStandardPaths::DocumentsLocation))
    , m_ownSettings(places.settings ? nullptr : SessionManager::appSettings())
    , m_ownSecrets(places.secrets ? nullptr : std::make_unique<KeychainSecretStore>(m_clientLog))
    , m_session(places.settings ? *places.settings : *m_ownSettings,
          places.secrets ? *places.secrets : *m_ownSecrets, m_clientLog, m_bizLog)
    , m_clients(m_session, m_bizLog, orDefault(places.apiBaseURL, NetworkClient::defaultBaseURL()),
          orDefault(places.ossEndpoint, OssClient::defaultEndpoint()))
    , m_stills(m_media)
    , m_sample(m_media, m_clients.ossClient(), m_clients.narvoClient(),
          orDefault(places.documentsDir, QStandardPaths::DocumentsLocation), m_bizLog)
    , m_fit(m_media, orDefault(places.documentsDir, QStandardPaths::DocumentsLocation), m_bizLog)
    , m_rehearsal(m_media, m_clients.narvoClient(), m_fit,
          orDefault(places.moviesDir, QStandardPaths::MoviesLocation), m_bizLog, &QDateTime::currentDateTime)
    , m_viewModels(
          m_clients, m_session, m_sample, m_rehearsal, m_bizLog, *m_stills.pool(), m_stills.reading().stop)
{
}

AppOwner::~AppOwner()
{
    m_viewModels.callOff();
    // A logout still unheard stays kept for the next start.
    m_clients.pendingLogouts().callOff();
    // The called-off runs learn it at their next step. Closing a pool drops the work still queued,
    // whose futures then end as cancelled (OffThread::start), and waits for the work under way,
    // which stops early where it checks the call-off (a join under way leaves no movie). Both
    // reach this thread as posted events: delivering them lets each run end, logged as
    // cancelled, while everything it uses is still here. The media pool refuses new work once
    // closed; a second round drops or waits for whatever the resumed runs handed over anyway.
    for (int round = 0; round < 2; ++round) {
        m_media.close();
        m_stills.close();
        QCoreApplication::sendPostedEvents();
    }
}
