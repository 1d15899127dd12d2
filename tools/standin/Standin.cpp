/*
 * A local HTTP server that stands in for the app's backend: a JSON API under /api/v0 and
 * path-style object storage, both on the loopback interface. Users, sessions, storage credentials,
 * projects and plans live in one JSON object, m_state, guarded by m_mutex and written whole to
 * state.json after each change; SMS codes live only in memory. The constructor loads the state,
 * builds the ObjectStore with a grant lookup back into this class, and registers the routes;
 * bind() must run before serve(). API calls go handleApi → session → call → one handler, and
 * storage calls go handleStorage → ObjectStore::authorize → put or get.
 */
#include "Standin.h"

#include "FrameDescriber.h"
#include "StepPlanner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>
#include <cstdio>
#include <httplib.h>

namespace {
// Seconds an SMS code stays valid: 300, which sendSmsCode logs as 300 / 60 = 5 minutes.
constexpr int SMS_CODE_LIFETIME_SECONDS = 300;
// Wrong guesses a code allows: login drops the code when the fifth wrong guess brings the count to
// 0.
constexpr int SMS_CODE_ATTEMPTS = 5;
// Fixed point allowance reported by profile(); nothing here enforces it against pointUsage.
constexpr int POINT_AMOUNT = 1000;
// Stripped from the request path by handleApi before call() compares endpoint names.
const QString API_PREFIX = QStringLiteral("/api/v0");
// Read and write for the owner only, used for state.json because it holds session hashes and
// storage secrets.
constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The page behind the sign-in screen's agreement links.
const char* const PRIVACY_POLICY = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>隐私政策</title></head>
<body>
<h1>隐私政策</h1>
<p>本页面由本地测试服务器提供，仅用于开发和测试。</p>
<p>应用仅保存登录所需的手机号、用户名和会话信息，以及用户为剪辑所选的媒体文件的采样帧。</p>
</body>
</html>
)";

// A refused API call: the HTTP status and the envelope's code and message.
struct ApiFailure {
    // Business refusals such as a wrong SMS code use status 200 with a code in the envelope;
    // malformed input is 400, unknown endpoints 404 and missing sessions 401.
    int status;
    QString code;
    QString message;
};

// Malformed input, reported with the shared INVALID_PARAMS code.
ApiFailure badRequest(const QString& message)
{
    return ApiFailure { 400, QStringLiteral("INVALID_PARAMS"), message };
}

// Flushes after every line so the log, and with it each SMS code, appears at once even when stdout
// is a pipe.
void say(const QString& line)
{
    const QByteArray bytes = (QStringLiteral("[standin] ") + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// A missing key yields an undefined value, which fails isString() just like a wrong type, so both
// throw a 400.
QString requireString(const QJsonObject& body, const QString& key)
{
    const QJsonValue value = body.value(key);
    if (!value.isString())
        throw badRequest(key + QStringLiteral(" must be a string"));
    return value.toString();
}

// Each character is drawn independently from the system generator, uniformly over the alphabet's
// positions.
QString randomText(int length, const QString& alphabet)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size()))));
    return text;
}

// bounded(256) gives 0..255, so every byte value is possible.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// 64 hex characters of SHA-256 over the UTF-8 text; used so state.json keeps only hashes of
// session tokens, and to derive stable user ids.
QString hashed(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 secondsNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// UTC in the service's format, e.g. 0 gives "1970-01-01 00:00:00".
QString serverTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Counts characters as tokens: content "abc" with a prompt of 10 characters reports 3, 10 and 13.
QJsonObject chatResponse(const QString& content, qsizetype promptLength)
{
    const qint64 prompt = promptLength;
    const qint64 completion = content.size();
    return QJsonObject { { QStringLiteral("content"), content }, { QStringLiteral("finish"), true },
        { QStringLiteral("usage"),
            QJsonObject { { QStringLiteral("promptTokens"), prompt },
                { QStringLiteral("completionTokens"), completion },
                { QStringLiteral("totalTokens"), prompt + completion } } } };
}

// The session token of "Cookie: sessionid=<token>".
std::optional<QString> sessionCookie(const httplib::Request& in)
{
    // A request with no Cookie header gives an empty string, which splits into one empty part and
    // matches nothing.
    const QString cookie = QString::fromStdString(in.get_header_value("Cookie"));
    for (const QString& part : cookie.split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        // 10 is the length of "sessionid="; the size check skips an empty value, and the first
        // non-empty sessionid wins.
        if (trimmed.startsWith(QLatin1String("sessionid=")) && trimmed.size() > 10)
            return trimmed.mid(10);
    }
    return std::nullopt;
}
} // namespace

// A missing or unparsable state file leaves m_state an empty object, so the server starts with no
// users or sessions.
Standin::Standin(Options options)
    : m_options(std::move(options))
    , m_server(std::make_unique<httplib::Server>())
{
    QDir().mkpath(m_options.dataDir);
    QFile stateFile(QDir(m_options.dataDir).filePath(QStringLiteral("state.json")));
    // A file left by an older run may still be readable by others.
    if (stateFile.exists())
        stateFile.setPermissions(OWNER_ONLY);
    if (stateFile.open(QIODevice::ReadOnly))
        m_state = QJsonDocument::fromJson(stateFile.readAll()).object();
    // The lookup lambda runs on server threads and takes m_mutex through grant(), so authorize
    // must not be called while holding that lock.
    m_objects = std::make_unique<ObjectStore>(QDir(m_options.dataDir).filePath(QStringLiteral("objects")),
        BUCKET, REGION, [this](const QString& accessKeyId) { return grant(accessKeyId); });

    // Upper bound for request bodies, object uploads included: 64 MiB.
    m_server->set_payload_max_length(64 * 1024 * 1024);
    // An answer goes out as headers and body in separate writes; without this the body waits for
    // the client's delayed acknowledgement of the headers, some 40 ms on every request.
    m_server->set_tcp_nodelay(true);
    // One thread per open connection: an idle keep-alive connection holds its thread until it
    // times out (5 s), and the app's two network managers open up to six connections each.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Every API endpoint is a POST; handleApi sorts them out by path.
    m_server->Post(
        R"(/api/v0/.*)", [this](const httplib::Request& in, httplib::Response& out) { handleApi(in, out); });
    const auto storage
        = [this](const httplib::Request& in, httplib::Response& out) { handleStorage(in, out); };
    // The privacy policy that the sign-in screen links to lives on the API server's origin.
    m_server->Get("/privacy_policy.html", [](const httplib::Request&, httplib::Response& out) {
        // Served as a fixed page from this origin; no file is read.
        out.set_content(PRIVACY_POLICY, "text/html; charset=utf-8");
    });
    // Routes match the decoded path, and an object key may hold any character, line breaks too
    // (which "." does not match).
    m_server->Put(R"(/[\s\S]*)", storage);
    // Registered after the privacy-policy route, which cpp-httplib therefore tries first; every
    // other GET goes to the object store.
    m_server->Get(R"(/[\s\S]*)", storage);
}

Standin::~Standin() = default;

std::optional<int> Standin::bind(int port)
{
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (m_port <= 0)
        return std::nullopt;
    return m_port;
}

// Blocks the calling thread until stop() is called from another.
void Standin::serve()
{
    m_server->listen_after_bind();
}

void Standin::stop()
{
    m_server->stop();
}

// Each caller holds m_mutex, so the file always matches one consistent m_state. A failed write is
// only logged; the in-memory state stays as it is.
void Standin::save()
{
    // The state holds session tokens and storage secrets: the new file is the owner's alone before
    // a byte is written, and replaces the old one whole.
    QSaveFile file(QDir(m_options.dataDir).filePath(QStringLiteral("state.json")));
    // QSaveFile writes a temporary file and commit() swaps it in, so a failure at any step leaves
    // the old state.json untouched.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OWNER_ONLY)
        || file.write(QJsonDocument(m_state).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        say(QStringLiteral("could not save the state: ") + file.errorString());
}

// Re-reads the list file on every request, so prefixes can be added or removed while the server
// runs; a missing or unreadable file turns the feature off.
bool Standin::answeredEndlessly(const httplib::Request& in, httplib::Response& out)
{
    if (m_options.endlessPathsFile.isEmpty())
        return false;
    QFile file(m_options.endlessPathsFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString path = QString::fromStdString(in.path);
    bool listed = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString prefix = QString::fromUtf8(line.trimmed());
        // Empty lines are skipped because an empty prefix would match every path.
        listed = listed || (!prefix.isEmpty() && path.startsWith(prefix));
    }
    if (!listed)
        return false;

    const QString request = QString::fromStdString(in.method) + QLatin1Char(' ') + path;
    say(request + QStringLiteral(" -> 200, a body that never ends"));
    // An envelope whose list of projects goes on for ever.
    const QByteArray opening = R"({"requestId":"endless","data":[)";
    const QByteArray piece = QByteArray(R"({"projId":"endless","name":"endless"},)").repeated(1000);
    // Shared by the content provider and the release callback, so the log can report how many
    // bytes went out before the caller gave up.
    auto sent = std::make_shared<qint64>(0);
    out.status = 200;
    out.set_chunked_content_provider(
        "application/json",
        [opening, piece, sent](size_t, httplib::DataSink& sink) {
            // The first chunk opens the envelope and the list, and every later chunk adds a
            // thousand more items; the JSON is never closed.
            const QByteArray& next = *sent == 0 ? opening : piece;
            // The provider stops only when a write fails, which happens once the client
            // disconnects.
            if (!sink.write(next.constData(), static_cast<size_t>(next.size())))
                return false;
            *sent += next.size();
            return true;
        },
        [request, sent](
            bool) { say(request + QStringLiteral(": the caller left after %1 bytes").arg(*sent)); });
    return true;
}

// Every reply carries a fresh requestId; success adds data, and a refusal adds code and message
// with the failure's status.
void Standin::handleApi(const httplib::Request& in, httplib::Response& out)
{
    if (answeredEndlessly(in, out))
        return;
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The route pattern guarantees the /api/v0 prefix, so mid() leaves e.g. "/users/profile".
    const QString path = QString::fromStdString(in.path).mid(API_PREFIX.size());
    QJsonObject envelope { { QStringLiteral("requestId"), requestId } };
    int status = 200;
    try {
        QJsonParseError error {};
        const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromStdString(in.body), &error);
        // Checked before dispatch, so even endpoints that need no fields, like checkLogin, must be
        // sent a JSON object such as {}.
        if (error.error != QJsonParseError::NoError || !body.isObject())
            throw badRequest(QStringLiteral("the body must be a JSON object"));
        // The session is looked up for every call, public ones included; call() decides whether it
        // is needed.
        envelope.insert(QStringLiteral("data"), call(path, body.object(), session(in)));
    } catch (const ApiFailure& failure) {
        status = failure.status;
        envelope.insert(QStringLiteral("code"), failure.code);
        envelope.insert(QStringLiteral("message"), failure.message);
    }
    out.status = status;
    out.set_content(QJsonDocument(envelope).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    // Logs e.g. "POST /api/v0/users/profile -> 401 UNAUTHORIZED"; a success adds no code.
    say(QStringLiteral("POST %1 -> %2%3")
            .arg(QString::fromStdString(in.path))
            .arg(status)
            .arg(envelope.contains(QStringLiteral("code"))
                    ? QLatin1Char(' ') + envelope.value(QStringLiteral("code")).toString()
                    : QString()));
}

// The cookie's token is hashed before lookup, since only hashes are stored.
std::optional<Standin::Session> Standin::session(const httplib::Request& in)
{
    const auto token = sessionCookie(in);
    if (!token)
        return std::nullopt;
    const QString tokenHash = hashed(*token);
    std::lock_guard lock(m_mutex);
    const QJsonObject stored
        = m_state.value(QStringLiteral("sessions")).toObject().value(tokenHash).toObject();
    // An entry with no expiresAt reads as 0 and counts as expired. Expired sessions are refused
    // but stay in the state until logout removes them.
    if (stored.isEmpty() || stored.value(QStringLiteral("expiresAt")).toInteger() <= secondsNow())
        return std::nullopt;
    return Session { tokenHash, stored.value(QStringLiteral("userId")).toString() };
}

// Removing a hash that is not there leaves the state unchanged but still saves it.
void Standin::endSession(const Session& session)
{
    std::lock_guard lock(m_mutex);
    QJsonObject sessions = m_state.value(QStringLiteral("sessions")).toObject();
    sessions.remove(session.tokenHash);
    m_state.insert(QStringLiteral("sessions"), sessions);
    save();
}

// The three sign-in endpoints need no session. Every other name must be in signedInPaths: an
// unknown path is refused with 404 before the session is checked, so it never reports
// UNAUTHORIZED.
QJsonValue Standin::call(const QString& path, const QJsonObject& body, const std::optional<Session>& session)
{
    if (path == QLatin1String("/users/checkLogin"))
        return session.has_value();
    if (path == QLatin1String("/users/createSmsVerificationCode"))
        return sendSmsCode(body);
    if (path == QLatin1String("/users/loginByMobileSms"))
        return login(body);

    static const QStringList signedInPaths { QStringLiteral("/users/logout"),
        QStringLiteral("/users/profile"), QStringLiteral("/project/create"), QStringLiteral("/project/list"),
        QStringLiteral("/storage/oss/stsCredential"), QStringLiteral("/narvo/recoSmpl"),
        QStringLiteral("/narvo/rehearsalStep") };
    if (!signedInPaths.contains(path))
        throw ApiFailure { 404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such endpoint: ") + path };
    if (!session)
        throw ApiFailure { 401, QStringLiteral("UNAUTHORIZED"),
            QStringLiteral("the session cookie is missing, unknown or expired: sign in again") };

    const QString& userId = session->userId;
    if (path == QLatin1String("/users/logout")) {
        endSession(*session);
        return true;
    }
    if (path == QLatin1String("/users/profile"))
        return profile(userId);
    if (path == QLatin1String("/project/create"))
        return createProject(body, userId);
    if (path == QLatin1String("/project/list"))
        return listProjects(body, userId);
    if (path == QLatin1String("/storage/oss/stsCredential"))
        return issueCredentials(userId);
    if (path == QLatin1String("/narvo/recoSmpl"))
        return describeFrames(body, userId);
    // The only listed path left is /narvo/rehearsalStep.
    return planSteps(body, userId);
}

QJsonValue Standin::sendSmsCode(const QJsonObject& body)
{
    const QString mobile = requireString(body, QStringLiteral("mobile"));
    // Eleven digits, a leading 1 followed by 3 to 9, e.g. "13800000000".
    static const QRegularExpression mobilePattern(QStringLiteral(R"(^1[3-9]\d{9}$)"));
    if (!mobilePattern.match(mobile).hasMatch())
        throw ApiFailure { 200, QStringLiteral("INVALID_MOBILE"),
            QStringLiteral("not a mobile number: ") + mobile };
    // Six digits with leading zeros kept: a draw of 42 gives "000042". A configured fixed code
    // replaces the random one.
    const QString code = m_options.fixedSmsCode.isEmpty()
        ? QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'))
        : m_options.fixedSmsCode;
    {
        std::lock_guard lock(m_mutex);
        // A new request for the same number replaces the old code and restores all five attempts.
        m_smsCodes.insert(mobile,
            SmsCode { code, QDateTime::currentDateTimeUtc().addSecs(SMS_CODE_LIFETIME_SECONDS),
                SMS_CODE_ATTEMPTS });
    }
    // The code is printed to the log; no message is sent anywhere.
    say(QStringLiteral("SMS code for %1: %2 (valid for %3 minutes)")
            .arg(mobile, code)
            .arg(SMS_CODE_LIFETIME_SECONDS / 60));
    return true;
}

QJsonValue Standin::login(const QJsonObject& body)
{
    // Required to be a string, though its value is not used.
    requireString(body, QStringLiteral("deviceId"));
    const QString mobile = requireString(body, QStringLiteral("mobile"));
    const QString code = requireString(body, QStringLiteral("verificationCode"));

    std::lock_guard lock(m_mutex);
    auto sms = m_smsCodes.find(mobile);
    // A number that never asked for a code and one whose code has expired get the same answer.
    if (sms == m_smsCodes.end() || sms->expiresAt <= QDateTime::currentDateTimeUtc())
        throw ApiFailure { 200, QStringLiteral("SMS_CODE_EXPIRED"),
            QStringLiteral("ask for a new verification code") };
    if (sms->code != code) {
        // With 5 attempts, the fifth wrong guess drops the code; later guesses, even the right
        // one, then get SMS_CODE_EXPIRED.
        if (--sms->attemptsLeft <= 0)
            m_smsCodes.erase(sms);
        throw ApiFailure { 200, QStringLiteral("SMS_CODE_INVALID"),
            QStringLiteral("the verification code is wrong") };
    }
    // A code works once: a successful sign-in removes it.
    m_smsCodes.erase(sms);

    // One user per mobile number, with an id that stays the same across restarts.
    const QString userId = QStringLiteral("U") + hashed(QStringLiteral("zelox-standin:") + mobile).left(12);
    QJsonObject users = m_state.value(QStringLiteral("users")).toObject();
    QJsonObject user = users.value(userId).toObject();
    // An existing user keeps its name, creation time and usage count.
    if (user.isEmpty()) {
        user = QJsonObject { { QStringLiteral("id"), userId }, { QStringLiteral("mobile"), mobile },
            { QStringLiteral("userName"), QStringLiteral("用户") + mobile.right(4) },
            { QStringLiteral("createdAt"), secondsNow() }, { QStringLiteral("pointUsage"), 0 } };
        users.insert(userId, user);
        m_state.insert(QStringLiteral("users"), users);
    }
    // 64 hex characters from 32 random bytes; only its hash is stored, so the raw token is
    // returned here and nowhere else. Each sign-in adds a session without ending earlier ones.
    const QString token = QString::fromLatin1(randomBytes(32).toHex());
    QJsonObject sessions = m_state.value(QStringLiteral("sessions")).toObject();
    sessions.insert(hashed(token),
        QJsonObject { { QStringLiteral("userId"), userId },
            { QStringLiteral("expiresAt"), secondsNow() + m_options.sessionLifetimeSeconds } });
    m_state.insert(QStringLiteral("sessions"), sessions);
    save();
    return QJsonObject { { QStringLiteral("id"), userId },
        { QStringLiteral("userName"), user.value(QStringLiteral("userName")) },
        { QStringLiteral("mobile"), mobile }, { QStringLiteral("sessionToken"), token } };
}

// An unknown user id gives empty name and mobile and a createdAt of 0, so the dates start at the
// epoch.
QJsonValue Standin::profile(const QString& userId)
{
    std::lock_guard lock(m_mutex);
    const QJsonObject user = m_state.value(QStringLiteral("users")).toObject().value(userId).toObject();
    const qint64 since = user.value(QStringLiteral("createdAt")).toInteger();
    // The membership runs 365 days from the user's creation, and pointUsage is whatever countUsage
    // has recorded.
    return QJsonObject { { QStringLiteral("id"), userId },
        { QStringLiteral("userName"), user.value(QStringLiteral("userName")) },
        { QStringLiteral("mobile"), user.value(QStringLiteral("mobile")) },
        { QStringLiteral("memberInfo"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("free") },
                { QStringLiteral("pointAmount"), POINT_AMOUNT },
                { QStringLiteral("pointUsage"), user.value(QStringLiteral("pointUsage")).toInteger() },
                { QStringLiteral("startTime"), serverTime(since) },
                { QStringLiteral("endTime"), serverTime(since + 365LL * 24 * 3600) } } } };
}

QJsonValue Standin::createProject(const QJsonObject& body, const QString& userId)
{
    const QString deviceId = requireString(body, QStringLiteral("deviceId"));
    const QString name = requireString(body, QStringLiteral("name"));
    // "P" plus 16 hex characters from 8 random bytes; uniqueness is not checked.
    const QString projId = QStringLiteral("P") + QString::fromLatin1(randomBytes(8).toHex());
    std::lock_guard lock(m_mutex);
    QJsonObject projects = m_state.value(QStringLiteral("projects")).toObject();
    QJsonArray own = projects.value(userId).toArray();
    // Appended, so each user's array is in creation order; listProjects reverses it.
    own.append(QJsonObject { { QStringLiteral("projId"), projId }, { QStringLiteral("name"), name },
        { QStringLiteral("deviceId"), deviceId },
        { QStringLiteral("createTime"), serverTime(secondsNow()) } });
    projects.insert(userId, own);
    m_state.insert(QStringLiteral("projects"), projects);
    save();
    return QJsonObject { { QStringLiteral("projId"), projId } };
}

// Returns every project in one page: counts are fixed at 0, subject is empty and total equals the
// number of items.
QJsonValue Standin::listProjects(const QJsonObject& body, const QString& userId)
{
    requireString(body, QStringLiteral("deviceId"));
    std::lock_guard lock(m_mutex);
    const QJsonArray own = m_state.value(QStringLiteral("projects")).toObject().value(userId).toArray();
    QJsonArray items;
    for (qsizetype i = own.size() - 1; i >= 0; --i) { // newest first
        const QJsonObject project = own.at(i).toObject();
        items.append(QJsonObject { { QStringLiteral("projId"), project.value(QStringLiteral("projId")) },
            { QStringLiteral("imageCount"), 0 }, { QStringLiteral("videoCount"), 0 },
            { QStringLiteral("createTime"), project.value(QStringLiteral("createTime")) },
            { QStringLiteral("subject"), QString() },
            { QStringLiteral("name"), project.value(QStringLiteral("name")) } });
    }
    return QJsonObject { { QStringLiteral("items"), items }, { QStringLiteral("total"), items.size() } };
}

// Searches only the given user's projects, so another user's projId is never found; callers hold
// m_mutex.
QJsonObject Standin::projectOf(const QString& userId, const QString& projId) const
{
    for (const QJsonValue& project :
        m_state.value(QStringLiteral("projects")).toObject().value(userId).toArray()) {
        if (project.toObject().value(QStringLiteral("projId")).toString() == projId)
            return project.toObject();
    }
    return QJsonObject();
}

// Each call issues a new key pair and token scoped to the user's id as key prefix, valid for
// stsLifetimeSeconds.
QJsonValue Standin::issueCredentials(const QString& userId)
{
    static const QString alphanumeric
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QString accessKeyId = QStringLiteral("STS.") + randomText(20, alphanumeric);
    const QString secret = randomText(32, alphanumeric);
    // Base64, like the service's tokens: "+", "/" and "=" must survive every encoding on the way.
    const QString token = QString::fromLatin1(randomBytes(96).toBase64());
    const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(m_options.stsLifetimeSeconds);

    std::lock_guard lock(m_mutex);
    QJsonObject grants = m_state.value(QStringLiteral("credentials")).toObject();
    // keys() is a copy, so removing entries inside the loop is fine; expired grants are dropped on
    // every issue so the map does not grow without end.
    for (const QString& key : grants.keys()) {
        if (grants.value(key).toObject().value(QStringLiteral("expiresAt")).toInteger() <= secondsNow())
            grants.remove(key);
    }
    grants.insert(accessKeyId,
        QJsonObject { { QStringLiteral("secret"), secret }, { QStringLiteral("token"), token },
            { QStringLiteral("prefix"), userId },
            { QStringLiteral("expiresAt"), expiresAt.toSecsSinceEpoch() } });
    m_state.insert(QStringLiteral("credentials"), grants);
    save();
    // The workspace tells the client which bucket, prefix and region to use, matching what
    // ObjectStore checks.
    return QJsonObject { { QStringLiteral("accessKeyId"), accessKeyId },
        { QStringLiteral("accessKeySecret"), secret }, { QStringLiteral("securityToken"), token },
        { QStringLiteral("expiredTime"), expiresAt.toString(Qt::ISODateWithMs) },
        { QStringLiteral("workspace"),
            QJsonObject { { QStringLiteral("bucket"), BUCKET }, { QStringLiteral("prefix"), userId },
                { QStringLiteral("region"), REGION },
                { QStringLiteral("ossRegion"), QStringLiteral("oss-") + REGION } } } };
}

// Returns a stored grant even after it expires; checking expiresAt is left to the ObjectStore.
std::optional<ObjectStore::Grant> Standin::grant(const QString& accessKeyId)
{
    std::lock_guard lock(m_mutex);
    const QJsonObject stored
        = m_state.value(QStringLiteral("credentials")).toObject().value(accessKeyId).toObject();
    if (stored.isEmpty())
        return std::nullopt;
    return ObjectStore::Grant { accessKeyId, stored.value(QStringLiteral("secret")).toString(),
        stored.value(QStringLiteral("token")).toString(), stored.value(QStringLiteral("prefix")).toString(),
        QDateTime::fromSecsSinceEpoch(stored.value(QStringLiteral("expiresAt")).toInteger(), Qt::UTC) };
}

// Adds one per successful describeFrames or planSteps call; a missing user or count starts at 0.
void Standin::countUsage(const QString& userId)
{
    std::lock_guard lock(m_mutex);
    QJsonObject users = m_state.value(QStringLiteral("users")).toObject();
    QJsonObject user = users.value(userId).toObject();
    user.insert(QStringLiteral("pointUsage"), user.value(QStringLiteral("pointUsage")).toInteger() + 1);
    users.insert(userId, user);
    m_state.insert(QStringLiteral("users"), users);
    save();
}

// Every address is checked and read before anything is counted, so any failing image refuses the
// whole call and leaves usage unchanged.
QJsonValue Standin::describeFrames(const QJsonObject& body, const QString& userId)
{
    const QJsonValue images = body.value(QStringLiteral("images"));
    if (!images.isArray() || images.toArray().isEmpty())
        throw badRequest(QStringLiteral("images must be a non-empty array of addresses"));
    QStringList descriptions;
    qsizetype promptLength = 0;
    for (const QJsonValue& image : images.toArray()) {
        if (!image.isString())
            throw badRequest(QStringLiteral("images must be a non-empty array of addresses"));
        // The prompt length is the sum of the address lengths, since the addresses are what the
        // caller sent.
        promptLength += image.toString().size();
        // Only addresses of this server's own store are read; nothing else is ever fetched.
        const QUrl url(image.toString(), QUrl::StrictMode);
        const QHostAddress host(url.host());
        // Only plain http on this server's bound port, at localhost or a loopback IP, counts as
        // its own; an address without a port gives -1 and never matches.
        const bool own = url.isValid() && url.scheme() == QLatin1String("http") && url.port() == m_port
            && (url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback()));
        if (!own)
            throw ApiFailure { 200, QStringLiteral("IMAGE_UNAVAILABLE"),
                QStringLiteral("not an address of this store: ") + url.host() };
        // No headers are passed, so only a signature presigned in the query can pass, and it is
        // checked as a GET against the current time.
        const auto checked
            = m_objects->authorize(QStringLiteral("GET"), url.path(QUrl::FullyEncoded).toUtf8(),
                url.query(QUrl::FullyEncoded).toUtf8(), {}, QDateTime::currentDateTimeUtc());
        if (const auto* failure = std::get_if<ObjectStore::Failure>(&checked))
            throw ApiFailure { 200, QStringLiteral("IMAGE_UNAVAILABLE"),
                failure->code + QStringLiteral(": ") + failure->message };
        const auto bytes = m_objects->get(std::get<ObjectStore::Address>(checked));
        if (!bytes)
            throw ApiFailure { 200, QStringLiteral("IMAGE_UNAVAILABLE"), QStringLiteral("no such object") };
        const auto description = FrameDescriber::describe(*bytes);
        if (!description)
            throw ApiFailure { 200, QStringLiteral("IMAGE_UNREADABLE"),
                QStringLiteral("the object is not a picture") };
        descriptions.append(*description);
    }
    countUsage(userId);
    // One description per image, in the given order, separated by line breaks.
    return chatResponse(descriptions.join(QLatin1Char('\n')), promptLength);
}

// The project must belong to the caller. A text that StepPlanner recognizes as a first request
// yields a new plan; any other text revises the plan stored for the project, which must exist.
QJsonValue Standin::planSteps(const QJsonObject& body, const QString& userId)
{
    const QString projId = requireString(body, QStringLiteral("projId"));
    const QString text = requireString(body, QStringLiteral("text"));
    QStringList plan;
    {
        // Held across the project check, the planner calls and the save, so two requests for one
        // project cannot both revise the same old plan.
        std::lock_guard lock(m_mutex);
        if (projectOf(userId, projId).isEmpty())
            throw ApiFailure { 200, QStringLiteral("PROJECT_NOT_FOUND"),
                QStringLiteral("no such project: ") + projId };
        QJsonObject plans = m_state.value(QStringLiteral("plans")).toObject();
        if (const auto first = StepPlanner::firstPlan(text)) {
            plan = *first;
        } else {
            const QJsonValue previous = plans.value(projId);
            if (!previous.isArray())
                throw ApiFailure { 200, QStringLiteral("NO_PLAN"),
                    QStringLiteral("this project has no rough cut to revise yet") };
            // The stored plan comes back from JSON as a string list in its saved order.
            plan = StepPlanner::revise(previous.toVariant().toStringList(), text);
        }
        plans.insert(projId, QJsonArray::fromStringList(plan));
        m_state.insert(QStringLiteral("plans"), plans);
        save();
    }
    // The lock's scope closed above because countUsage takes m_mutex itself and std::mutex is not
    // recursive.
    countUsage(userId);
    return chatResponse(plan.join(QLatin1Char(',')), text.size());
}

void Standin::handleStorage(const httplib::Request& in, httplib::Response& out)
{
    if (answeredEndlessly(in, out))
        return;
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The raw target keeps the percent-encoding that the signature covers; in.path has already
    // been decoded.
    const QByteArray target = QByteArray::fromStdString(in.target);
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    // Split at the first "?", so a query may itself hold "?"; no "?" leaves the query empty.
    const QByteArray rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    QMap<QString, QString> headers;
    for (const auto& [name, value] : in.headers) {
        const QString key = QString::fromStdString(name).toLower();
        const QString text = QString::fromStdString(value);
        // Repeated headers are joined with commas under their lower-case name, the form that
        // authorize expects.
        headers.insert(key, headers.contains(key) ? headers.value(key) + QLatin1Char(',') + text : text);
    }
    const QString method = QString::fromStdString(in.method);

    const auto refuse = [&](const ObjectStore::Failure& failure) {
        out.status = failure.status;
        out.set_content(ObjectStore::errorBody(failure, requestId).toStdString(), "application/xml");
    };
    const auto checked
        = m_objects->authorize(method, rawPath, rawQuery, headers, QDateTime::currentDateTimeUtc());
    if (const auto* failure = std::get_if<ObjectStore::Failure>(&checked)) {
        refuse(*failure);
    } else if (method == QLatin1String("PUT")) {
        const QByteArray data = QByteArray::fromStdString(in.body);
        if (m_objects->put(std::get<ObjectStore::Address>(checked), data)) {
            out.status = 200;
            // The quoted upper-case hex MD5 of the stored bytes.
            out.set_header("ETag",
                ('"' + QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper() + '"')
                    .toStdString());
        } else {
            refuse(
                { 500, QStringLiteral("InternalError"), QStringLiteral("the object could not be stored") });
        }
    } else if (const auto data = m_objects->get(std::get<ObjectStore::Address>(checked))) {
        out.status = 200;
        out.set_content(data->toStdString(), "application/octet-stream");
    } else {
        refuse({ 404, QStringLiteral("NoSuchKey"), QStringLiteral("The specified key does not exist.") });
    }
    // In one call: a path's percent signs are no placeholders.
    say(QStringLiteral("%1 %2 -> %3").arg(method, QString::fromUtf8(rawPath), QString::number(out.status)));
}
