#include "app/ZeloxApp.h"

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/RootContent.h"
#include "app/SignalQuit.h"
#include "client/zelo/PendingLogouts.h"
#include "library/Console.h"
#include "library/ProcessSettings.h"
#include "viewmodel/AppOwner.h"

#include <QApplication>
#include <QFont>
#include <QTimer>

ZeloxApp::ZeloxApp(AppOwner& owner)
    : m_appState(std::make_unique<AppState>(owner.session()))
    , m_appDelegate(std::make_unique<AppDelegate>())
    , m_window(std::make_unique<RootContent>(*m_appState, owner.viewModels(), owner.stills()))
{
    // The platform's normal decorations, no title.
    m_window->setWindowTitle(QString());
    m_window->show();
    // Sessions that an earlier run signed out of but could not tell the server about end now: once
    // the stored session is read, so that the one signed in now is never among them.
    PendingLogouts& logouts = owner.clients().pendingLogouts();
    QObject::connect(
        m_appState.get(), &AppState::isInitializedChanged, m_appState.get(), [&logouts] { logouts.resume(); },
        Qt::SingleShotConnection);
    // Launching has finished once the event loop runs with the window in place.
    QTimer::singleShot(0, m_appDelegate.get(), &AppDelegate::applicationDidFinishLaunching);
}

ZeloxApp::~ZeloxApp() = default;

int ZeloxApp::main(int argc, char** argv)
{
    // Before any thread starts: the allocator's settings hold for every thread from the start.
    ProcessSettings::applyForMediaWork();
    // Qt's messages may quote a file's name too: they go out escaped, like everything printed.
    Console::takeQtMessages();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZeloX"));
    QApplication::setOrganizationName(QStringLiteral("ZeloX"));
    // Named explicitly: left to itself, fontconfig gives Chinese texts the Japanese glyph shapes.
    QFont font = QApplication::font();
    font.setFamilies({ QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji") });
    QApplication::setFont(font);
    // SIGTERM, Ctrl+C and a hang-up end the event loop as closing the window does. Made before the
    // owner, so that a second signal cannot cut the owner's quit short.
    SignalQuit signalQuit;
    // The owner opens both logs first: a log file that an earlier run left readable by others is
    // made private before the session's first request is logged.
    AppOwner owner;
    {
        ZeloxApp zelox(owner);
        QObject::connect(&signalQuit, &SignalQuit::received, &zelox.window(), [&owner](const QString& name) {
            owner.bizLog().logInfo(QStringLiteral("APP"), QStringLiteral("quit on ") + name);
        });
        app.exec();
    }
    return 0;
}
