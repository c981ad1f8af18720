// Text a person can read: grey text at 4.5:1 or more on every surface it lies
// on, and text sizes that follow the desktop's font size.

#include "app/ContentView.h"
#include "ui/kit/CustomProgressBar.h"
#include "ui/screens/ImportStatus.h"
#include "ui/screens/PlayerCard.h"
#include "ui/screens/PlaylistListView.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TextLine.h"
#include "ui/kit/Typography.h"
#include "TestSupport.h"

#include <QLabel>
#include <QTest>

using Palette::contrastRatio;

class ReadableTextTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Typography::setDesktopFont(std::nullopt); }

    // The guidelines' reference points; then every grey the window draws
    // text in passes on white, on cards over either end of the backdrop, on
    // the bare backdrop and on the current playlist's tint, darkened no
    // further than it takes and keeping its bluish hue.
    void grayTextPassesOnEverySurface()
    {
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QVERIFY(contrastRatio(Qt::white, QColor(0x76, 0x76, 0x76)) >= Palette::minimumTextContrast);
        QVERIFY(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) < Palette::minimumTextContrast);
        const QColor bluest = Palette::over(Palette::blue(0.1), Palette::white());
        const QColor card = Palette::over(Palette::white(0.8), bluest);
        for (const qreal opacity : {1.0, 0.8, 0.6}) {
            const QColor text = Palette::grayText(opacity);
            for (const QColor& surface : {QColor(Qt::white), bluest, card, Palette::over(Palette::blue(0.1), card)})
                QVERIFY(contrastRatio(text, surface) >= Palette::minimumTextContrast);
            QVERIFY(contrastRatio(text, Palette::darkestTextSurface()) < Palette::minimumTextContrast + 0.1);
            QVERIFY(text.alpha() == 255 && text.blue() > text.red() && text.red() == text.green());
        }

        // No line or label in the window or its sheets (its children) is fainter.
        TemporaryDefaults defaults;
        ContentView view(defaults.store());
        const QColor surface = Palette::darkestTextSurface();
        QStringList faint;
        const auto noteIfFaint = [&](const QColor& colour, const QString& text) {
            if (contrastRatio(Palette::over(colour, surface), surface) < Palette::minimumTextContrast)
                faint.append(text);
        };
        for (const TextLine* line : view.findChildren<TextLine*>())
            noteIfFaint(line->colour(), line->text());
        const QList<QLabel*> labels = view.findChildren<QLabel*>();
        for (const QLabel* label : labels)
            noteIfFaint(label->palette().color(QPalette::WindowText), label->text());
        noteIfFaint(ImportStatus::textColour(), QStringLiteral("the import note"));
        QVERIFY(labels.size() >= 10);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
    }

    // At the desktop size the styles were drawn for they keep their sizes; a
    // larger desktop font makes them larger in proportion (a size in pixels
    // counts at 96 dots per inch), within 0.75 to 2 times; the plain design
    // takes the desktop's family. A window made under a desktop font of twice
    // the size has every line and label at twice its size, asking for the room.
    void textSizesFollowTheDesktopFont()
    {
        const auto bodyAt = [](const QFont& desktop) {
            Typography::setDesktopFont(desktop);
            return Typography::font(TextStyle::Body).pixelSize();
        };
        QCOMPARE(bodyAt(QFont(QStringLiteral("Sans Serif"), 9)), 13);
        QCOMPARE(bodyAt(QFont(QStringLiteral("DejaVu Serif"), 12)), 17);  // 13 × 12 / 9
        QCOMPARE(Typography::font(TextStyle::Body, FontDesign::Default).family(), QStringLiteral("DejaVu Serif"));
        QFont pixels(QStringLiteral("Sans Serif"));
        pixels.setPixelSize(24);  // 18 points
        QCOMPARE(bodyAt(pixels), 26);
        QCOMPARE(bodyAt(QFont(QStringLiteral("Sans Serif"), 40)), 26);
        QCOMPARE(bodyAt(QFont(QStringLiteral("Sans Serif"), 3)), 10);  // 13 × 0.75

        // A window made under a desktop font of the given size: the pixel
        // size and the height asked for of every line and label, and the
        // playlists' column's width, how many times a name fits in it, and
        // the window's least width.
        struct Made {
            QList<QSize> text;
            int columnWidth = 0;
            qreal names = 0;
            int leastWidth = 0;
        };
        const auto windowAt = [](int desktopPoints) {
            Typography::setDesktopFont(QFont(QStringLiteral("Sans Serif"), desktopPoints));
            TemporaryDefaults defaults;
            ContentView view(defaults.store());
            Made made;
            for (const TextLine* line : view.findChildren<TextLine*>())
                made.text.append({line->textFont().pixelSize(), line->sizeHint().height()});
            for (const QLabel* label : view.findChildren<QLabel*>())
                made.text.append({label->font().pixelSize(), label->sizeHint().height()});
            const QFontMetricsF track(Typography::font(TextStyle::Subheadline));
            made.columnWidth = view.findChild<PlaylistListView*>()->width();
            made.names = made.columnWidth / track.horizontalAdvance(QStringLiteral("Lesson 10.mp3"));
            made.leastWidth = view.minimumSizeHint().width();
            return made;
        };
        const Made designed = windowAt(9), doubled = windowAt(18);
        QVERIFY(designed.text.size() >= 4 && doubled.text.size() == designed.text.size());
        for (qsizetype i = 0; i < designed.text.size(); ++i) {
            QVERIFY(designed.text[i].width() >= 10);
            QCOMPARE(doubled.text[i].width(), designed.text[i].width() * 2);
            QVERIFY(doubled.text[i].height() > designed.text[i].height() * 3 / 2);
        }

        // The playlists' column widens with its text, so that it holds as
        // much of a name (the window's least width grows with it); it is
        // never narrower than drawn.
        QVERIFY2(doubled.names > designed.names * 0.95,
                 qPrintable(QStringLiteral("%1 %2").arg(doubled.names).arg(designed.names)));
        QVERIFY(doubled.leastWidth > designed.leastWidth + 200);
        QCOMPARE(windowAt(6).columnWidth, designed.columnWidth);
    }

    // The bar's loop labels overhang it into the card's padding at its ends:
    // with a large desktop font, wider than the usual padding, the card makes
    // room (a label at the start was cut to "tart").
    void theLoopLabelsShowWholeAtTheBarsEnds()
    {
        for (const int desktopPoints : {9, 18, 24}) {
            Typography::setDesktopFont(QFont(QStringLiteral("Sans Serif"), desktopPoints));
            TemporaryDefaults defaults;
            ContentView view(defaults.store());
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            view.resize(view.minimumSizeHint());
            QTRY_COMPARE(view.size(), view.minimumSize());
            const PlayerCard& card = *view.playerCard();
            const CustomProgressBar& bar = *card.progressBar();
            const QRect onCard(bar.mapTo(&card, QPoint()), bar.size());
            QVERIFY2(card.rect().contains(onCard), qPrintable(QStringLiteral("%1 pt: the bar at %2, %3 wide, on a card %4 wide")
                                                                  .arg(desktopPoints).arg(onCard.x()).arg(onCard.width()).arg(card.width())));
        }
    }
};

QTEST_MAIN(ReadableTextTest)
#include "tst_readable_text.moc"
