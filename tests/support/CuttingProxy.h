#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

// A proxy on 127.0.0.1 in front of a server on 127.0.0.1, for tests: it passes the bytes of every
// connection both ways unchanged, but while cutting, a request to `path` reaches the server and,
// as the server's reply comes, the caller's connection is cut instead of getting it. So the server
// acted on a request whose caller never hears of it. A caller that sends again meets the same
// while cutting lasts. Runs on the thread it was made on, in its event loop.
class CuttingProxy : public QObject {
    Q_OBJECT
public:
    CuttingProxy(quint16 serverPort, const QString& path);

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    void setCutting(bool cutting) { m_cutting = cutting; }
    // How many replies were kept from their callers.
    int cuts() const { return m_cuts; }

private:
    void accept();

    QTcpServer m_listener;
    quint16 m_serverPort;
    // The start of a request to the path: "POST <path> ".
    QByteArray m_requestStart;
    bool m_cutting = false;
    int m_cuts = 0;
};
