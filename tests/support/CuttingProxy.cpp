/*
 * Relays each accepted connection to the server through a second socket owned by the caller's
 * socket. While cutting is on, it drops the caller just as the server's reply to a watched request
 * arrives. `accept` wires four signal handlers per pair. A shared `early` buffer holds the
 * caller's bytes until the server connection is up. A shared `watched` flag, set from the request
 * line, tells the reply side whether to cut.
 */
#include "support/CuttingProxy.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <memory>
#include <stdexcept>

CuttingProxy::CuttingProxy(quint16 serverPort, const QString& path)
    : m_serverPort(serverPort)
    , m_requestStart("POST " + path.toUtf8() + ' ')
{
    // Listens on a port the system picks; `baseUrl` reports it.
    if (!m_listener.listen(QHostAddress::LocalHost))
        throw std::runtime_error("CuttingProxy: cannot listen on 127.0.0.1");
    connect(&m_listener, &QTcpServer::newConnection, this, &CuttingProxy::accept);
}

QString CuttingProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort());
}

void CuttingProxy::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several
    // callers.
    while (QTcpSocket* caller = m_listener.nextPendingConnection()) {
        // Goes with the caller's connection.
        auto* server = new QTcpSocket(caller);
        // What the caller sent before the server's connection was made.
        auto early = std::make_shared<QByteArray>();
        // Whether the request the server answers now is one to cut.
        auto watched = std::make_shared<bool>(false);
        connect(caller, &QTcpSocket::disconnected, caller, &QObject::deleteLater);
        // When the server hangs up, the caller is hung up too. The caller's own disconnect then
        // deletes it, and the server socket goes with it as its child.
        connect(server, &QTcpSocket::disconnected, caller, [caller] { caller->disconnectFromHost(); });
        // Flushes whatever the caller sent before the connection was ready, keeping the bytes in
        // their order.
        connect(server, &QTcpSocket::connected, caller, [server, early] {
            server->write(*early);
            early->clear();
        });
        connect(caller, &QTcpSocket::readyRead, server, [this, caller, server, early, watched] {
            const QByteArray bytes = caller->readAll();
            // A request's head comes in one piece; a body never starts with a method and a path.
            static const QRegularExpression requestLine(QStringLiteral("^[A-Z]+ /"));
            // Only a chunk that opens with an upper-case method and a path updates the flag. Body
            // chunks leave it as the last request line set it.
            if (requestLine.match(QString::fromLatin1(bytes.left(16))).hasMatch())
                *watched = bytes.startsWith(m_requestStart);
            if (server->state() == QAbstractSocket::ConnectedState)
                server->write(bytes);
            else
                early->append(bytes);
        });
        connect(server, &QTcpSocket::readyRead, caller, [this, caller, server, watched] {
            const QByteArray bytes = server->readAll();
            // The reply is thrown away and counted, and the caller is aborted. The server has
            // already received and acted on the whole request.
            if (*watched && m_cutting) {
                ++m_cuts;
                caller->abort();
                caller->deleteLater();
                return;
            }
            caller->write(bytes);
        });
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}
