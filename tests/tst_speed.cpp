// Playback speed with the pitch kept: a tone keeps its pitch and takes
// 1/speed of its time; at 1.0 nothing is touched; a loop at any speed begins
// each pass with its start and plays nothing past its end; positions stay in
// the track's own time; the chosen speed is kept, a damaged one is not taken.

#include "engine/AudioOutput.h"
#include "engine/Crossfade.h"
#include "engine/FilePlayer.h"
#include "input/CommandHandlers.h"
#include "state/DrillOptions.h"
#include "state/SpeedOption.h"
#include "ui/kit/PlainButton.h"
#include "ui/screens/DrillRow.h"
#include "ui/screens/PlayerDisplay.h"
#include "KnownSignal.h"
#include "LibraryFixture.h"
#include "LoopListener.h"
#include "ManualOutput.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr int rate = 44100;

// A 16-bit stereo WAV of the given samples (the same in both channels).
bool writeWav(const QString& path, const std::vector<float>& mono)
{
    return writeFile(path, wavBytes(mono, rate, 2));
}

// Power of one frequency in a stretch of the left channel (Goertzel, under a
// Hann window so that a tone starting or stopping inside the stretch does not
// spill into its neighbours).
double powerAt(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames, double hertz)
{
    const double w = 2 * M_PI * hertz / rate;
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(frames - 1));
        const double s = hann * stereo[(firstFrame + i) * 2] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / double(frames * frames);
}

// Silence, then the loop from 1.0 to 1.5 s (660 Hz from its start, 1320 Hz
// from 1.06 s), then 880 Hz past its end to 2.5 s.
std::vector<float> loopTrack()
{
    std::vector<float> mono(std::size_t(3 * rate), 0.0f);
    const int toneChange = rate + 6 * rate / 100;
    for (int i = rate; i < 3 * rate / 2; ++i)
        mono[std::size_t(i)] = 0.5f * float(std::sin(2 * M_PI * (i < toneChange ? 660 : 1320) * i / rate));
    for (int i = 3 * rate / 2; i < 5 * rate / 2; ++i)
        mono[std::size_t(i)] = 0.5f * float(std::sin(2 * M_PI * 880 * i / rate));
    return mono;
}

// Whether the 880 Hz past the loop's end is heard: in any 12 ms it rises to
// within 20 dB of the loop's own tone at its steadiest (5 ms of it would).
// Not across a place where the pull ran dry (see ManualOutput::lastPullCuts):
// the cut that closes up the gap spreads over every frequency, and 880 Hz
// among them.
bool pastTheEndIsHeard(const std::vector<float>& heard, const std::vector<std::int64_t>& cuts)
{
    const std::size_t window = 512;
    const auto acrossACut = [&](std::size_t at) {
        return std::any_of(cuts.begin(), cuts.end(), [&](std::int64_t cut) {
            return cut > std::int64_t(at) && cut < std::int64_t(at + window);
        });
    };
    double steady = 0;
    for (std::size_t at = 0; at + window <= heard.size() / 2; at += window / 2)
        steady = std::max(steady, powerAt(heard, at, window, 1320));
    for (std::size_t at = 0; at + window <= heard.size() / 2; at += window / 2)
        if (!acrossACut(at) && powerAt(heard, at, window, 880) >= 0.01 * steady) {
            qWarning("880 Hz at frame %zu", at);
            return true;
        }
    return false;
}

// The frequency of the left channel over a stretch, from its rising zero crossings.
double frequencyOf(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames)
{
    int rising = 0;
    double first = -1;
    double last = -1;
    for (std::size_t i = firstFrame + 1; i < firstFrame + frames; ++i) {
        const float a = stereo[(i - 1) * 2];
        const float b = stereo[i * 2];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            else
                ++rising;
            last = at;
        }
    }
    return rising > 0 ? rising / ((last - first) / rate) : 0;
}

constexpr double toneHertz = 440;
constexpr float toneAmplitude = 0.5f;
// The tone's own largest step between neighbouring samples, with room for a
// fade's turn and the 16-bit file.
const double toneStepBound = 1.3 * 2 * M_PI * toneHertz / rate * toneAmplitude;

// The largest step between neighbouring samples of what was heard.
double largestStepHeard(const std::vector<float>& stereo)
{
    return LoopListener::largestStep(stereo, 0, std::int64_t(stereo.size() / 2));
}

}  // namespace

class SpeedTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // 20 s of a steady tone, and loopTrack(): written at the start.
    const QUrl m_toneTrack = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("tone.wav")));
    const QUrl m_loopTrack = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("loop.wav")));

    // The tone at speed, playing from 2 s in a loop from 1 s to 15 s (which
    // plan is made), a quarter of a second of it heard; none if it would not.
    std::unique_ptr<FilePlayer> tonePlayingInALoop(double speed, LoopPlan& plan)
    {
        auto player = FilePlayer::load(m_toneTrack, nullptr);
        if (!player)
            return nullptr;
        player->setSpeed(speed);
        plan.region = {rate, 15 * rate, 1};
        player->setLoop(plan);
        player->setCurrentTime(2.0);
        player->play();
        if (!ManualOutput::likeADevice(player.get()))
            return nullptr;
        ManualOutput::pull(rate / 4);
        return player;
    }

    // A row per speed, named by it.
    static void addSpeedRows(std::initializer_list<double> speeds)
    {
        QTest::addColumn<double>("speed");
        for (double speed : speeds)
            QTest::addRow("%.2fx", speed) << speed;
    }

private slots:
    void initTestCase()
    {
        AudioOutput::useManualOutputForTesting(rate);
        std::vector<float> tone(std::size_t(20 * rate));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = toneAmplitude * float(std::sin(2 * M_PI * toneHertz * double(i) / rate));
        QVERIFY(writeWav(m_toneTrack.toLocalFile(), tone));
        QVERIFY(writeWav(m_loopTrack.toLocalFile(), loopTrack()));
    }

    // The 440 Hz tone of 5 s: still 440 Hz, 5 s / speed long.
    void aToneKeepsItsPitchAndTakesItsTime_data() { addSpeedRows({0.5, 0.75, 1.5, 2.0}); }

    void aToneKeepsItsPitchAndTakesItsTime()
    {
        QFETCH(double, speed);
        const auto player = FilePlayer::load(fixtureUrl(QStringLiteral("sine-5s.mp3")), nullptr);
        player->setSpeed(speed);
        player->play();
        const std::vector<float> heard = ManualOutput::pull(std::int64_t(20 * rate), std::chrono::milliseconds(500));
        const double seconds = double(heard.size() / 2) / rate;
        QVERIFY2(std::abs(seconds - 5.0 / speed) <= 0.005 * 5.0 / speed, qPrintable(QString::number(seconds)));
        const double hertz = frequencyOf(heard, heard.size() / 2 / 4, heard.size() / 2 / 2);
        QVERIFY2(std::abs(hertz - 440) <= 2, qPrintable(QString::number(hertz)));
        QVERIFY(player->hasReachedEnd());
        QCOMPARE(player->currentTime(), player->duration());  // in the track's own time
    }

    // Half speed: the position heard moves at half the pace of the output.
    void positionsStayInTheTracksOwnTime()
    {
        const auto player = FilePlayer::load(fixtureUrl(QStringLiteral("sine-5s.mp3")), nullptr);
        player->setCurrentTime(1.0);
        player->setSpeed(0.5);
        player->play();
        ManualOutput::pull(rate);  // a second heard
        QVERIFY2(std::abs(player->currentTime() - 1.5) < 0.03, qPrintable(QString::number(player->currentTime())));
        player->setSpeed(2.0);  // mid-play
        QVERIFY(ManualOutput::likeADevice(player.get()));
        ManualOutput::pull(rate / 2);
        QVERIFY2(std::abs(player->currentTime() - 2.5) < 0.05, qPrintable(QString::number(player->currentTime())));
        player->pause();
        player->setSpeed(0.75);  // paused: nothing moves
        player->setCurrentTime(4.0);
        QCOMPARE(player->currentTime(), 4.0);
    }

    // Back at 1.0x after a stretched stretch, the output is the track itself,
    // sample for sample, from the fade-in at the place played on.
    void atNormalSpeedTheOutputIsTheTrackItself()
    {
        const QString track = QStringLiteral("chirp-cbr.mp3");
        const std::vector<float> straight = KnownSignal::straightDecode(fixturePath(track), rate);
        const LoopListener::Listener listener(straight);
        const auto player = FilePlayer::load(fixtureUrl(track), nullptr);
        player->setSpeed(1.25);
        player->play();
        ManualOutput::pull(rate / 2);
        player->pause();
        ManualOutput::pull(rate / 10);
        player->setSpeed(1.0);
        player->setCurrentTime(2.0);
        player->play();
        QVERIFY(ManualOutput::likeADevice(player.get()));
        const std::vector<float> heard = ManualOutput::pull(rate);
        const LoopListener::Report report = listener.listen(heard, 2 * rate);
        QCOMPARE(report.lostTrack, std::int64_t(-1));
        QCOMPARE(int(report.junctions.size()), 1);  // the fade-in, and nothing else
        QCOMPARE(report.junctions[0].rejoinedAt, 2 * rate + Crossfade::framesAt(rate));
        QCOMPARE(report.framesFollowed, std::int64_t(rate - Crossfade::framesAt(rate)));

        // A loop set now, ahead of the play head, goes on from the sample
        // heard last: the stretched blocks left nothing of their speed.
        LoopPlan plan;
        plan.region = {4 * rate, 5 * rate, 1};
        player->setLoop(plan);
        QVERIFY(ManualOutput::likeADevice(player.get()));
        const LoopListener::Report onward = listener.listen(ManualOutput::pull(rate / 2), 3 * rate);
        QCOMPARE(onward.lostTrack, std::int64_t(-1));
        QCOMPARE(int(onward.junctions.size()), 0);
    }

    // A loop at 0.75x and 1.25x with a pause after each pass: every pass is
    // the loop start's tone from its first moment, and the tone just past the
    // loop's end is never heard.
    void loopsWrapExactlyAtAnySpeed_data() { addSpeedRows({0.75, 1.25}); }

    void loopsWrapExactlyAtAnySpeed()
    {
        QFETCH(double, speed);
        const auto player = FilePlayer::load(m_loopTrack, nullptr);
        QVERIFY(player);
        LoopPlan plan;
        plan.region = {rate, 3 * rate / 2, 1};
        plan.pause = {PassPause::Kind::Fixed, 0.2};
        player->setSpeed(speed);
        player->setCurrentTime(1.0);
        player->setLoop(plan);
        player->play();
        const std::int64_t pass = std::llround(0.5 * rate / speed);
        const std::int64_t pause = std::llround(0.2 * rate);
        const std::vector<float> heard = ManualOutput::pull(50 * (pass + pause));
        QCOMPARE(std::int64_t(heard.size() / 2), 50 * (pass + pause));
        // Each pass sounds at once where it belongs (within 5 ms: no start
        // delay heard as silence), and its tone changes where the source's
        // does, 60 ms in at the speed (within 5 ms: its start neither cut
        // away nor late). Levels over 1 ms, against the tone's steady 0.35.
        const std::int64_t period = pass + pause;
        const std::int64_t millisecond = rate / 1000;
        auto level = [&](std::int64_t at) {
            double energy = 0;
            for (std::int64_t i = at; i < at + millisecond; ++i)
                energy += double(heard[std::size_t(i) * 2]) * heard[std::size_t(i) * 2];
            return std::sqrt(energy / double(millisecond));
        };
        const std::int64_t changeBelongs = std::llround(0.06 * rate / speed);
        for (std::int64_t k = 0; k < 50; ++k) {
            const std::int64_t belongs = k * period;
            std::int64_t onset = std::max<std::int64_t>(belongs - 5 * millisecond, 0);
            while (onset < belongs + pass && level(onset) < 0.03)
                onset += millisecond / 4;
            QVERIFY2(std::abs(onset - belongs) <= 5 * millisecond,
                     qPrintable(QStringLiteral("pass %1 sounds %2 ms after its place").arg(k + 1).arg(double(onset - belongs) / millisecond)));
            std::int64_t change = belongs + 128;
            const std::size_t span = 256;
            while (change < belongs + pass
                   && powerAt(heard, std::size_t(change) - span / 2, span, 1320) < powerAt(heard, std::size_t(change) - span / 2, span, 660))
                change += millisecond / 4;
            QVERIFY2(std::abs(change - belongs - changeBelongs) <= 5 * millisecond,
                     qPrintable(QStringLiteral("pass %1 changes tone %2 ms off").arg(k + 1).arg(double(change - belongs - changeBelongs) / millisecond)));
        }
        QVERIFY(!pastTheEndIsHeard(heard, ManualOutput::lastPullCuts()));
    }

    // The keys step by 0.05 within 0.5 to 2.0 and go back to 1.0; the card's
    // chip turns by a step a notch and offers the speeds in its menu.
    void theKeysAndTheCardsChipStepTheSpeed()
    {
        LibraryFixture f;
        CommandHandlers handlers(*f.state);
        auto press = [&](Qt::Key key, const QString& text, int times = 1) {
            for (int i = 0; i < times; ++i) {
                QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
                handlers.handleKeyPress(&event);
            }
        };
        press(Qt::Key_Minus, QStringLiteral("-"), 3);
        QCOMPARE(f.player().speed(), 0.85);
        press(Qt::Key_Equal, QStringLiteral("="));
        press(Qt::Key_Plus, QStringLiteral("+"));
        QCOMPARE(f.player().speed(), 0.95);
        press(Qt::Key_0, QStringLiteral("0"));
        QCOMPARE(f.player().speed(), 1.0);
        press(Qt::Key_Minus, QStringLiteral("-"), 20);
        QCOMPARE(f.player().speed(), 0.5);
        QVERIFY(f.log.lines().contains(QStringLiteral("Speed set to: 0.5×")));
        // Held on at the end: said, and nothing stored again.
        f.defaults.store().finishWrites();
        f.defaults.store().setValue(SpeedOption::key, QStringLiteral("0.50"));  // as if typed meanwhile
        press(Qt::Key_Minus, QStringLiteral("-"));
        QCOMPARE(f.log.lines().last(), QStringLiteral("Speed not changed: 0.5× is the slowest"));
        QCOMPARE(f.defaults.store().value(SpeedOption::key).toString(), QStringLiteral("0.50"));

        DrillRow row(*f.state);
        row.resize(row.sizeHint());
        auto turn = [&](int angle) {
            const QPointF at(row.speedButton()->rect().center());
            QWheelEvent wheel(at, row.speedButton()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(row.speedButton(), &wheel);
        };
        turn(120);
        turn(60);  // half a notch waits for the other half
        QCOMPARE(f.player().speed(), 0.55);
        turn(60);
        turn(-360);
        QCOMPARE(f.player().speed(), 0.5);
        turn(240);
        QCOMPARE(f.player().speed(), 0.6);
        for (QAction* item : row.speedMenu()->actions())
            if (item->text() == QStringLiteral("1.25×"))
                item->trigger();
        QCOMPARE(f.player().speed(), 1.25);
        // Opened again, at the speed in force: the keys go on from there.
        row.show();
        QTest::mouseClick(row.speedButton(), Qt::LeftButton);
        QTRY_VERIFY(row.speedMenu()->isVisible());
        QVERIFY(row.speedMenu()->activeAction());
        QCOMPARE(row.speedMenu()->activeAction()->text(), QStringLiteral("1.25×"));
        row.speedMenu()->close();
    }

    // A loop handle dragged at another speed: a change at every buffer the
    // device asks for, each overtaken by the next before the output has
    // taken it up, and each starting the stretcher afresh. The sound plays
    // on through the drag (it fell silent once the audio queued before the
    // drag had run out, about half a second in, until the drag stopped).
    void aHandleDraggedAtSpeedKeepsPlaying_data() { addSpeedRows({0.75, 1.25}); }
    void aHandleDraggedAtSpeedKeepsPlaying()
    {
        QFETCH(double, speed);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Paced as a device, the stretcher must keep up with real time,
        // which an instrumented build on a loaded machine cannot promise.
        QSKIP("a device's pace means little under a sanitizer");
#endif
        LoopPlan plan;
        const auto player = tonePlayingInALoop(speed, plan);
        QVERIFY(player);
        // At a device's pace: a buffer of 512 frames every 11.6 ms.
        constexpr int renderFrames = 512;
        const auto period = std::chrono::microseconds(std::llround(renderFrames * 1e6 / rate));
        QString heard;  // a mark a buffer: '#' sound, '.' silence
        auto due = std::chrono::steady_clock::now();
        for (int buffer = 0; buffer < 150; ++buffer) {
            plan.region.endFrame -= rate / 200;  // the end's handle, far past the play head
            player->setLoop(plan);
            std::this_thread::sleep_until(due += period);
            const std::vector<float> out = ManualOutput::render(renderFrames);
            const bool sound = std::any_of(out.begin(), out.end(), [](float sample) { return std::abs(sample) > 0.02f; });
            heard += sound ? u'#' : u'.';
        }
        // Nearly all sound: a loaded machine may leave the stretcher behind
        // now and then (it was from two fifths to all of them after the
        // first half second).
        QVERIFY2(heard.count(u'.') * 5 < heard.size(), qPrintable(heard));
    }

    // Drilled slowed or sped up, a steady tone holds its level through every
    // turn. The stretcher started afresh at the loop's start on its pad of
    // audio alone came in at a third of the level, and told at the loop's
    // end that its input ended there, faded into the silence it pads with:
    // at 0.75x a dip of 9 dB over some 15 ms at every turn.
    void aLoopAtSpeedKeepsItsLevelThroughItsTurns_data() { addSpeedRows({0.5, 0.75, 1.25, 2.0}); }
    void aLoopAtSpeedKeepsItsLevelThroughItsTurns()
    {
        QFETCH(double, speed);
        const auto player = FilePlayer::load(fixtureUrl(QStringLiteral("sine-5s.mp3")), nullptr);
        QVERIFY(player);
        player->setSpeed(speed);
        LoopPlan plan;
        plan.region = {rate, rate + rate / 2, 1};  // 220 periods of the tone
        player->setLoop(plan);
        player->setCurrentTime(1.0);
        player->play();
        QVERIFY(ManualOutput::likeADevice(player.get()));
        ManualOutput::pull(rate / 4);  // past the fade-in of the start
        const std::int64_t passFrames = std::llround(0.5 / speed * rate);
        const std::vector<float> heard = ManualOutput::pull(4 * passFrames);
        QCOMPARE(std::int64_t(heard.size()), 4 * passFrames * 2);
        // The peak of every stretch of 100 frames (over two periods), left channel.
        std::vector<float> peaks;
        for (std::size_t from = 0; from + 200 <= heard.size(); from += 200) {
            float peak = 0;
            for (std::size_t i = from; i < from + 200; i += 2)
                peak = std::max(peak, std::abs(heard[i]));
            peaks.push_back(peak);
        }
        std::vector<float> sorted = peaks;
        std::sort(sorted.begin(), sorted.end());
        const float steady = sorted[sorted.size() / 2];
        const auto weakest = std::min_element(peaks.begin(), peaks.end());
        QVERIFY2(*weakest > 0.7f * steady, qPrintable(QStringLiteral("%1 against %2, at frame %3 of a pass of %4")
                                                           .arg(*weakest).arg(steady)
                                                           .arg((weakest - peaks.begin()) * 100 % passFrames)
                                                           .arg(passFrames)));
    }

    // Changes made while playing at another speed, rendered as a device with
    // small buffers asks for them, before the decoder has restarted its
    // stretcher: the old sound plays on until the new is there and is then
    // crossfaded into it (where the old has got to, but for a seek), never
    // dying away into a gap (one fell silent for 17 ms at most changes, and
    // at every seek) nor going back.
    void changesWhilePlayingAtSpeedLeaveNoGap_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("change");
        QTest::newRow("loop end nudged at 0.75x") << 0.75 << QStringLiteral("loop end");
        QTest::newRow("loop end nudged at 1.25x") << 1.25 << QStringLiteral("loop end");
        QTest::newRow("speed stepped from 0.75x") << 0.75 << QStringLiteral("speed");
        QTest::newRow("speed stepped from 1x") << 1.0 << QStringLiteral("speed");
        QTest::newRow("speed back to 1x from 0.75x") << 0.75 << QStringLiteral("back to 1x");
        QTest::newRow("speed back to 1x from 1.25x") << 1.25 << QStringLiteral("back to 1x");
        QTest::newRow("seek at 0.75x") << 0.75 << QStringLiteral("seek");
        QTest::newRow("seek at 1.25x") << 1.25 << QStringLiteral("seek");
    }
    void changesWhilePlayingAtSpeedLeaveNoGap()
    {
        QFETCH(double, speed);
        QFETCH(QString, change);
        const bool seek = change == QStringLiteral("seek");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A seek's old position plays on for a time: the stretcher must
        // restart within it, which an instrumented build cannot promise.
        if (seek)
            QSKIP("a device's pace means little under a sanitizer");
        // Nor can it keep up with a device's pace at every change: what is
        // heard is checked in the plain build; here the changes are made, and
        // taken up, for the threads' sake.
        constexpr bool heardAtPace = false;
#else
        constexpr bool heardAtPace = true;
#endif
        LoopPlan plan;
        const auto player = tonePlayingInALoop(speed, plan);
        QVERIFY(player);
        constexpr int renderFrames = 256;
        for (int round = 0; round < 6; ++round) {
            if (change != QStringLiteral("loop end") && !seek) {
                // Each step is from the speed of the row.
                player->setSpeed(speed);
                QVERIFY(ManualOutput::likeADevice(player.get()));
                ManualOutput::pull(rate / 10);
            }
            // Where the track is, read (as after every render here) right
            // after a render, with the queue full, as playing keeps it.
            QVERIFY(ManualOutput::likeADevice(player.get()));
            ManualOutput::render(renderFrames);
            const double before = player->currentTime();
            if (change == QStringLiteral("loop end")) {
                plan.region.endFrame += rate / 20;
                player->setLoop(plan);
            } else if (seek) {
                player->setCurrentTime(before + 1.0);  // the arrow key, on into the loop
            } else {
                player->setSpeed(change == QStringLiteral("back to 1x") ? 1.0 : speed + SpeedOption::step);
            }
            // Until the new sound is heard, as fast as such a device would
            // ask (the first few at once, as the stretcher starts afresh);
            // then a little more, the decoder caught up before each.
            std::vector<float> heard;
            int renders = 0;
            for (int after = 0; after < 4; ++renders) {
                QVERIFY2(renders < 400, "the change was never taken up");
                // (Nothing heard since a seek counts as the seek's.)
                const FilePlayer::Heard now = player->heard();
                if (now.any && now.generation == player->requestedGeneration()) {
                    QVERIFY(ManualOutput::likeADevice(player.get()));
                    ++after;
                } else if (renders >= 3) {
                    // (A seek's old position plays on for a time counted in
                    // frames heard: paced as a device, they are that time.)
                    std::this_thread::sleep_for(seek ? std::chrono::microseconds(renderFrames * 1000000LL / rate)
                                                     : std::chrono::microseconds(2000));
                }
                const std::vector<float> more = ManualOutput::render(renderFrames);
                heard.insert(heard.end(), more.begin(), more.end());
            }
            if (heardAtPace) {
                // Nothing played twice where the new sound came in: the track went
                // on by what was heard, at the one speed or the other.
                // (After a seek, from where it went.)
                const double went = player->currentTime() - before - (seek ? 1.0 : 0.0);
                const double heardSeconds = double(renders) * renderFrames / rate;
                const double slowest = std::min(speed, player->speed());
                const double fastest = std::max(speed, player->speed());
                // (A seek's old position played on is not in it.)
                const double least = seek ? 0.0 : heardSeconds * slowest - 0.008;
                QVERIFY2(went > least && went < heardSeconds * fastest + 0.008,
                         qPrintable(QStringLiteral("round %1: on by %2 s in %3 s heard").arg(round).arg(went).arg(heardSeconds)));
                // The tone is near zero for a sample or two where it crosses, and
                // for a few more where a crossfade meets it out of phase.
                int quietRun = 0;
                int longestQuietRun = 0;
                for (std::size_t i = 0; i < heard.size(); i += 2) {
                    quietRun = std::abs(heard[i]) < 0.02f ? quietRun + 1 : 0;
                    longestQuietRun = std::max(longestQuietRun, quietRun);
                }
                QVERIFY2(longestQuietRun < 100,
                         qPrintable(QStringLiteral("round %1: %2 frames of silence").arg(round).arg(longestQuietRun)));
                QVERIFY2(largestStepHeard(heard) <= toneStepBound,
                         qPrintable(QStringLiteral("round %1: a step of %2").arg(round).arg(largestStepHeard(heard))));
            }
            QVERIFY(ManualOutput::likeADevice(player.get()));
            ManualOutput::pull(rate / 10);
        }
    }

    // A drill's last pass at another speed: past the loop's end play goes on
    // through the same stretcher, with no cut where the loop lets go; also
    // after passes of a single short word, whose pass the stretcher's start
    // outlasts.
    void theLastPassAtAnotherSpeedGoesOnWithoutACut_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("loopSeconds");
        QTest::addColumn<int>("passes");
        QTest::newRow("0.75x") << 0.75 << 0.5 << 1;
        QTest::newRow("1.25x") << 1.25 << 0.5 << 1;
        QTest::newRow("a word at 1.5x, three passes") << 1.5 << 0.075 << 3;
        QTest::newRow("a word at 2x, two passes") << 2.0 << 0.1 << 2;
    }
    void theLastPassAtAnotherSpeedGoesOnWithoutACut()
    {
        QFETCH(double, speed);
        QFETCH(double, loopSeconds);
        QFETCH(int, passes);
        const auto player = FilePlayer::load(m_toneTrack, nullptr);
        QVERIFY(player);
        for (const double startSeconds : {1.0, 5.013, 9.029}) {
            LoopPlan plan;
            plan.region = {std::llround(startSeconds * rate), std::llround((startSeconds + loopSeconds) * rate), 1};
            plan.passes = passes;
            player->setSpeed(speed);
            player->setCurrentTime(startSeconds);
            player->setLoop(plan);
            player->play();
            const std::vector<float> heard = ManualOutput::pull(std::llround(passes * loopSeconds / speed * rate) + rate / 2);
            const double position = player->currentTime();
            player->pause();
            ManualOutput::pull(rate / 20);
            QVERIFY2(!player->hasReachedEnd() && position > startSeconds + loopSeconds + 0.3 && position < startSeconds + 2,
                     qPrintable(QStringLiteral("from %1 s: at %2 s").arg(startSeconds).arg(position)));
            QVERIFY2(largestStepHeard(heard) <= toneStepBound,
                     qPrintable(QStringLiteral("from %1 s: a step of %2").arg(startSeconds).arg(largestStepHeard(heard))));
        }
    }

    // A speed changed in the middle of a pass takes the loop with it: what
    // lies past its end is still never heard.
    void aSpeedChangedMidLoopKeepsTheLoopsEnd()
    {
        const auto player = FilePlayer::load(m_loopTrack, nullptr);
        LoopPlan plan;
        plan.region = {rate, 3 * rate / 2, 1};
        player->setCurrentTime(1.0);
        player->setLoop(plan);
        player->play();
        std::vector<float> heard;
        std::vector<std::int64_t> cuts;
        const auto pullMore = [&](std::int64_t frames) {
            const std::vector<float> more = ManualOutput::pull(frames);
            for (const std::int64_t cut : ManualOutput::lastPullCuts())
                cuts.push_back(std::int64_t(heard.size() / 2) + cut);
            heard.insert(heard.end(), more.begin(), more.end());
        };
        pullMore(rate / 3);
        for (double speed : {1.25, 0.6, 1.0, 2.0}) {
            player->setSpeed(speed);
            pullMore(rate * 7 / 10);
        }
        QVERIFY(!pastTheEndIsHeard(heard, cuts));
    }

    // A change made after the output heard the loop end for good, before
    // anyone heard of it there (the request still carries the loop): play
    // goes on past the end, or on into the next region, not back into the
    // loop. At a new speed, and with the loop nudged.
    void aChangeRightAfterTheLastPassDoesNotBeginTheLoopAgain_data()
    {
        QTest::addColumn<bool>("advances");
        QTest::newRow("the last pass ended") << false;
        QTest::newRow("moved on to the next region") << true;
    }
    void aChangeRightAfterTheLastPassDoesNotBeginTheLoopAgain()
    {
        QFETCH(bool, advances);
        const auto player = FilePlayer::load(m_loopTrack, nullptr);
        LoopPlan plan;
        plan.region = {rate, 3 * rate / 2, 1};
        plan.passes = 1;
        if (advances)
            plan.next = LoopRegion{2 * rate, 5 * rate / 2, 2};  // the 880 Hz
        player->setCurrentTime(1.0);
        player->setLoop(plan);
        player->play();
        ManualOutput::pull(rate * 6 / 10);  // 0.1 s past the loop's end
        player->setSpeed(0.75);
        QVERIFY(ManualOutput::likeADevice(player.get()));
        const std::vector<float> heard = ManualOutput::pull(rate / 5);
        const double onAfter = powerAt(heard, 0, heard.size() / 2, 880);
        const double backInLoop = std::max(powerAt(heard, 0, heard.size() / 2, 660), powerAt(heard, 0, heard.size() / 2, 1320));
        QVERIFY2(onAfter > 10 * backInLoop, qPrintable(QStringLiteral("880 Hz %1, the loop's %2").arg(onAfter).arg(backInLoop)));
        // The new audio tells of the end as well, in case the old was not
        // heard long enough to: the window clears the loop or moves it on.
        const LoopMarks marks = player->heard().marks;
        QCOMPARE(marks.finishes, advances ? 0u : 1u);
        QCOMPARE(marks.advances, advances ? 1u : 0u);
        QCOMPARE(marks.region, advances ? 2u : 0u);

        // A seek back into the loop just then does the same: the loop's
        // passes are over. (The same loop set again is a new one.)
        player->setLoop(std::nullopt);
        player->setCurrentTime(1.0);
        plan.region.serial = 3;
        if (plan.next)
            plan.next->serial = 4;
        player->setLoop(plan);
        QVERIFY(ManualOutput::likeADevice(player.get()));
        ManualOutput::pull(rate * 6 / 10 * 4 / 3);  // at 0.75x now
        QCOMPARE(player->heard().marks.finishes + player->heard().marks.advances, 1u);  // heard, as it played
        player->setCurrentTime(1.2);
        QVERIFY(ManualOutput::likeADevice(player.get()));
        ManualOutput::pull(rate / 20);
        QCOMPARE(player->heard().marks.finishes + player->heard().marks.advances, 1u);
    }

    // The chips keep their widths whatever they show: a new speed or number
    // of passes moved the chips beside it along, and at the window's least
    // width grew the window.
    void theChipsKeepTheirWidths()
    {
        LibraryFixture f;
        DrillRow row(*f.state);
        const auto widths = [&] {
            row.present(PlayerDisplay::of(f.player()));
            return QList<int>{row.passesButton()->sizeHint().width(), row.pauseButton()->sizeHint().width(),
                              row.speedButton()->sizeHint().width(), row.minimumSizeHint().width()};
        };
        const QList<int> first = widths();
        const QString firstSpeed = row.speedButton()->text();
        for (const double speed : {0.55, 1.25, 2.0, 0.5}) {
            SpeedOption::set(*f.state, speed);
            QCOMPARE(widths(), first);
        }
        QVERIFY(row.speedButton()->text() != firstSpeed);
        for (const int passes : {1, 10, 0}) {
            DrillOptions::setPasses(*f.state, passes);
            DrillOptions::setThenNextPhrase(*f.state, passes > 0);
            QCOMPARE(widths(), first);
        }
        for (const PassPause& pause : DrillOptions::pauseChoices()) {
            DrillOptions::setPause(*f.state, pause);
            QCOMPARE(widths(), first);
        }
    }

    void theChosenSpeedIsKeptAndADamagedOneIsNot()
    {
        LibraryFixture f;
        SpeedOption::set(*f.state, 0.77);  // to the step
        QCOMPARE(f.player().speed(), 0.75);
        QCOMPARE(f.log.lines(), QStringList{QStringLiteral("Speed set to: 0.75×")});
        SpeedOption::set(*f.state, 9);
        QCOMPARE(f.player().speed(), 2.0);
        f.defaults.store().finishWrites();
        QCOMPARE(ContentState(f.defaults.store()).audioPlayer().speed(), 2.0);
        for (const QString& damaged : {QStringLiteral("fast"), QStringLiteral("3.0"), QStringLiteral("0.73"), QStringLiteral("-1")}) {
            f.defaults.store().setValue(SpeedOption::key, damaged);
            Log::Capture log;
            QCOMPARE(ContentState(f.defaults.store()).audioPlayer().speed(), 1.0);
            QCOMPARE(log.lines().size(), 1);
            QCOMPARE(f.defaults.store().value(SpeedOption::key).toString(), damaged);  // left as it was
        }
        f.defaults.store().setValue(SpeedOption::key, QStringList{QStringLiteral("0"), QStringLiteral("75")});  // typed "0,75"
        Log::Capture log;
        QCOMPARE(ContentState(f.defaults.store()).audioPlayer().speed(), 1.0);
        QCOMPARE(log.lines(), QStringList{QStringLiteral(
                                  "Stored playback speed 0,75 is not one of the steps from 0.5 to 2.0, so 1.0 is used")});
    }
};

QTEST_MAIN(SpeedTest)
#include "tst_speed.moc"
