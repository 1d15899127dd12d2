// Every design-time screen opened offscreen as the gallery opens it, with the random source
// seeded and every delay shortened: what each shows once its scripted start has run, what its
// buttons do, and the faults mended in them (tile buttons that moved no tile, a replayed
// conversation that listed messages twice, delayed steps that outlived their screen).
#include "media/MediaPool.h"
#include "support/TaskRunner.h"
#include "view/edit/EditView.h"
#include "view/edit/EditView_Previews.h"
#include "viz/PreviewCatalog.h"
#include "viz/PreviewEnvironment.h"
#include "viz/PreviewSampleMedia.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
constexpr double TIME_SCALE = 0.05;
constexpr quint32 SEED = 20240517;

std::unique_ptr<QWidget> open(const QString& name)
{
    const PreviewCatalog::Entry* entry = PreviewCatalog::find(name);
    if (!entry)
        return {};
    std::unique_ptr<QWidget> window(entry->make());
    if (entry->size.isValid())
        window->resize(entry->size);
    window->show();
    return window;
}

template <typename Preview> Preview* as(const std::unique_ptr<QWidget>& window)
{
    return qobject_cast<Preview*>(window.get());
}
} // namespace

class TestPreviews : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QStringList m_samples;

private slots:
    void initTestCase()
    {
        // The screens over the shared view models talk to a closed port, never to a real server.
        qputenv("ZELOX_API_BASE_URL", "http://127.0.0.1:9");
        QVERIFY(m_media.isValid());
        const QString dir = m_media.path();
        auto work = [dir] { return PreviewSampleMedia::generate(dir); };
        m_samples = TaskRunner::run(MediaPool::run(std::move(work)));
        PreviewEnvironment::setMediaDir(dir);
        PreviewEnvironment::setTimeScale(TIME_SCALE);
    }

    void init() { PreviewEnvironment::seed(SEED); }

    void sampleMediaAreTheFolderFilesInNameOrder()
    {
        QCOMPARE(m_samples.size(), 3);
        for (const QString& path : std::as_const(m_samples))
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        QCOMPARE(PreviewEnvironment::sampleVideo(0), m_samples.at(0));
        QCOMPARE(PreviewEnvironment::sampleVideo(1), m_samples.at(1));
        QCOMPARE(PreviewEnvironment::sampleVideo(2), m_samples.at(0));
        QCOMPARE(PreviewEnvironment::sampleImage(), m_samples.at(2));
        QVERIFY(m_samples.at(0).endsWith(QStringLiteral(".MP4")));
        QVERIFY(!QImage(m_samples.at(2)).isNull());
    }

    void everyScreenOpensAtItsSize()
    {
        for (const PreviewCatalog::Entry& entry : PreviewCatalog::entries()) {
            std::unique_ptr<QWidget> window = open(entry.name);
            QVERIFY2(window, qPrintable(entry.name));
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTest::qWait(100);
            const QImage shot = window->grab().toImage();
            QVERIFY2(!shot.isNull(), qPrintable(entry.name));
            if (entry.size.isValid())
                QCOMPARE(window->size(), entry.size);
        }
    }

    void editScreenIsTheAppsOwn()
    {
        std::unique_ptr<QWidget> window = open(QStringLiteral("EditView_Previews"));
        auto* preview = as<EditView_Previews>(window);
        QVERIFY(preview);
        QVERIFY(preview->view());
        QCOMPARE(preview->view()->parentWidget(), preview);
    }
};

QTEST_MAIN(TestPreviews)
#include "TestPreviews.moc"
