// The phrase map: phrases found in spoken recordings made at test time
// (espeak-ng) and in made-up levels, loops that hold their phrase alone, the
// helpers a player steps through phrases with, and the levels themselves.

#include "engine/HopLevelMeter.h"
#include "engine/LoudnessScan.h"
#include "engine/PhraseFinder.h"
#include "engine/PhraseMap.h"
#include "SpeechFixture.h"
#include "TestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

// Registering these vector types lets QTest columns and QFETCH carry them in the data-driven tests
// below.
Q_DECLARE_METATYPE(std::vector<Phrase>)
Q_DECLARE_METATYPE(std::vector<float>)

namespace {

// What a boundary found may be off by.
constexpr double boundaryToleranceSeconds = 0.05;

// Scans the whole file with a progress callback that answers true to every report. It then finds
// phrases with a default PhraseFinder and builds the map. On a failed scan it logs the error and
// returns nullopt, so a caller's QVERIFY(map) fails with the reason already printed.
std::optional<PhraseMap> mapOf(const QString& path)
{
    QString error;
    auto envelope = LoudnessScan::run(path, [](double) { return true; }, &error);
    if (!envelope) {
        qWarning("%s", qPrintable(error));
        return std::nullopt;
    }
    std::vector<Phrase> phrases = PhraseFinder().find(envelope->levelsDecibels, envelope->durationSeconds);
    // The phrases were found on the line above while the levels were still in the envelope. Moving
    // the levels first would hand find a moved-from vector.
    return PhraseMap(std::move(envelope->levelsDecibels), envelope->durationSeconds, std::move(phrases));
}

// Formats each phrase as start-end to three decimals, joined by spaces. For example, {0.5, 2.0}
// and {2.6, 4.6} give "0.500-2.000 2.600-4.600". No phrases give an empty string.
QString describe(const std::vector<Phrase>& phrases)
{
    QStringList parts;
    for (const Phrase& phrase : phrases)
        parts << QStringLiteral("%1-%2").arg(phrase.startSeconds, 0, 'f', 3).arg(phrase.endSeconds, 0, 'f', 3);
    return parts.join(QLatin1Char(' '));
}

// Phrases are compared by index, so the counts must match first. A boundary exactly at the
// tolerance passes, since only a larger difference fails. For example, found 0.53 against expected
// 0.5 passes at 0.05.
bool sameWithin(const std::vector<Phrase>& found, const std::vector<Phrase>& expected, double tolerance)
{
    if (found.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (std::fabs(found[i].startSeconds - expected[i].startSeconds) > tolerance
            || std::fabs(found[i].endSeconds - expected[i].endSeconds) > tolerance)
            return false;
    return true;
}

// Levels laid out stretch by stretch (seconds, decibels), a hop per 10 ms.
std::vector<float> levelsOf(const std::vector<std::pair<double, float>>& stretches)
{
    std::vector<float> levels;
    for (const auto& [seconds, decibels] : stretches)
        levels.insert(levels.end(), std::size_t(std::lround(seconds / PhraseMap::hopSeconds)), decibels);
    return levels;
}

}  // namespace

// The recordings are made once in initTestCase and live in m_dir for the whole run. The tests on
// made-up levels and the hand-built maps need neither.
class PhraseMapTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Keyed by the row names of loopsHoldTheirSentenceAlone_data, including the comma. at() throws
    // if a row name and a key ever differ.
    std::map<QString, SpeechFixture::Recording> m_recordings;
    // Only the speech test checks this. A QSKIP in initTestCase would skip every test, including
    // those that need no recording.
    QString m_skipReason;  // why there are none

private slots:
    void initTestCase()
    {
        const QString missing = SpeechFixture::missingTool();
        if (!missing.isEmpty()) {
            m_skipReason = QStringLiteral("%1 is not installed: no spoken recordings to map").arg(missing);
            return;
        }
        for (const QString& format : {QStringLiteral("mp3"), QStringLiteral("m4a")})
            for (const bool noisy : {false, true}) {
                SpeechFixture::Recipe recipe = SpeechFixture::lesson();
                recipe.format = format;
                if (noisy)
                    recipe.noiseDecibels = -45;
                const QString name = QStringLiteral("%1, %2").arg(format, noisy ? "noise at -45 dB" : "clean");
                QString error;
                // The file name drops the comma ("mp3, clean" becomes "mp3 clean"), while the map
                // key keeps it.
                const auto recording = SpeechFixture::make(m_dir.path(), QString(name).remove(QLatin1Char(',')), recipe, &error);
                // A failure here ends the whole test case, not just one recording.
                QVERIFY2(recording, qPrintable(error));
                m_recordings[name] = *recording;
            }
    }

    // Every sentence is found and nothing inside one; every loop holds all of
    // its sentence's sound and none of a neighbour's, and the loop asked for
    // at any time in a sentence or the pause after it is that sentence's.
    void loopsHoldTheirSentenceAlone_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : {QStringLiteral("mp3, clean"), QStringLiteral("mp3, noise at -45 dB"),
                                    QStringLiteral("m4a, clean"), QStringLiteral("m4a, noise at -45 dB")})
            QTest::newRow(qPrintable(name)) << name;
    }
    void loopsHoldTheirSentenceAlone()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(QString, name);
        const SpeechFixture::Recording& recording = m_recordings.at(name);
        const auto map = mapOf(recording.path);
        QVERIFY(map);
        const auto& spoken = recording.sentences;
        std::vector<Phrase> truth;
        for (const auto& sentence : spoken)
            truth.push_back({sentence.startSeconds, sentence.endSeconds});
        // This check comes first because the loop below indexes spoken by phrase number. A failed
        // QVERIFY2 returns, so the loop only runs when the counts agree.
        QVERIFY2(sameWithin(map->phrases(), truth, boundaryToleranceSeconds),
                 qPrintable(QStringLiteral("found %1\nspoken %2").arg(describe(map->phrases()), describe(truth))));
        for (int i = 0; i < map->phraseCount(); ++i) {
            const PhraseLoop loop = map->loopBounds(i);
            const auto& sentence = spoken[std::size_t(i)];
            const QString where = QStringLiteral("sentence %1 (%2-%3), loop %4-%5")
                                      .arg(i).arg(sentence.startSeconds).arg(sentence.endSeconds)
                                      .arg(loop.startSeconds).arg(loop.endSeconds);
            // The loop must cover all of its sentence's sound.
            QVERIFY2(loop.startSeconds <= sentence.startSeconds && loop.endSeconds >= sentence.endSeconds, qPrintable(where));
            // The loop must not start before the previous sentence's end, or before 0 for the
            // first sentence.
            QVERIFY2(loop.startSeconds >= (i > 0 ? spoken[std::size_t(i) - 1].endSeconds : 0.0), qPrintable(where));
            // The loop must not end after the next sentence's start, or after the track's end for
            // the last sentence.
            QVERIFY2(loop.endSeconds <= (std::size_t(i) + 1 < spoken.size() ? spoken[std::size_t(i) + 1].startSeconds
                                                                             : recording.durationSeconds),
                     qPrintable(where));
            // In the pause, short of the next phrase's lead-in.
            const double pauseAfterEnd = std::size_t(i) + 1 < spoken.size() ? loop.endSeconds - 0.01 : recording.durationSeconds;
            // Three probes are checked: the sentence start, its middle, and a time in the pause
            // after it. Each must give exactly this loop.
            for (double at : {sentence.startSeconds, (sentence.startSeconds + sentence.endSeconds) / 2, pauseAfterEnd})
                QCOMPARE(map->loopAround(at), std::optional<PhraseLoop>(loop));
        }
    }

    // Without pauses of its own a track is one phrase covering its sound;
    // without sound it has none.
    void tracksWithoutPauses_data()
    {
        QTest::addColumn<QString>("source");  // a fixture, or an ffmpeg lavfi source
        QTest::addColumn<int>("phrases");
        QTest::newRow("steady tone, MP3") << QStringLiteral("sine-5s.mp3") << 1;
        QTest::newRow("steady tone, m4a") << QStringLiteral("sine-5s.m4a") << 1;
        // The amplitude swings between 0.5·0.25 = 0.125 and 0.5·1.0 = 0.5. That ratio of 4 is
        // about 12 dB, yet the tone never falls into a pause.
        QTest::newRow("tone swelling by 12 dB") << QStringLiteral("aevalsrc=0.5*(0.625+0.375*sin(2*PI*0.5*t))*sin(2*PI*330*t):d=6") << 1;
        QTest::newRow("digital silence") << QStringLiteral("anullsrc=r=44100:cl=stereo:d=4") << 0;
        QTest::newRow("hiss at -75 dB") << QStringLiteral("anoisesrc=a=0.0003:c=white:d=4") << 0;
    }
    void tracksWithoutPauses()
    {
        QFETCH(QString, source);
        QFETCH(int, phrases);
        QString path = fixturePath(source);
        // Sources with '=' are lavfi expressions rendered to MP3 here; others are fixture files.
        if (source.contains(QLatin1Char('='))) {
            if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
                QSKIP("ffmpeg is not installed: no track to make");
            path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".mp3"));
            QString error;
            // Splitting on spaces works only because none of the lavfi sources above contains a
            // space.
            const QString options = QStringLiteral("-loglevel error -y -f lavfi -i %1 -c:a libmp3lame").arg(source);
            QVERIFY2(SpeechFixture::runTool(QStringLiteral("ffmpeg"), options.split(u' ') << path, &error),
                     qPrintable(error));
        }
        const auto map = mapOf(path);
        QVERIFY(map);
        QCOMPARE(map->phraseCount(), phrases);
        // A single phrase must span from 0 to the track's duration, within 50 ms.
        if (phrases == 1)
            QVERIFY2(sameWithin(map->phrases(), {{0, map->durationSeconds()}}, boundaryToleranceSeconds),
                     qPrintable(describe(map->phrases())));
    }

    void findsPhrasesInLevels_data()
    {
        QTest::addColumn<std::vector<float>>("levels");
        QTest::addColumn<std::vector<Phrase>>("expected");
        using Phrases = std::vector<Phrase>;
        const auto lesson = [](float pause, float speech) {
            // The layout is pause 0.5 s, speech 1.5 s, pause 0.6 s, speech 2.0 s, pause 0.5 s.
            // That puts the phrases at 0.5-2.0 and 2.6-4.6 whatever the two levels are.
            return levelsOf({{0.5, pause}, {1.5, speech}, {0.6, pause}, {2.0, speech}, {0.5, pause}});
        };
        const Phrases lessonPhrases{{0.5, 2.0}, {2.6, 4.6}};
        QTest::newRow("loud and clean") << lesson(-120, -12) << lessonPhrases;
        QTest::newRow("quiet with hiss") << lesson(-70, -40) << lessonPhrases;
        QTest::newRow("loud with hiss") << lesson(-45, -10) << lessonPhrases;
        // Room tone, and digital silence an editor put around it: the floor
        // is the room's, not the silence's.
        const auto padded = [](double before, double after) {
            // With before = 1.0, everything shifts by a second, giving phrases at 1.5-3.0 and
            // 3.6-5.6.
            return levelsOf({{before, -120}, {0.5, -62}, {1.5, -20}, {0.6, -62}, {2, -20}, {0.5, -62}, {after, -120}});
        };
        QTest::newRow("room tone, silence before") << padded(1.0, 0) << Phrases{{1.5, 3.0}, {3.6, 5.6}};
        QTest::newRow("room tone, silence after") << padded(0, 1.0) << Phrases{{0.5, 2.0}, {2.6, 4.6}};
        QTest::newRow("gap of 190 ms inside a phrase")
            << levelsOf({{0.5, -120}, {1, -12}, {0.19, -120}, {1, -12}, {0.5, -120}}) << Phrases{{0.5, 2.69}};
        QTest::newRow("pause of 200 ms")
            << levelsOf({{0.5, -120}, {1, -12}, {0.2, -120}, {1, -12}, {0.5, -120}}) << Phrases{{0.5, 1.5}, {1.7, 2.7}};
        // The 0.1 s sound at 1.8-1.9 is 0.3 s from the first phrase and 0.6 s from the next. It
        // extends the first phrase to 1.9.
        QTest::newRow("short phrase joins the nearer neighbour")
            << levelsOf({{0.5, -120}, {1, -12}, {0.3, -120}, {0.1, -12}, {0.6, -120}, {1, -12}, {0.5, -120}})
            << Phrases{{0.5, 1.9}, {2.5, 3.5}};
        // Evenly spaced syllables too short alone pair up, each with the
        // shorter of two neighbours as near: not all into one phrase.
        std::vector<std::pair<double, float>> syllables{{0.5, -120}};
        // Six 0.1 s sounds start at 0.5, 0.85, 1.2, 1.55, 1.9 and 2.25 s, with the last pause 0.5
        // s. They pair up as 0.5-0.95, 1.2-1.65 and 1.9-2.35.
        for (int i = 0; i < 6; ++i)
            syllables.insert(syllables.end(), {{0.1, -12}, {i < 5 ? 0.25 : 0.5, -120}});
        QTest::newRow("short sounds evenly spaced")
            << levelsOf(syllables) << Phrases{{0.5, 0.95}, {1.2, 1.65}, {1.9, 2.35}};
        // The 30 ms sound at 1.9-1.93 is dropped. The second phrase starts after the following 0.4
        // s pause, at 2.33.
        QTest::newRow("click in a pause")
            << levelsOf({{0.5, -120}, {1, -12}, {0.4, -120}, {0.03, -12}, {0.4, -120}, {1, -12}, {0.5, -120}})
            << Phrases{{0.5, 1.5}, {2.33, 3.33}};
        // The -75 dB edges count as part of the phrase, so the phrase runs from 0.5 to 0.5 + 0.05
        // + 1 + 0.03 = 1.58.
        QTest::newRow("soft onset and fading end")
            << levelsOf({{0.5, -120}, {0.05, -75}, {1, -12}, {0.03, -75}, {0.5, -120}, {1, -12}, {0.5, -120}})
            << Phrases{{0.5, 1.58}, {2.08, 3.08}};
        // The murmur runs from 2.0 to 2.4 s, before speech from 2.4 to 3.4. The expected start of
        // 2.32 keeps only the last 80 ms of the murmur.
        QTest::newRow("long murmur before a phrase")
            << levelsOf({{0.5, -120}, {1, -12}, {0.5, -120}, {0.4, -75}, {1, -12}, {0.5, -120}})
            << Phrases{{0.5, 1.5}, {2.32, 3.4}};
        // A lone short sound has no neighbour to join, so it stays a phrase of its own.
        QTest::newRow("sound alone, short") << levelsOf({{1, -120}, {0.1, -12}, {1, -120}}) << Phrases{{1, 1.1}};
        QTest::newRow("nothing") << std::vector<float>{} << Phrases{};
    }
    void findsPhrasesInLevels()
    {
        QFETCH(std::vector<float>, levels);
        QFETCH(std::vector<Phrase>, expected);
        // The duration is derived from the hop count. The 1 ms tolerance is far tighter than the
        // 10 ms hop, so boundaries must land on exact hops.
        const auto found = PhraseFinder().find(levels, double(levels.size()) * PhraseMap::hopSeconds);
        QVERIFY2(sameWithin(found, expected, 0.001),
                 qPrintable(QStringLiteral("found %1, expected %2").arg(describe(found), describe(expected))));
    }

    // Phrases 1-2 s, 3-4 s, 4.5-6 s in a track of 6.05 s.
    void stepsThroughPhrases_data()
    {
        QTest::addColumn<double>("seconds");
        // Here and below, -1 stands for an empty optional, through value_or(-1).
        QTest::addColumn<int>("atOrAfter");  // -1: none
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("under");
        QTest::newRow("before the first") << 0.5 << 0 << 0 << -1 << 0;
        // The rows at 2.98 and 3.02 expect the same answers as 3.0, so a start is matched within a
        // small margin on either side.
        QTest::newRow("a hair before a start") << 2.98 << 1 << 2 << 0 << 1;
        QTest::newRow("at a start") << 3.0 << 1 << 2 << 0 << 1;
        QTest::newRow("a hair after a start") << 3.02 << 1 << 2 << 0 << 1;
        QTest::newRow("inside") << 3.5 << 1 << 2 << 0 << 1;
        // Inside a pause, the phrase under the time is the one before the pause.
        QTest::newRow("in a pause") << 4.2 << 2 << 2 << 1 << 1;
        QTest::newRow("inside the last") << 5.0 << 2 << -1 << 1 << 2;
        QTest::newRow("after the last") << 6.02 << -1 << -1 << 2 << 2;
    }
    void stepsThroughPhrases()
    {
        QFETCH(double, seconds);
        QFETCH(int, atOrAfter);
        QFETCH(int, next);
        QFETCH(int, previous);
        QFETCH(int, under);
        // No levels are needed: the stepping helpers read only the phrases and the duration.
        const PhraseMap map({}, 6.05, {{1, 2}, {3, 4}, {4.5, 6}});
        QCOMPARE(map.phraseAtOrAfter(seconds).value_or(-1), atOrAfter);
        QCOMPARE(map.nextPhrase(seconds).value_or(-1), next);
        QCOMPARE(map.previousPhrase(seconds).value_or(-1), previous);
        QCOMPARE(map.phraseUnder(seconds).value_or(-1), under);
    }

    // Loops of phrases 1-2 s, 3-4 s and 4.5-6 s; their phrase loops are
    // 0.87-2.13, 2.87-4.13 and 4.37-6.05 s.
    void thePhrasesAroundALoop_data()
    {
        QTest::addColumn<bool>("after");  // else before
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("phrase");  // -1: none
        // The after rows expect the phrase following the one the loop covers most. A loop reaching
        // 0.1 s into the next phrase still gives that phrase, while reaching 0.8 s gives the one
        // after it.
        QTest::newRow("after a phrase's loop") << true << 0.87 << 2.13 << 1;
        QTest::newRow("after two phrases") << true << 0.87 << 4.13 << 2;
        QTest::newRow("after one cut short inside its phrase") << true << 2.87 << 3.4 << 2;
        QTest::newRow("after reaching a little into the next") << true << 0.87 << 3.1 << 1;
        QTest::newRow("after reaching most of the next") << true << 0.87 << 3.8 << 2;
        QTest::newRow("after one ending in the last") << true << 4.37 << 5.0 << -1;
        QTest::newRow("after one ending past the last") << true << 4.37 << 6.05 << -1;
        // The before rows expect the phrase preceding the loop's start. A loop starting in a
        // phrase's last 30 ms, or covering most of a phrase, counts as starting at that phrase.
        QTest::newRow("before a phrase's loop") << false << 2.87 << 4.13 << 0;
        QTest::newRow("before one from the first phrase") << false << 0.87 << 4.13 << -1;
        QTest::newRow("before most of a phrase") << false << 3.25 << 4.25 << 0;
        QTest::newRow("before a piece inside a phrase") << false << 3.6 << 3.9 << 1;
        QTest::newRow("before a phrase's last words") << false << 5.6 << 6.05 << 2;
        QTest::newRow("before one from a phrase's last hair") << false << 1.97 << 4.13 << 0;
    }
    void thePhrasesAroundALoop()
    {
        QFETCH(bool, after);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, phrase);
        // This uses the same phrases and duration as stepsThroughPhrases, so the loops are the
        // ones listed above the data.
        const PhraseMap map({}, 6.05, {{1, 2}, {3, 4}, {4.5, 6}});
        QCOMPARE((after ? map.phraseAfterLoop(start, end) : map.phraseBeforeLoop(start, end)).value_or(-1), phrase);
    }

    void loopBoundsReachIntoPauses_data()
    {
        QTest::addColumn<int>("phrase");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // Phrases 0.05-1 s, 1.8-2.5 s, 2.7-4 s in a track of 4.1 s; a loop reaches
        // 0.13 s into a long pause, half of a short one.
        QTest::newRow("near the track's start, long pause after") << 0 << 0.0 << 1.13;
        // A 0.8 s pause before gives a start of 1.8 - 0.13 = 1.67. The 0.2 s pause after gives an
        // end of 2.5 + 0.1 = 2.6.
        QTest::newRow("long pause before, short after") << 1 << 1.67 << 2.6;
        // The start meets the previous loop's end at 2.6. The end stops at the track's 4.1 s
        // rather than 4.13.
        QTest::newRow("short pause before, near the track's end") << 2 << 2.6 << 4.1;
    }
    void loopBoundsReachIntoPauses()
    {
        QFETCH(int, phrase);
        QFETCH(double, start);
        QFETCH(double, end);
        const PhraseMap map({}, 4.1, {{0.05, 1}, {1.8, 2.5}, {2.7, 4}});
        const PhraseLoop loop = map.loopBounds(phrase);
        QVERIFY2(std::fabs(loop.startSeconds - start) < 1e-9 && std::fabs(loop.endSeconds - end) < 1e-9,
                 qPrintable(QStringLiteral("%1-%2").arg(loop.startSeconds).arg(loop.endSeconds)));
        // A default-constructed map has no phrases, so no time has a loop around it.
        QCOMPARE(PhraseMap().loopAround(1.0), std::nullopt);
    }

    // Levels of known signals, fed in uneven pieces.
    void measuresHopLevels_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<double>("decibels");  // of every whole hop
        // A full-scale square has an RMS of 1, which is 0 dB.
        QTest::newRow("full-scale square, stereo") << 44100 << 2 << QStringLiteral("square") << 0.0;
        // A sine at half scale has an RMS of 0.5/√2 ≈ 0.354, which is 20·log10(0.354) ≈ -9.03 dB.
        QTest::newRow("sine at half scale, mono, 22050 Hz") << 22050 << 1 << QStringLiteral("sine") << -9.03;
        // The expected -15.05 dB equals a sine of amplitude 0.25, that is, the two channels
        // averaged sample by sample (0.177 RMS).
        QTest::newRow("sine at half scale in one of two channels") << 48000 << 2 << QStringLiteral("left sine") << -15.05;
        QTest::newRow("zeros") << 44100 << 2 << QStringLiteral("zeros") << double(PhraseMap::silenceDecibels);
    }
    void measuresHopLevels()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QString, signal);
        QFETCH(double, decibels);
        // 2.005 s: 200 whole hops and half of one more.
        const int frames = rate * 2 + rate / 200;
        std::vector<float> samples(std::size_t(frames) * channels);
        for (int frame = 0; frame < frames; ++frame) {
            const double sine = 0.5 * std::sin(2 * M_PI * 1000.0 * frame / rate);
            for (int channel = 0; channel < channels; ++channel) {
                float& sample = samples[std::size_t(frame) * channels + channel];
                if (signal == QLatin1String("square"))
                    sample = (frame / 20) % 2 ? 1.0f : -1.0f;
                else if (signal == QLatin1String("sine") || (signal == QLatin1String("left sine") && channel == 0))
                    sample = float(sine);
            }
        }
        HopLevelMeter meter(rate);
        // Piece sizes run 1, 4, 13, 40, 121, 364, 93, 280, …, so pieces cross hop boundaries at
        // uneven points. min() clips the last piece to the frames left.
        for (int at = 0, piece = 1; at < frames; at += piece, piece = piece * 3 % 1000 + 1)
            meter.add(samples.data() + std::size_t(at) * channels, std::min(piece, frames - at), channels);
        const std::vector<float> levels = meter.takeLevels();
        // The trailing half hop still yields a level, making 201 levels in all.
        QCOMPARE(levels.size(), std::size_t(201));
        // Only the 200 whole hops are checked; the partial hop's level is not.
        for (std::size_t hop = 0; hop < 200; ++hop)
            QVERIFY2(std::fabs(levels[hop] - decibels) < 0.05, qPrintable(QStringLiteral("hop %1: %2 dB").arg(hop).arg(levels[hop])));
    }
};

// Generates a main that runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(PhraseMapTest)
#include "tst_phrase_map.moc"
