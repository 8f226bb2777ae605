// A seeded random walk over the real windows: boxes typed into and set, radio
// buttons, sliders, runs, the oscilloscope shown, hidden and photographed with
// the dialog cancelled, its overlays, cursors and tooltip, the analysis
// window, every error box closed as it appears. After every step
// the program's invariants are checked; a failure prints the seed and the last
// steps, so that ZORVEK_MONKEY_SEED=<seed> replays the walk exactly.
//
// Environment: ZORVEK_MONKEY_SEED (the walk's seed, default fixed),
// ZORVEK_MONKEY_STEPS (the number of steps, default 20000),
// ZORVEK_MONKEY_TRACE=1 (print every step as it is taken, for a crash replay).

#include "analysisview/AnalysisView.h"
#include "mainwindow/Startup.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/Unit2.h"
#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/Runs.h"
#include "model/Transient.h"
#include "oscilloscope/Unit3.h"
#include "scope/DisplayScale.h"
#include "scope/Renderers.h"
#include "studywindow/StudyWindow.h"
#include "tests/Fixtures.h"
#include "widgets/ErrorBox.h"
#include "windows/WindowFixture.h"

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define ZORVEK_HAVE_SANITIZER_CALLBACK 1
#endif

using zorvek::Box;
using zorvek::testing::kDefaultTexts;
using zorvek::testing::state;

namespace {

constexpr std::uint64_t kDefaultSeed = 20'241'231;
constexpr int kDefaultSteps = 20'000;
// Runs with negative numbers in both boxes, millions of samples each.
constexpr int kLargeRunsPerWalk = 4;
constexpr std::int32_t kLargeRunSamples = 5'000'000;
// A run above this many samples is usually replaced by a cheap one, so that the
// walk's time goes into many steps rather than a few long integrations.
constexpr std::int64_t kCheapRunSamples = 20'000;
constexpr QRgb kTraceGreen = 0xFF00FF00;

QLineEdit *box(int number) { return Form1->edit(static_cast<Box>(number)); }

// Printable for the step log: control characters escaped, the rest as is.
QString shown(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The text as the program sees it: a box's QString through the UTF-8 the
// model reads, so that a lone surrogate compares as the message quotes it.
QString asRead(const QString &text) { return QString::fromStdString(text.toStdString()); }

// Whether any pixel is the trace's green. Run tens of thousands of times a
// walk, so the pixels are compared by Qt's own optimised loop, which marks
// them in a one-bit mask, least significant bit first. Only the bits within
// the width are read: the padding at the end of each row is left unset.
bool holdsTrace(const QImage &image)
{
    const QImage mask = image.createMaskFromColor(kTraceGreen, Qt::MaskInColor);
    const auto wholeBytes = static_cast<std::size_t>(mask.width() / 8);
    const int lastBits = mask.width() % 8;
    const QByteArray clear(static_cast<qsizetype>(wholeBytes), '\0');
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *row = mask.constScanLine(y);
        if (std::memcmp(row, clear.constData(), wholeBytes) != 0)
            return true;
        if (lastBits > 0 && (row[wholeBytes] & ((1u << lastBits) - 1)) != 0)
            return true;
    }
    return false;
}

QRadioButton *checkedRadio()
{
    for (QRadioButton *radio : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3})
        if (radio->isChecked())
            return radio;
    return nullptr;
}

zorvek::Signal selectedSignal()
{
    if (Form1->RadioButton2->isChecked())
        return zorvek::Signal::IL7;
    if (Form1->RadioButton3->isChecked())
        return zorvek::Signal::UC2;
    return zorvek::Signal::IL6;
}

// Types the text key by key into the widget, as a keyboard would send it.
// QTest::keyClicks drops everything beyond Latin-1, so other characters go
// out as key events carrying their text.
void typeKeys(QWidget *widget, const QString &text)
{
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint < 0x80) {
            QTest::keyClick(widget, static_cast<char>(codePoint));
            continue;
        }
        const QString character = QString::fromUcs4(&codePoint, 1);
        const QString upper = character.toUpper();
        const auto key = upper.size() == 1 ? static_cast<Qt::Key>(upper.front().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, character, Qt::NoModifier);
    }
}

// The step log, kept short; also reachable from a sanitizer's or the
// runtime's last words, which cannot go through Qt Test.
struct RecentSteps {
    std::uint64_t seed = 0;
    std::array<std::string, 16> lines;
    std::size_t next = 0;
    std::size_t count = 0;

    void add(std::string line)
    {
        lines[next] = std::move(line);
        next = (next + 1) % lines.size();
        ++count;
    }
    void print(std::FILE *out) const
    {
        std::fprintf(out, "monkey: seed %llu; the last steps, oldest first:\n", static_cast<unsigned long long>(seed));
        const std::size_t shownCount = std::min(count, lines.size());
        for (std::size_t i = 0; i < shownCount; ++i)
            std::fprintf(out, "  %s\n", lines[(next + lines.size() - shownCount + i) % lines.size()].c_str());
        std::fflush(out);
    }
};

RecentSteps recentSteps;

void printRecentSteps() { recentSteps.print(stderr); }

// The offscreen platform warns at every raise() and size hint, thousands of
// times a walk; Qt Test would stop printing any warning after 2000 of them.
QtMessageHandler testLogHandler = nullptr;

void withoutPlatformNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    if (testLogHandler)
        testLogHandler(type, context, message);
}

std::uint64_t seedFromEnvironment()
{
    const QByteArray text = qgetenv("ZORVEK_MONKEY_SEED");
    if (text.isEmpty())
        return kDefaultSeed;
    bool ok = false;
    const qulonglong seed = text.trimmed().toULongLong(&ok, 0);
    if (!ok)
        qFatal("ZORVEK_MONKEY_SEED is not a number: %s", text.constData());
    return seed;
}

int stepsFromEnvironment()
{
    bool ok = false;
    const int steps = qEnvironmentVariableIntValue("ZORVEK_MONKEY_STEPS", &ok);
    return ok && steps > 0 ? steps : kDefaultSteps;
}

// What a step can do to TraceReady, and so what is checked after it.
enum class Kind { Edit, Radio, Run, Keeps };

struct Step {
    QString description;
    Kind kind = Kind::Keeps;
    std::function<void()> act;
    bool screenshot = false; // opens the save dialog, when the oscilloscope is shown
};

// The walk: its random source, the steps still queued and what it has seen.
class Walk {
public:
    Walk(std::uint64_t seed, int steps);
    ~Walk();

    // Takes every step, checking after each; returns the first failure, if any.
    std::optional<QString> run();

    struct Tally {
        int steps = 0;
        int errorBoxes = 0;
        int dialogs = 0;
        int runs = 0;
        int completedRuns = 0;
        int largeRuns = 0;
        int largeRunsCompleted = 0;
        int edits = 0;
        int staleTraces = 0;
        std::int64_t mostSamples = 0;
        QMap<QString, int> runFailures; // message, times seen
        QMap<QString, int> picks;       // action, times picked
    };
    const Tally &tally() const { return m_tally; }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    template <typename Items>
    const auto &pick(const Items &items)
    {
        return items[static_cast<std::size_t>(below(static_cast<int>(std::size(items))))];
    }

    // A kind of step the walk picks at random, and how often: the weight
    // over the sum of all the weights.
    struct Action {
        const char *name;
        int weight;
        void (Walk::*queue)();
    };
    static std::span<const Action> actions();
    static int totalWeight();

    QString randomNumberText(bool wide);
    QString randomText(int boxNumber);
    void queueRandomStep();
    void queueBoxChange();
    void queueInsertion();
    void queueDeletion();
    void queueRadioClick();
    void queueRadioKey();
    void queueSliderValue();
    void queueSliderKeys();
    void queueMendedRun();
    void queueShowScope();
    void queueHideScope();
    void queueScreenshot();
    void queueRepaint();
    void queueOverlayToggle();
    void queueMouseOnScope();
    void queueAnalysis();
    void queueAboutBox();
    void queueTextChange(int boxNumber, const QString &text);
    void queueRun();
    void queueCheapStepAndTime();
    void queueLargeRun();
    void queueRefusedRun();

    void takeStep(const Step &step);
    void fail(const QString &what);
    void watchModalWindows();
    void onTextChanged(int boxNumber);
    void checkAfter(const Step &step);
    void checkRun();
    void checkClampedDraw();

    std::optional<std::int64_t> predictedSamples() const;

    std::mt19937_64 m_random;
    const int m_stepCount;
    std::deque<Step> m_queued;
    std::vector<int> m_largeRunAt;
    int m_index = 0;
    bool m_trace = false;
    std::optional<QString> m_failure;
    QTimer m_watcher;
    Tally m_tally;
    QList<QMetaObject::Connection> m_connections;

    // Seen before the step and counted during it.
    bool m_readyBefore = false;
    bool m_traceBefore = false;
    bool m_traceAfter = false;
    QRadioButton *m_checkedBefore = nullptr;
    bool m_scopeShownBefore = false;
    int m_boxesBefore = 0;
    int m_dialogsBefore = 0;
    int m_changes = 0;
    int m_boxesAtLastChange = 0;
    std::optional<std::int64_t> m_predicted;
    QString m_lastMessage;
};

Walk::Walk(std::uint64_t seed, int steps) : m_random(seed), m_stepCount(steps)
{
    m_trace = qEnvironmentVariableIntValue("ZORVEK_MONKEY_TRACE") != 0;
    for (int i = 0; i < kLargeRunsPerWalk; ++i)
        m_largeRunAt.push_back(below(m_stepCount));
    std::sort(m_largeRunAt.begin(), m_largeRunAt.end());

    // A zero interval: an error box is closed on the first pass of its own
    // event loop, which keeps thousands of them cheap.
    m_watcher.setInterval(0);
    QObject::connect(&m_watcher, &QTimer::timeout, [this] { watchModalWindows(); });
    m_watcher.start();
    m_traceAfter = holdsTrace(Form3->surface());

    // Connected after the window's own handlers, so each runs once the
    // program has dealt with the change.
    for (int number = 1; number <= 10; ++number)
        m_connections.append(
            QObject::connect(box(number), &QLineEdit::textChanged, [this, number] { onTextChanged(number); }));
}

Walk::~Walk()
{
    m_watcher.stop();
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

void Walk::fail(const QString &what)
{
    if (!m_failure)
        m_failure = QStringLiteral("step %1: %2").arg(m_index).arg(what);
}

void Walk::watchModalWindows()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (auto *message = qobject_cast<QMessageBox *>(modal)) {
        ++m_tally.errorBoxes;
        // A message that quotes an isolated text is laid out from a
        // left-to-right mark (errorBoxLayoutText); the rest is the message.
        const QString laidOut = message->text();
        const bool isolates = laidOut.contains(QChar(0x2068));
        if (isolates != laidOut.startsWith(QChar(0x200E)))
            fail(QStringLiteral("error box %1 %2 a left-to-right mark")
                     .arg(shown(laidOut), isolates ? QStringLiteral("lacks") : QStringLiteral("starts with")));
        const QString text = isolates ? laidOut.mid(1) : laidOut;
        m_lastMessage = text;
        if (message->windowTitle() != QLatin1String("tst_monkey") || message->icon() != QMessageBox::Critical)
            fail(QStringLiteral("error box with caption %1 and icon %2")
                     .arg(shown(message->windowTitle()))
                     .arg(int(message->icon())));
        // Only the program's own failures may reach the box; a conversion
        // error quotes the text of a box as it stands, isolated where its
        // direction could turn the message.
        static const QStringList known = [] {
            QStringList messages;
            for (const zorvek::Error &error : std::initializer_list<zorvek::Error>{
                     zorvek::DivisionByZeroError(), zorvek::OverflowError(), zorvek::InvalidOperationError(),
                     zorvek::RangeCheckError(), zorvek::OutOfMemoryError(), zorvek::NoSamplesError()})
                messages.append(zorvek::errorBoxText(QString::fromUtf8(error.what())));
            return messages;
        }();
        const QString conversionEnd =
            zorvek::errorBoxText(QString::fromUtf8(zorvek::ConversionError("").what())).mid(1);
        if (text.startsWith(QLatin1Char('\'')) && text.endsWith(conversionEnd)) {
            const QString quoted = text.mid(1, text.size() - 1 - conversionEnd.size());
            bool inABox = false;
            for (int number = 1; number <= 10; ++number)
                inABox = inABox ||
                         QString::fromStdString(zorvek::isolated(asRead(box(number)->text()).toStdString())) == quoted;
            if (!inABox)
                fail(QStringLiteral("conversion error for %1, which no box holds").arg(shown(quoted)));
        } else if (!known.contains(text)) {
            fail(QStringLiteral("unexpected error box %1").arg(shown(text)));
        }
        if (QAbstractButton *ok = message->button(QMessageBox::Ok))
            ok->click();
        else
            message->done(QMessageBox::Ok);
        return;
    }
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        ++m_tally.dialogs;
        dialog->reject();
        return;
    }
    fail(QStringLiteral("unexpected modal window %1").arg(modal->metaObject()->className()));
    if (auto *other = qobject_cast<QDialog *>(modal))
        other->reject();
    else
        modal->close();
}

void Walk::onTextChanged(int boxNumber)
{
    ++m_changes;
    ++m_tally.edits;
    if (state().TraceReady)
        fail(QStringLiteral("TraceReady still set after Edit%1 changed to %2")
                 .arg(boxNumber)
                 .arg(shown(box(boxNumber)->text())));
    const bool boxShown = m_tally.errorBoxes > m_boxesAtLastChange;
    m_boxesAtLastChange = m_tally.errorBoxes;
    if (boxShown) {
        // Only the step/time rule reads a number while typing.
        if (boxNumber > 2)
            fail(QStringLiteral("an error box while Edit%1 changed to %2")
                     .arg(boxNumber)
                     .arg(shown(box(boxNumber)->text())));
        return;
    }
    // The change went through: the graticule was redrawn, with no trace.
    if (holdsTrace(Form3->surface()))
        fail(QStringLiteral("a trace on the oscilloscope after Edit%1 changed to %2")
                 .arg(boxNumber)
                 .arg(shown(box(boxNumber)->text())));
}

std::optional<std::int64_t> Walk::predictedSamples() const
{
    try {
        const double step = zorvek::readStoredValue(*Form1, Box::Step);
        const double analysisTime = zorvek::readStoredValue(*Form1, Box::AnalysisTime);
        return zorvek::sampleCount(analysisTime, step);
    } catch (const zorvek::Error &) {
        return std::nullopt;
    }
}

// wide: signs and exponents of any size, else mostly plain positive numbers.
QString Walk::randomNumberText(bool wide)
{
    QString text;
    if (chance(0.05))
        text += QString(below(3) + 1, QLatin1Char(' '));
    if (chance(wide ? 0.15 : 0.03))
        text += QLatin1Char('-');
    else if (chance(0.05))
        text += QLatin1Char('+');
    const int whole = below(5);
    for (int i = 0; i < whole; ++i)
        text += QChar(char16_t(u'0' + below(10)));
    if (whole == 0 || chance(0.3)) {
        text += QLatin1Char(',');
        const int fraction = below(4);
        for (int i = 0; i < fraction; ++i)
            text += QChar(char16_t(u'0' + below(10)));
    }
    if (chance(wide ? 0.15 : 0.05)) {
        text += chance(0.5) ? QLatin1Char('e') : QLatin1Char('E');
        if (chance(0.5))
            text += chance(0.6) ? QLatin1Char('-') : QLatin1Char('+');
        const int digits = below(wide ? 4 : 2);
        for (int i = 0; i < digits; ++i)
            text += QChar(char16_t(u'0' + below(10)));
    }
    if (chance(0.05))
        text += QLatin1Char(' ');
    return text;
}

QString Walk::randomText(int boxNumber)
{
    static const QStringList nasty = {
        QString(),
        QStringLiteral("1e400"),
        QStringLiteral("1E4931"),
        QStringLiteral("1E4933"),
        QStringLiteral("9e18"),
        QStringLiteral("1e-400"),
        QStringLiteral("1e-4950"),
        QStringLiteral("-1"),
        QStringLiteral("-5"),
        QStringLiteral("1,2,3"),
        QStringLiteral("--"),
        QStringLiteral("e5"),
        QStringLiteral(" "),
        QStringLiteral("\t1"),
        QStringLiteral("1\t"),
        QStringLiteral("Ом"),
        QStringLiteral("кОм"),
        QStringLiteral("5В"),
        QStringLiteral(","),
        QStringLiteral("-,"),
        QStringLiteral("1e"),
        QStringLiteral("1e+"),
        QStringLiteral("1E500"),
        QStringLiteral("1e499"),
        QStringLiteral("1E5000"),
        QStringLiteral("0"),
        QStringLiteral("-0"),
        QStringLiteral(",5"),
        QStringLiteral("+,5e-3"),
        QStringLiteral("  7  "),
        QStringLiteral("1.5"),
        QStringLiteral("1 000"),
        QStringLiteral("0x10"),
        QStringLiteral("inf"),
        QStringLiteral("NaN"),
        QStringLiteral("١٢٣"),
        QStringLiteral("１２"),
        QStringLiteral("💥"),
        QStringLiteral("9999999999999999999999999999999"),
        QStringLiteral("0,000000000000000000000000000001"),
    };
    // The step and time boxes get the odd texts most often, as the rule reads
    // them at every key. The element boxes mostly get numbers a student would
    // type, so that a good part of the runs complete.
    const bool stepOrTime = boxNumber <= 2;
    if (chance(stepOrTime ? 0.25 : 0.06))
        return nasty.at(below(static_cast<int>(nasty.size())));
    if (chance(stepOrTime ? 0.25 : 0.5))
        return QString::fromLatin1(kDefaultTexts[boxNumber - 1]);
    return randomNumberText(stepOrTime);
}

void Walk::queueTextChange(int boxNumber, const QString &text)
{
    QLineEdit *edit = box(boxNumber);
    if (chance(0.5)) {
        m_queued.push_back({QStringLiteral("setText Edit%1 %2").arg(boxNumber).arg(shown(text)), Kind::Edit,
                            [edit, text] { edit->setText(text); }});
        return;
    }
    m_queued.push_back({QStringLiteral("type Edit%1 %2").arg(boxNumber).arg(shown(text)), Kind::Edit, [edit, text] {
                            edit->setFocus();
                            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                            if (text.isEmpty())
                                QTest::keyClick(edit, Qt::Key_Backspace);
                            else
                                typeKeys(edit, text);
                        }});
}

// Step and time that give from one to ten thousand samples. The time goes in
// first, and no step typed key by key passes through a number below it, so
// that the rule leaves the step as intended.
void Walk::queueCheapStepAndTime()
{
    struct Pair {
        const char *time;
        const char *step;
    };
    static const Pair pairs[] = {
        {"1", "1000"},   {"2", "5000"},   {"0,5", "500"},    {"3", "4000"}, {"1,5", "5000"},
        {"1", "400000"}, {"3", "400000"}, {"0,5", "500000"}, {"2", "9000"}, {"1", "250"},
        {"0,5", "50"},   {"1", "100"},    {"2", "2000"},
    };
    const Pair &pair = pick(pairs);
    queueTextChange(2, QString::fromLatin1(pair.time));
    queueTextChange(1, QString::fromLatin1(pair.step));
}

void Walk::queueRun()
{
    m_queued.push_back({QStringLiteral("click BitBtn3"), Kind::Run, [this] {
                            // The walk itself must never ask for gigabytes.
                            const std::optional<std::int64_t> n = predictedSamples();
                            if (n && *n > kLargeRunSamples && *n < zorvek::kMaxSamples) {
                                fail(QStringLiteral("the walk was about to run %1 samples").arg(*n));
                                return;
                            }
                            QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
                        }});
}

// Negative numbers in both boxes whose sample count the size check refuses,
// or that wrap around 32 bits: the run fails before any array is touched, or
// completes with a single sample, and leaves LastIndex far beyond the arrays.
void Walk::queueRefusedRun()
{
    static const char *const times[] = {
        "-268,435456",  // 2^28 samples, the first count refused
        "-300",         // 300,000,000
        "-1000",        // 1e9
        "-2147,483648", // 2^31, negative as 32 bits
        "-4294,967296", // 2^32, no samples as 32 bits
        "-4294,967297", // 2^32 + 1, one sample as 32 bits
    };
    queueTextChange(2, QString::fromLatin1(pick(times)));
    queueTextChange(1, QStringLiteral("-1"));
    queueRun();
}

void Walk::queueLargeRun()
{
    ++m_tally.largeRuns;
    // Negative numbers in both boxes: the rule holds, yet N is 5,000,000.
    queueTextChange(2, QStringLiteral("-5"));
    queueTextChange(1, QStringLiteral("-1"));
    // The first one with the default circuit, so that one surely completes.
    if (m_tally.largeRuns == 1 || chance(0.75))
        for (int number = 3; number <= 10; ++number)
            if (box(number)->text() != QLatin1String(kDefaultTexts[number - 1]))
                queueTextChange(number, QString::fromLatin1(kDefaultTexts[number - 1]));
    queueRun();
}

void Walk::queueBoxChange()
{
    const int number = below(10) + 1;
    queueTextChange(number, randomText(number));
}

void Walk::queueInsertion()
{
    // A few keys somewhere inside the text.
    const int number = below(10) + 1;
    QLineEdit *edit = box(number);
    const int at = below(static_cast<int>(edit->text().size()) + 1);
    static const QStringList bits = {QStringLiteral("0"), QStringLiteral("5"), QStringLiteral(","),
                                     QStringLiteral("-"), QStringLiteral("e"), QStringLiteral("9"),
                                     QStringLiteral(" "), QStringLiteral("ж"), QStringLiteral("00")};
    const QString &bit = bits.at(below(static_cast<int>(bits.size())));
    m_queued.push_back({QStringLiteral("insert into Edit%1 at %2 %3").arg(number).arg(at).arg(shown(bit)), Kind::Edit,
                        [edit, at, bit] {
                            edit->setFocus();
                            edit->setCursorPosition(at);
                            typeKeys(edit, bit);
                        }});
}

void Walk::queueDeletion()
{
    const int number = below(10) + 1;
    QLineEdit *edit = box(number);
    const int at = below(static_cast<int>(edit->text().size()) + 1);
    const bool backspace = chance(0.5);
    const int count = below(3) + 1;
    m_queued.push_back({QStringLiteral("%1 x%2 in Edit%3 at %4")
                            .arg(backspace ? QStringLiteral("Backspace") : QStringLiteral("Delete"))
                            .arg(count)
                            .arg(number)
                            .arg(at),
                        Kind::Edit, [edit, at, backspace, count] {
                            edit->setFocus();
                            edit->setCursorPosition(at);
                            for (int i = 0; i < count; ++i)
                                QTest::keyClick(edit, backspace ? Qt::Key_Backspace : Qt::Key_Delete);
                        }});
}

void Walk::queueRadioClick()
{
    const int which = below(3);
    QRadioButton *radio = std::array{Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3}[which];
    m_queued.push_back({QStringLiteral("click RadioButton%1").arg(which + 1), Kind::Radio,
                        [radio] { QTest::mouseClick(radio, Qt::LeftButton); }});
}

void Walk::queueRadioKey()
{
    static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Space};
    const Qt::Key key = pick(keys);
    m_queued.push_back(
        {QStringLiteral("key %1 on the checked radio button").arg(QKeySequence(QKeyCombination(key)).toString()),
         Kind::Radio, [key] {
             QRadioButton *radio = checkedRadio();
             if (!radio)
                 return;
             radio->setFocus();
             QTest::keyClick(radio, key);
         }});
}

void Walk::queueSliderValue()
{
    QSlider *slider = chance(0.5) ? Form1->TrackBar1 : Form1->TrackBar2;
    const int value =
        chance(0.1) ? below(6000) - 2000 : slider->minimum() + below(slider->maximum() - slider->minimum() + 1);
    m_queued.push_back({QStringLiteral("setValue %1 %2").arg(slider->objectName()).arg(value), Kind::Keeps,
                        [slider, value] { slider->setValue(value); }});
}

void Walk::queueSliderKeys()
{
    QSlider *slider = chance(0.5) ? Form1->TrackBar1 : Form1->TrackBar2;
    static const Qt::Key keys[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                   Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    const Qt::Key key = pick(keys);
    const int count = below(4) + 1;
    m_queued.push_back({QStringLiteral("key %1 x%2 on %3")
                            .arg(QKeySequence(QKeyCombination(key)).toString())
                            .arg(count)
                            .arg(slider->objectName()),
                        Kind::Keeps, [slider, key, count] {
                            slider->setFocus();
                            for (int i = 0; i < count; ++i)
                                QTest::keyClick(slider, key);
                        }});
}

void Walk::queueMendedRun()
{
    // Often the student first mends the boxes that hold no number. Runs
    // are mostly cheap, now and then with the defaults' million samples.
    const std::optional<std::int64_t> n = predictedSamples();
    const bool costly = n && *n > kCheapRunSamples && *n < zorvek::kMaxSamples;
    const bool refused = n && (*n <= 0 || *n >= zorvek::kMaxSamples);
    if ((costly && (*n > 1'000'000 || !chance(0.02))) || (!n && chance(0.7)) || (refused && chance(0.5)))
        queueCheapStepAndTime();
    for (int number = 3; number <= 10; ++number) {
        try {
            zorvek::readNumber(Form1->boxText(static_cast<Box>(number)), Form1->decimalSeparator());
        } catch (const zorvek::ConversionError &) {
            if (chance(0.6))
                queueTextChange(number, QString::fromLatin1(kDefaultTexts[number - 1]));
        }
    }
    queueRun();
}

void Walk::queueShowScope()
{
    m_queued.push_back(
        {QStringLiteral("click Button1"), Kind::Keeps, [] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); }});
}

void Walk::queueHideScope()
{
    m_queued.push_back({QStringLiteral("click Form3->BitBtn1"), Kind::Keeps, [] {
                            if (Form3->isVisible())
                                QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
                        }});
}

void Walk::queueScreenshot()
{
    m_queued.push_back({QStringLiteral("click SpeedButton1, cancel the dialog"), Kind::Keeps,
                        [] {
                            if (Form3->isVisible())
                                QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton);
                        },
                        true});
}

void Walk::queueRepaint()
{
    m_queued.push_back({QStringLiteral("repaint Form1"), Kind::Keeps, [] { Form1->repaint(); }});
}

void Walk::queueOverlayToggle()
{
    // What the oscilloscope's menu switches on draws over the same runs.
    QAction *option = pick(std::array{Form3->exactSolutionAction(), Form3->legendAction(), Form3->cursorsAction()});
    m_queued.push_back({QStringLiteral("toggle %1").arg(option->text()), Kind::Keeps, [option] { option->toggle(); }});
}

void Walk::queueMouseOnScope()
{
    const int x = below(Form3->width() + 20) - 10;
    const int y = below(Form3->height());
    const bool drag = chance(0.5);
    m_queued.push_back({QStringLiteral("%1 at %2,%3 on Form3, keys")
                            .arg(drag ? QStringLiteral("drag") : QStringLiteral("tooltip"))
                            .arg(x)
                            .arg(y),
                        Kind::Keeps, [drag, x, y] {
                            if (!Form3->isVisible())
                                return;
                            const QPoint at(x, y);
                            if (drag) {
                                QTest::mousePress(Form3, Qt::LeftButton, {}, at);
                                QTest::mouseMove(Form3, at + QPoint(17, 0));
                                QTest::mouseRelease(Form3, Qt::LeftButton, {}, at + QPoint(17, 0));
                                for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Tab, Qt::Key_Right})
                                    QTest::keyClick(Form3, key);
                            } else {
                                QHelpEvent hover(QEvent::ToolTip, at, Form3->mapToGlobal(at));
                                QCoreApplication::sendEvent(Form3, &hover);
                                QToolTip::hideText();
                            }
                        }});
}

void Walk::queueAnalysis()
{
    m_queued.push_back({QStringLiteral("analysis"), Kind::Keeps, [] {
                            zorvek::StudyWindow *window = Form1->studyWindow();
                            if (window->isVisible())
                                window->hide();
                            else
                                Form1->schematicMenu()->actions().first()->trigger();
                        }});
}

void Walk::queueAboutBox()
{
    m_queued.push_back({QStringLiteral("about box"), Kind::Keeps, [] {
                            if (AboutBox->isVisible())
                                QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
                            else
                                QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
                        }});
}

std::span<const Walk::Action> Walk::actions()
{
    // Weights in thousandths of the picks.
    static constexpr Action kActions[] = {
        {"change a box", 230, &Walk::queueBoxChange},
        {"insert into a box", 70, &Walk::queueInsertion},
        {"delete in a box", 50, &Walk::queueDeletion},
        {"click a radio button", 70, &Walk::queueRadioClick},
        {"key on the checked radio button", 25, &Walk::queueRadioKey},
        {"set a slider", 55, &Walk::queueSliderValue},
        {"keys on a slider", 50, &Walk::queueSliderKeys},
        {"refused run", 15, &Walk::queueRefusedRun},
        {"run", 155, &Walk::queueMendedRun},
        {"show the oscilloscope", 80, &Walk::queueShowScope},
        {"hide the oscilloscope", 60, &Walk::queueHideScope},
        {"screenshot, cancelled", 20, &Walk::queueScreenshot},
        {"repaint the main window", 60, &Walk::queueRepaint},
        {"toggle an overlay", 25, &Walk::queueOverlayToggle},
        {"mouse and keys on the oscilloscope", 15, &Walk::queueMouseOnScope},
        {"analysis", 5, &Walk::queueAnalysis},
        {"about box", 15, &Walk::queueAboutBox},
    };
    return kActions;
}

int Walk::totalWeight()
{
    static const int total = std::accumulate(actions().begin(), actions().end(), 0,
                                             [](int sum, const Action &action) { return sum + action.weight; });
    return total;
}

void Walk::queueRandomStep()
{
    if (!m_largeRunAt.empty() && m_index >= m_largeRunAt.front()) {
        m_largeRunAt.erase(m_largeRunAt.begin());
        queueLargeRun();
        return;
    }

    int roll = below(totalWeight());
    for (const Action &action : actions()) {
        if (roll < action.weight) {
            ++m_tally.picks[QString::fromLatin1(action.name)];
            (this->*action.queue)();
            return;
        }
        roll -= action.weight;
    }
}

std::optional<QString> Walk::run()
{
    while (m_index < m_stepCount) {
        if (m_queued.empty())
            queueRandomStep();
        const Step step = std::move(m_queued.front());
        m_queued.pop_front();
        takeStep(step);
        if (m_failure)
            return m_failure;
        ++m_index;
        if (m_index % 5000 == 0)
            qInfo("monkey: %d steps, %d error boxes, %d of %d runs completed", m_index, m_tally.errorBoxes,
                  m_tally.completedRuns, m_tally.runs);
    }
    m_tally.steps = m_index;
    return std::nullopt;
}

void Walk::takeStep(const Step &step)
{
    const std::string line = QStringLiteral("#%1 %2").arg(m_index).arg(step.description).toStdString();
    recentSteps.add(line);
    if (m_trace)
        std::fprintf(stderr, "monkey: %s\n", line.c_str());

    m_readyBefore = state().TraceReady;
    // Nothing runs between two steps: the surface is as the last check saw it.
    m_traceBefore = m_traceAfter;
    m_checkedBefore = checkedRadio();
    m_scopeShownBefore = Form3->isVisible();
    m_boxesBefore = m_tally.errorBoxes;
    m_dialogsBefore = m_tally.dialogs;
    m_boxesAtLastChange = m_tally.errorBoxes;
    m_changes = 0;
    m_predicted = step.kind == Kind::Run ? predictedSamples() : std::nullopt;
    if (step.kind == Kind::Run)
        ++m_tally.runs;

    try {
        step.act();
        QCoreApplication::processEvents();
        if (m_index % 200 == 0)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } catch (const std::exception &error) {
        fail(QStringLiteral("exception escaped: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        fail(QStringLiteral("unknown exception escaped"));
    }
    checkAfter(step);
}

void Walk::checkAfter(const Step &step)
{
    const zorvek::SimulationState &s = state();
    m_traceAfter = holdsTrace(Form3->surface());

    // A screenshot opens its save dialog once, and the watcher cancels it.
    if (step.screenshot && m_scopeShownBefore && m_tally.dialogs != m_dialogsBefore + 1)
        fail(QStringLiteral("the screenshot opened %1 dialogs").arg(m_tally.dialogs - m_dialogsBefore));
    if (QApplication::activeModalWidget())
        fail(QStringLiteral("a modal window is still open"));
    if (QGuiApplication::overrideCursor())
        fail(QStringLiteral("the wait cursor is still set"));

    int checked = 0;
    for (QRadioButton *radio : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3}) {
        checked += radio->isChecked() ? 1 : 0;
        if (bool(radio->focusPolicy() & Qt::TabFocus) != radio->isChecked())
            fail(QStringLiteral("%1 is %2 a tab stop")
                     .arg(radio->objectName())
                     .arg(radio->isChecked() ? QStringLiteral("checked but not") : QStringLiteral("unchecked but")));
    }
    if (checked != 1)
        fail(QStringLiteral("%1 radio buttons checked").arg(checked));

    switch (step.kind) {
    case Kind::Edit:
        if (m_changes > 0 && s.TraceReady)
            fail(QStringLiteral("TraceReady set after a box changed"));
        if (m_changes == 0 && s.TraceReady != m_readyBefore)
            fail(QStringLiteral("TraceReady changed although no box did"));
        break;
    case Kind::Radio:
        if (checkedRadio() != m_checkedBefore && s.TraceReady)
            fail(QStringLiteral("TraceReady set after another signal was picked"));
        if (checkedRadio() == m_checkedBefore && s.TraceReady != m_readyBefore)
            fail(QStringLiteral("TraceReady changed by a click on the checked radio button"));
        break;
    case Kind::Run:
        checkRun();
        break;
    case Kind::Keeps:
        if (s.TraceReady != m_readyBefore)
            fail(QStringLiteral("TraceReady changed by a step that must leave it"));
        if (m_tally.errorBoxes != m_boxesBefore)
            fail(QStringLiteral("an error box from a step that cannot fail"));
        break;
    }
    if (step.kind != Kind::Keeps && m_tally.dialogs != m_dialogsBefore)
        fail(QStringLiteral("a file dialog outside a screenshot"));

    // Whenever both boxes hold numbers, the last change of either ran the rule
    // with both: the step is never below the analysis time.
    try {
        const long double stepNumber = zorvek::readNumber(Form1->boxText(Box::Step), Form1->decimalSeparator());
        const long double timeNumber = zorvek::readNumber(Form1->boxText(Box::AnalysisTime), Form1->decimalSeparator());
        if (stepNumber < timeNumber)
            fail(QStringLiteral("step %1 below analysis time %2")
                     .arg(shown(Form1->Edit1->text()))
                     .arg(shown(Form1->Edit2->text())));
    } catch (const zorvek::ConversionError &) {
    }

    // A trace is drawn only while TraceReady holds. A change handler that
    // fails in the rule stops before its redraw, so an old trace may stay
    // until the next redraw, but no step draws one anew.
    const bool trace = m_traceAfter;
    if (!s.TraceReady && trace) {
        if (!m_traceBefore)
            fail(QStringLiteral("a trace drawn while TraceReady is false"));
        else
            ++m_tally.staleTraces;
    }

    if (s.TraceReady) {
        const std::size_t size = s.IL6.size();
        if (s.IL7.size() != size || s.UC2.size() != size)
            fail(QStringLiteral("arrays of %1, %2 and %3 samples with TraceReady set")
                     .arg(size)
                     .arg(s.IL7.size())
                     .arg(s.UC2.size()));
        if (size == 0 || s.LastIndex < 0 || static_cast<std::size_t>(s.LastIndex) != size - 1)
            fail(QStringLiteral("LastIndex %1 for %2 samples with TraceReady set").arg(s.LastIndex).arg(size));
    }
}

void Walk::checkRun()
{
    const zorvek::SimulationState &s = state();
    const bool failed = m_tally.errorBoxes != m_boxesBefore;
    const bool mustFail = !m_predicted || *m_predicted <= 0 || *m_predicted >= zorvek::kMaxSamples;
    if (m_tally.errorBoxes - m_boxesBefore > 1)
        fail(QStringLiteral("one run showed %1 error boxes").arg(m_tally.errorBoxes - m_boxesBefore));
    if (failed) {
        ++m_tally.runFailures[m_lastMessage.startsWith(QLatin1Char('\'')) ? QStringLiteral("conversion error")
                                                                          : m_lastMessage];
        if (s.TraceReady != m_readyBefore)
            fail(QStringLiteral("a failed run changed TraceReady"));
        // Whatever the failure left, drawing it must stay inside the arrays.
        checkClampedDraw();
        return;
    }
    if (mustFail)
        fail(QStringLiteral("a run with %1 samples completed")
                 .arg(m_predicted ? QString::number(*m_predicted) : QStringLiteral("no number of")));
    ++m_tally.completedRuns;
    if (!s.TraceReady)
        fail(QStringLiteral("a completed run left TraceReady false"));
    if (m_predicted && static_cast<std::int64_t>(s.IL6.size()) != *m_predicted)
        fail(QStringLiteral("a run of %1 samples for step %2 and time %3")
                 .arg(s.IL6.size())
                 .arg(shown(Form1->Edit1->text()))
                 .arg(shown(Form1->Edit2->text())));
    if (m_predicted) {
        m_tally.mostSamples = std::max(m_tally.mostSamples, *m_predicted);
        if (*m_predicted == kLargeRunSamples)
            ++m_tally.largeRunsCompleted;
    }

    // Sample 0 is zero, so the trace starts on the axis at x = 21.
    const QImage &surface = Form3->surface();
    const int axisY = Form3->height() / 2 + (Form1->TrackBar2->value() - 50) * 4;
    if (axisY >= 0 && axisY < Form3->height()) {
        const qreal ratio = surface.devicePixelRatio();
        const QRgb start = surface.pixel(int(21 * ratio), int(axisY * ratio));
        if (start != kTraceGreen)
            fail(QStringLiteral("a completed run drew no trace at (21, %1)").arg(axisY));
        else if (!m_traceAfter)
            fail(QStringLiteral("the scan for the trace's green missed it"));
    }
}

void Walk::checkClampedDraw()
{
    const zorvek::SimulationState &s = state();
    const std::size_t length = std::min({s.IL6.size(), s.IL7.size(), s.UC2.size()});
    const std::vector<double> &samples = selectedSignal() == zorvek::Signal::IL7   ? s.IL7
                                         : selectedSignal() == zorvek::Signal::UC2 ? s.UC2
                                                                                   : s.IL6;
    QImage scratch(Form3->size(), QImage::Format_RGB32);
    scratch.fill(Qt::black);
    QPainter painter(&scratch);
    zorvek::paintTrace(painter, Form3->size(),
                       zorvek::makeDisplayScale(Form1->TrackBar1->value(), Form1->TrackBar2->value(), selectedSignal()),
                       std::span<const double>(samples.data(), length), s.LastIndex);
}

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomWalk();
};

void TestMonkey::initTestCase()
{
    testLogHandler = qInstallMessageHandler(withoutPlatformNotes);
    // The file dialog writes its history and view to the user's Qt settings
    // whenever it closes; the walk's go to Qt Test's own copy instead.
    QStandardPaths::setTestModeEnabled(true);
#ifdef ZORVEK_HAVE_SANITIZER_CALLBACK
    __sanitizer_set_death_callback(printRecentSteps);
#endif
    std::set_terminate([] {
        printRecentSteps();
        std::abort();
    });
}

void TestMonkey::randomWalk()
{
    const std::uint64_t seed = seedFromEnvironment();
    const int steps = stepsFromEnvironment();
    qInfo("monkey: seed %llu, %d steps (ZORVEK_MONKEY_SEED=%llu replays this walk)",
          static_cast<unsigned long long>(seed), steps, static_cast<unsigned long long>(seed));

    // The screenshot dialog opens in the working folder: an empty one of our own.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const auto backHome = qScopeGuard([&previousFolder] { QDir::setCurrent(previousFolder); });

    zorvek::testing::createTestWindows();
    const auto windows = qScopeGuard([] { zorvek::testing::destroyTestWindows(); });
    Form3->screenshotDialog()->setDirectory(folder.path());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));

    std::optional<QString> failure;
    Walk::Tally tally;
    {
        Walk walk(seed, steps);
        recentSteps = RecentSteps();
        recentSteps.seed = seed;
        failure = walk.run();
        tally = walk.tally();
    }
    if (failure) {
        printRecentSteps();
        QFAIL(qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(*failure)));
    }
    qInfo("monkey: %d steps, %d box changes, %d error boxes, %d dialogs, %d runs (%d completed, largest %lld "
          "samples), %d of %d large runs completed, %d old traces left by a failed change",
          tally.steps, tally.edits, tally.errorBoxes, tally.dialogs, tally.runs, tally.completedRuns,
          static_cast<long long>(tally.mostSamples), tally.largeRunsCompleted, tally.largeRuns, tally.staleTraces);
    for (auto entry = tally.runFailures.cbegin(); entry != tally.runFailures.cend(); ++entry)
        qInfo("monkey: %d runs failed with %s", entry.value(), qPrintable(entry.key()));
    for (auto entry = tally.picks.cbegin(); entry != tally.picks.cend(); ++entry)
        qInfo("monkey: %d times %s", entry.value(), qPrintable(entry.key()));

    // Cancelled screenshots write nothing.
    QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The walk reached what it is for: completed runs, large ones among them.
    QVERIFY(tally.completedRuns > 0);
    QVERIFY(tally.largeRunsCompleted > 0);
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
