#pragma once

#include "service/edit/MediaType.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// What every design-time screen takes its chance and its sample files from (its pace is the app's,
// see Pace).
//
// Chance: the previews, and the boxes they show (a card's caption, the assistant's demonstration
// delay), draw from one generator, so seeding it once makes a whole screen repeat.
// Sample files: movies and a photo from one folder, taken in name order.
//
// Used on the main thread, set up before a preview is built.
class PreviewEnvironment {
public:
    PreviewEnvironment() = delete;

    // The one generator: seeded from the system's entropy until seed() is called.
    static QRandomGenerator& random();
    // Every draw from then on repeats from run to run.
    static void seed(quint32 seed);
    // A whole number from low to high, both included.
    static int uniformInt(int low, int high);
    // A number from low to high.
    static double uniformReal(double low, double high);

    // Names the program as the gallery, before anything reads the settings or the secret store:
    // its screens then keep a session and settings of their own, so a preview's sign-out never
    // signs out the app on the same machine.
    static void nameTheProgram();

    // The folder of sample media. Movies and images are told apart by the app's one rule
    // (mediaTypeOfPath), so the gallery shows what the app would take.
    static void setMediaDir(const QString& dir);
    static const QString& mediaDir();
    // Sample movie `index` (0, 1, ...: the folder's movies in turn) and the sample photo. When the
    // folder holds none, a path in it that names no file: the boxes then show their placeholders.
    static QString sampleVideo(int index);
    static QString sampleImage();

private:
    static QStringList filesOf(MediaType type);
};
