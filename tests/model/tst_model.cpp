/*
 * Exercises number reading, number writing and the transient run of the model under Qt Test. Most
 * tests are tables: a function ending in _data fills the rows, and the slot of the same name runs
 * once per row and fetches the columns. The conversion tests pass text or values straight to the
 * model's functions and compare the result or the exception text. The run tests fill a BoxTexts,
 * call RunTransient directly or through failureOf, and then inspect the SimulationState, because a
 * failed run leaves behind whatever it had reached. Each test builds its own state; only the
 * out-of-memory test touches the process, by lowering its address-space limit and restoring it.
 */
#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/Transient.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <sys/resource.h>

using namespace zorvek;

// QFETCH and addColumn need a registered metatype, and Qt has none built in for long double. The
// macro must stand outside any namespace.
Q_DECLARE_METATYPE(long double)

namespace {

// Prints a value twice, in decimal and in hexadecimal. The hexadecimal form shows the exact bits,
// so two neighbouring extended values can be told apart in a failure message.
QString show(long double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg (%La)", value, value);
    return QString::fromLatin1(text);
}

// A state that a run must visibly overwrite or leave alone.
SimulationState earlierState()
{
    SimulationState state;
    state.IL6 = {1, 2, 3};
    state.IL7 = {4, 5, 6};
    state.UC2 = {7, 8, 9};
    // 42 and 43 differ from every result the tests expect, so finding them after a run means the
    // field was not written. LastIndex 2 agrees with the three samples in each array.
    state.IntegrationStep = 42;
    state.AnalysisTime = 43;
    state.LastIndex = 2;
    state.TraceReady = true;
    return state;
}

// Returns the failure's text, or an empty string when the run succeeds. The state comes by
// reference so that the caller can look at what a failed run left in it. Only the model's Error is
// caught; another exception type would escape into the test.
std::string failureOf(SimulationState &state, const BoxTexts &boxes)
{
    try {
        RunTransient(state, boxes);
    } catch (const Error &error) {
        return error.what();
    }
    return {};
}

// The tolerance scales with the expected value: 20.76923 at 1e-6 allows about 0.00002. An expected
// 0 therefore demands an exact 0, and a NaN is not close to anything.
bool closeTo(double actual, double expected, double relative)
{
    return std::fabs(actual - expected) <= relative * std::fabs(expected);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. The
// _data slots are not tests themselves; they pair with a slot purely by name, so renaming one
// means renaming both.
class TestModel : public QObject {
    Q_OBJECT

private slots:
    void readsAcceptedTexts_data();
    void readsAcceptedTexts();
    void refusesOtherTexts_data();
    void refusesOtherTexts();
    void storesAsDouble();
    void formatsGeneral_data();
    void formatsGeneral();
    void formatsWithPrefix_data();
    void formatsWithPrefix();
    void tellsValuesApart_data();
    void tellsValuesApart();
    void formatsCounts_data();
    void formatsCounts();
    void typesetsUnits_data();
    void typesetsUnits();
    void failureTextNamesEachKind();
    void defaultTextsTakeTheSeparator();
    void unitFactorsAreNearestExtended();
    void stepTimeRule_data();
    void stepTimeRule();
    void stepTimeRuleRefusesNonNumbers();

    void defaultRun();
    void sampleCounts_data();
    void sampleCounts();
    void singleSampleRun();
    void droppedBoxChangesNothing();
    void boxesAreReadInOrder();
    void failuresLeaveStateAsReached_data();
    void failuresLeaveStateAsReached();
    void zeroDivisorFailsAtItsLine();
    void divergingRunOverflows();
    void outOfMemoryKeepsArraysApart();
    void releaseEmptiesArrays();
    void smallerRunHandsMemoryBack();
};

void TestModel::readsAcceptedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<long double>("expected");

    QTest::newRow("integer") << "30"
                             << "," << 30.0L;
    QTest::newRow("comma fraction") << "0,05"
                                    << "," << 0.05L;
    QTest::newRow("point fraction") << "0.05"
                                    << "." << 0.05L;
    QTest::newRow("one tenth rounded once") << "0,1"
                                            << "," << 0.1L;
    QTest::newRow("spaces around") << "   -1,5  "
                                   << "," << -1.5L;
    QTest::newRow("plus sign") << "+3"
                               << "," << 3.0L;
    QTest::newRow("lone separator") << ","
                                    << "," << 0.0L;
    QTest::newRow("leading separator") << ",5"
                                       << "," << 0.5L;
    QTest::newRow("trailing separator") << "5,"
                                        << "," << 5.0L;
    // A separator without digits counts as zero, and the minus survives as negative zero.
    QTest::newRow("negative lone separator") << "-,"
                                             << "," << -0.0L;
    // An exponent mark with no digits after it, signed or not, counts as exponent 0 and is not an
    // error.
    QTest::newRow("exponent without digits") << "1e"
                                             << "," << 1.0L;
    QTest::newRow("exponent sign without digits") << "2E-"
                                                  << "," << 2.0L;
    QTest::newRow("negative exponent") << "1e-3"
                                       << "," << 1e-3L;
    QTest::newRow("separator then exponent") << "2,e2"
                                             << "," << 200.0L;
    // Far beyond double's range of about 1.8E308, so this passes only if reading stays in extended
    // precision throughout.
    QTest::newRow("huge exponent") << "1E1000"
                                   << "," << 1e1000L;
    // Leading zeros do not use up exponent digits: 0500 is read as 500.
    QTest::newRow("exponent with leading zeros") << "1E0500"
                                                 << "," << 1e500L;
    // The extended maximum is about 1.19E4932, so this just fits, while 1,2E4932 stands among the
    // refused texts.
    QTest::newRow("near the extended maximum") << "1,18E4932"
                                               << "," << 1.18e4932L;
    QTest::newRow("denormal") << "1E-4940"
                              << "," << 1e-4940L;
    // Underflow is not an error: the smallest extended denormal is about 3.6E-4951, and anything
    // far below it becomes zero.
    QTest::newRow("below every denormal") << "1E-4999"
                                          << "," << 0.0L;
    // With zero digits the exponent cannot cause overflow, although 1E4933 is refused.
    QTest::newRow("zero with a huge exponent") << "0E4999"
                                               << "," << 0.0L;
    QTest::newRow("many digits") << "0,3000000000000000000000000000001"
                                 << "," << 0.3000000000000000000000000000001L;
    // U+066B takes two bytes in UTF-8, so the reader must match the separator as a string and not
    // as one char.
    QTest::newRow("multi-byte separator") << "1\u066b25"
                                          << "\u066b" << 1.25L;
}

void TestModel::readsAcceptedTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(long double, expected);

    const long double value = readNumber(text.toStdString(), separator.toStdString());
    // The == operator treats 0.0 and -0.0 as equal, so the sign bit is compared as well; the row
    // with "-," depends on it. No tolerance is allowed, as each text must give the same extended
    // value as the literal.
    QVERIFY2(value == expected && std::signbit(value) == std::signbit(expected),
             qPrintable(show(value) + " != " + show(expected)));
}

void TestModel::refusesOtherTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");

    QTest::newRow("empty") << ""
                           << ",";
    QTest::newRow("only spaces") << "   "
                                 << ",";
    QTest::newRow("lone minus") << "-"
                                << ",";
    QTest::newRow("lone plus") << "+"
                               << ",";
    QTest::newRow("exponent alone") << "e5"
                                    << ",";
    // Only the separator passed in is accepted; a point is not a fallback for a comma, nor the
    // reverse.
    QTest::newRow("point under comma") << "0.2"
                                       << ",";
    QTest::newRow("comma under point") << "0,2"
                                       << ".";
    QTest::newRow("two separators") << "1,2,3"
                                    << ",";
    QTest::newRow("thousands space") << "1 000"
                                     << ",";
    QTest::newRow("thousands point") << "1.000,5"
                                     << ",";
    // Spaces around a number are skipped, but no other white space is.
    QTest::newRow("leading tab") << "\t1"
                                 << ",";
    QTest::newRow("trailing tab") << "1\t"
                                  << ",";
    QTest::newRow("space after sign") << "- 1"
                                      << ",";
    QTest::newRow("space before exponent") << "1 e5"
                                           << ",";
    QTest::newRow("two signs") << "--1"
                               << ",";
    QTest::newRow("second exponent") << "1e5e"
                                     << ",";
    QTest::newRow("exponent digit left over") << "1E5000"
                                              << ",";
    QTest::newRow("leftover after leading zeros") << "1E05000"
                                                  << ",";
    QTest::newRow("beyond the extended range") << "1E4933"
                                               << ",";
    QTest::newRow("just beyond the maximum") << "1,2E4932"
                                             << ",";
    // The C library's strtold would take this and the next two texts, so they guard against
    // handing the text to it unchecked.
    QTest::newRow("hexadecimal") << "0x10"
                                 << ",";
    QTest::newRow("infinity") << "inf"
                              << ",";
    QTest::newRow("not a number") << "nan"
                                  << ",";
    QTest::newRow("fullwidth digit") << "\uff11"
                                     << ",";
    QTest::newRow("letter after number") << "5x"
                                         << ",";
}

void TestModel::refusesOtherTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);

    const std::string typed = text.toStdString();
    try {
        readNumber(typed, separator.toStdString());
        // Reached only when readNumber returns normally; QFAIL then ends the test function.
        QFAIL("accepted");
    } catch (const ConversionError &error) {
        // The message quotes the text exactly as typed, outer spaces included: three spaces give
        // three spaces between the quotes.
        QCOMPARE(std::string(error.what()), "'" + typed + "' is not a valid floating point value");
    }
}

void TestModel::storesAsDouble()
{
    QCOMPARE(storeAsDouble(0.1L), 0.1);
    // 1e-400 exists in extended precision but lies below double's smallest denormal, so it is
    // stored as zero without an error. Only values too large raise OverflowError.
    QCOMPARE(storeAsDouble(1e-400L), 0.0);
    QCOMPARE(storeAsDouble(5e-320L), 5e-320); // a denormal, kept
    // Both values are finite in extended precision and beyond double's maximum of about 1.8e308;
    // the second shows that the limit holds for negative values too.
    QVERIFY_THROWS_EXCEPTION(OverflowError, storeAsDouble(1e400L));
    QVERIFY_THROWS_EXCEPTION(OverflowError, storeAsDouble(-1e309L));
    try {
        storeAsDouble(1e400L);
    } catch (const OverflowError &error) {
        QCOMPARE(std::string(error.what()), std::string("Floating point overflow"));
    }
}

void TestModel::formatsGeneral_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0L << ","
                          << "0";
    // The sign of zero is dropped on output, although readNumber keeps it on input.
    QTest::newRow("negative zero") << -0.0L << ","
                                   << "0";
    QTest::newRow("one") << 1.0L << ","
                         << "1";
    QTest::newRow("negative fraction") << -0.16L << ","
                                       << "-0,16";
    QTest::newRow("one tenth in extended") << 1.0L / 10 << ","
                                           << "0,1";
    QTest::newRow("point separator") << 1.0L / 10 << "."
                                     << "0.1";
    // Fixed notation runs from 0.0001 up to, but not including, 1E15; outside that range the
    // scientific form is used, with no plus sign and no padding in the exponent.
    QTest::newRow("below fixed range") << 1e-5L << ","
                                       << "1E-5";
    QTest::newRow("fixed range starts") << 0.0001L << ","
                                        << "0,0001";
    // The value is below 0.0001, but rounding to fifteen digits carries it to 0.0001. The notation
    // must be chosen after rounding, or this would come out as 1E-4.
    QTest::newRow("rounds up into fixed range") << 0.00009999999999999999L << ","
                                                << "0,0001";
    QTest::newRow("small fixed digits") << 0.00012345L << ","
                                        << "0,00012345";
    QTest::newRow("fifteen digits") << 999999999999999.0L << ","
                                    << "999999999999999";
    // The same order at the upper end: the half rounds the fifteen nines up to 1E15, which no
    // longer belongs to the fixed range.
    QTest::newRow("rounds up to scientific") << 999999999999999.5L << ","
                                             << "1E15";
    QTest::newRow("fixed range ends") << 1e15L << ","
                                      << "1E15";
    // Fifteen significant digits are kept: 1,23456789012345|678 rounds up in its last kept digit
    // to 1,23456789012346.
    QTest::newRow("too many digits") << 123456789012345678.0L << ","
                                     << "1,23456789012346E17";
    QTest::newRow("beyond fifteen digits") << 0.30000000000000000001L << ","
                                           << "0,3";
    QTest::newRow("scientific fraction") << 1.5e20L << ","
                                         << "1,5E20";
    QTest::newRow("negative exponent") << -2.5e-7L << ","
                                       << "-2,5E-7";
    QTest::newRow("integer and fraction") << 123.456L << ","
                                          << "123,456";
    QTest::newRow("carry through the digits") << 99999.9999999999999L << ","
                                              << "100000";
    QTest::newRow("label tenths") << static_cast<long double>(3) / 10 << ","
                                  << "0,3";
    QTest::newRow("extended exponent") << 1e1000L << ","
                                       << "1E1000";
    QTest::newRow("multi-byte separator") << 1.25L << "\u066b"
                                          << "1\u066b25";
}

void TestModel::formatsGeneral()
{
    QFETCH(long double, value);
    QFETCH(QString, separator);
    QFETCH(QString, expected);

    QCOMPARE(QString::fromStdString(formatGeneral(value, separator.toStdString())), expected);
}

void TestModel::formatsWithPrefix_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("digits");

    // U+202F parts the digit groups, U+2212 is the minus.
    const QString g = QStringLiteral("\u202F");
    // Takes the fields in reading order and fills in the usual digit count, so only rows that ask
    // for more digits name it. The literals hold Cyrillic and other non-ASCII characters and are
    // therefore decoded as UTF-8.
    const auto row = [](const char *name, double value, const char *unit, const char *separator,
                        const QString &expected, int digits = kUsualDigits) {
        QTest::newRow(name) << value << QString::fromUtf8(unit) << QString::fromUtf8(separator) << expected << digits;
    };
    row("milliseconds", 1.2344e-3, "с", ",", "1,234 мс");
    row("milliamperes", 0.0207692, "А", ",", "20,77 мА");
    row("negative, a true minus", -0.0207692, "А", ",", "−20,77 мА");
    row("no prefix", 20.7692, "В", ",", "20,77 В");
    row("kilohertz", 3012.6, "Гц", ",", "3,013 кГц");
    row("megahertz", 1e8, "Гц", ",", "100 МГц");
    row("nanoseconds", 3.3e-7, "с", ",", "330 нс");
    row("micro", 4.56789e-5, "с", ",", "45,68 мкс");
    // At four digits 999.96 мкс rounds to 1000, which must move on to the next prefix and read 1
    // мс. The row below, 999.94, rounds to 999,9 and stays.
    row("rounding carries into the next prefix", 999.96e-6, "с", ",", "1 мс");
    row("just below a prefix", 999.94e-6, "с", ",", "999,9 мкс");
    row("exactly one", 1.0, "В", ",", "1 В");
    row("point separator", 0.0012346, "с", ".", "1.235 мс");
    row("zero", 0.0, "А", ",", "0 А");
    // What the note, the cursors and the analysis used to write otherwise.
    row("an error in nanoamperes", 5.647e-7, "А", ",", "564,7 нА");
    row("kiloamperes", 54180.4, "А", ",", "54,18 кА");
    row("megavolts", 70560000.0, "В", ",", "70,56 МВ");
    row("a cursor's microamperes", 1.8094e-6, "А", ",", "1,809 мкА");
    row("a time constant", 0.000191652, "с", ",", "191,7 мкс");
    row("a negative time constant", -0.000345888, "с", ",", "−345,9 мкс");
    // The prefix goes to the front of a compound unit. Units such as 1/с and рад/с further down
    // take none.
    row("a unit per division", 0.04, "А/дел", ",", "40 мА/дел");
    row("henries", 0.2, "Гн", ",", "200 мГн");
    row("kilohms", 1000.0, "Ом", ",", "1 кОм");
    row("terahertz", 2.5e12, "Гц", ",", "2,5 ТГц");
    row("picoamperes", 1.5e-12, "А", ",", "1,5 пА");
    row("femtoamperes", 2.254e-13, "А", ",", "225,4 фА");
    row("attoseconds", -1.5e-16, "с", ",", "−150 ас");
    row("the smallest prefix's least", 1e-18, "А", ",", "1 аА");
    row("petahertz", 2.5e16, "Гц", ",", "25 ПГц");
    row("exavolts", 1.2e18, "В", ",", "1,2 ЭВ");
    row("the largest prefix's most, rounded", 999.94e18, "Ом", ",", "999,9 ЭОм");
    // Rounding gives 1000 of the largest prefix and there is no larger one, so the text falls back
    // to a power of ten with the bare unit. Values beyond either end of the prefix range do the
    // same.
    row("rounding carries beyond the largest prefix", 999.96e18, "Ом", ",", "1 × 10²¹ Ом");
    row("beyond the largest prefix", 2.5e21, "Гц", ",", "2,5 × 10²¹ Гц");
    row("below the smallest prefix", -1.5e-19, "А", ",", "−1,5 × 10⁻¹⁹ А");
    // Units that take no prefix, and plain numbers.
    row("per second", -5217.78, "1/с", ",", "−5218 1/с");
    row("radians per second", 2886.75, "рад/с", ",", "2887 рад/с");
    // 11604.5 keeps four significant digits, 1160, and a zero fills the last place, which gives 11
    // 600. Grouping begins at five digits, so the 9999 of the next row is left whole.
    row("five digits grouped", 11604.5, "× 10⁻⁸ с", ",", "11" + g + "600 × 10⁻⁸ с");
    row("four digits not grouped", 9999.4, "", ",", "9999");
    row("six digits, rounded", 123456.0, "", ".", "123" + g + "500");
    // 99999.6 rounds to 100000 and is grouped by its rounded length. It remains in fixed form,
    // unlike the two million below.
    row("rounding carries into six digits", 99999.6, "", ",", "100" + g + "000");
    row("a million as a power", 2e6, "", ",", "2 × 10⁶");
    row("a negative power", 0.00012346, "1/с", ",", "1,235 × 10⁻⁴ 1/с");
    row("the smallest fixed", 0.001, "", ",", "0,001");
    row("a fraction", -0.5, "", ",", "−0,5");
    // A NaN is written in words and loses its unit, while the infinities keep theirs without a
    // prefix.
    row("not a number", std::nan(""), "В", ",", "не число");
    row("infinity", HUGE_VAL, "А", ",", "∞ А");
    row("negative infinity", -HUGE_VAL, "В", ",", "−∞ В");
    // More digits where two values must not read alike.
    row("five digits", 11603.0, "× 10⁻⁸ с", ",", "11" + g + "603 × 10⁻⁸ с", 5);
    // Groups are counted only in the integer part, so 604,6 has no separator after the comma.
    row("six digits, the fraction not grouped", 11604.6, "× 10⁻⁸ с", ",", "11" + g + "604,6 × 10⁻⁸ с", 6);
    // Nine digits would give 116,030000; trailing zeros are dropped, so asking for more digits
    // does not lengthen a value that has none to show.
    row("more digits, trailing zeros dropped", 1.1603e-4, "с", ",", "116,03 мкс", 9);
    row("more digits carry into the next prefix", 999.9996e-6, "с", ",", "1 мс", 6);
    // This is the double next above 1; seventeen significant digits are enough to tell any two
    // doubles apart.
    row("seventeen digits tell neighbours apart", 1.0000000000000002, "", ",", "1,0000000000000002", 17);
    row("more digits in a power", -0.000123456, "1/с", ".", "−1.23456 × 10⁻⁴ 1/с", 6);
}

void TestModel::formatsWithPrefix()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QFETCH(int, digits);

    QCOMPARE(QString::fromStdString(formatWithPrefix(value, unit.toStdString(), separator.toStdString(), digits)),
             expected);
}

void TestModel::tellsValuesApart_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("digits");

    const QString box = QStringLiteral("× 10⁻⁸ с");
    QTest::newRow("apart at four digits") << 5000.0 << 11603.98 << box << 4;
    // Equal values cannot be told apart at any length, so the usual count comes back.
    QTest::newRow("equal") << 11603.98 << 11603.98 << box << 4;
    // At four digits both read 11 600; at five they read 11 603 and 11 604.
    QTest::newRow("apart in the fifth digit") << 11603.0 << 11603.98 << box << 5;
    // 11603.98 rounds to 11604 at five digits and to 11604.0 at six, which loses its zero and
    // reads the same again. Only at seven does 11603.98 show.
    QTest::newRow("five and six digits round alike") << 11604.0 << 11603.98 << box << 7;
    QTest::newRow("in seconds, a prefix") << 1.1603e-4 << 1.160398e-4 << QStringLiteral("с") << 5;
    // At four digits 999.96 мкс carries to 1 мс and matches the other value; at five it reads
    // 999,96 мкс.
    QTest::newRow("across a prefix") << 999.96e-6 << 1e-3 << QStringLiteral("с") << 5;
    QTest::newRow("neighbouring doubles") << 1.0 << 1.0000000000000002 << QString() << 17;
    QTest::newRow("opposite signs") << -1e-3 << 1e-3 << QStringLiteral("А") << 4;
    // The NaN text already differs from any number's text, so no extra digits are needed.
    QTest::newRow("not a number beside one") << std::nan("") << 1.0 << QStringLiteral("В") << 4;
}

void TestModel::tellsValuesApart()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, unit);
    QFETCH(int, digits);

    const std::string u = unit.toStdString();
    // Asked both ways round, since the answer must not depend on which value comes first.
    QCOMPARE(digitsToTellApart(a, b, u), digits);
    QCOMPARE(digitsToTellApart(b, a, u), digits);
    // Apart at those digits and, beyond the usual ones, alike at one fewer.
    const bool apart = formatWithPrefix(a, u, ",", digits) != formatWithPrefix(b, u, ",", digits);
    // Unequal values must read differently at the returned count, and equal ones must read alike.
    // The next check shows the count is the smallest: one digit fewer makes the texts coincide,
    // unless the usual count was already enough.
    QCOMPARE(apart, a != b);
    if (digits > kUsualDigits)
        QCOMPARE(formatWithPrefix(a, u, ",", digits - 1), formatWithPrefix(b, u, ",", digits - 1));
}

void TestModel::formatsCounts_data()
{
    QTest::addColumn<qlonglong>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a million") << 1'000'000LL << QStringLiteral("1\u202F000\u202F000");
    QTest::newRow("four digits") << 9999LL << QStringLiteral("9999");
    QTest::newRow("five digits") << 10000LL << QStringLiteral("10\u202F000");
    // Counts are written in full, whereas formatWithPrefix would round to four digits.
    QTest::newRow("exact, not rounded") << 1'234'567LL << QStringLiteral("1\u202F234\u202F567");
    QTest::newRow("negative") << -123'456LL << QStringLiteral("−123\u202F456");
    QTest::newRow("zero") << 0LL << QStringLiteral("0");
}

void TestModel::formatsCounts()
{
    QFETCH(qlonglong, count);
    QFETCH(QString, expected);

    QCOMPARE(QString::fromStdString(formatCount(count)), expected);
}

void TestModel::typesetsUnits_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the step box's unit") << "x 10^(-8) с"
                                         << "× 10⁻⁸ с";
    QTest::newRow("its label") << "x 10^(-8)"
                               << "× 10⁻⁸";
    QTest::newRow("a positive power") << "x 10^(12) Гц"
                                      << "× 10¹² Гц";
    QTest::newRow("no power") << "мс"
                              << "мс";
    // Text in the brackets that is not a whole number leaves the unit unchanged, including its
    // plain x, and so does a missing bracket.
    QTest::newRow("not a power") << "x 10^(a) с"
                                 << "x 10^(a) с";
    QTest::newRow("unclosed") << "x 10^(-8"
                              << "x 10^(-8";
}

void TestModel::typesetsUnits()
{
    QFETCH(QString, unit);
    QFETCH(QString, expected);

    QCOMPARE(QString::fromStdString(typesetUnit(unit.toStdString())), expected);
}

void TestModel::failureTextNamesEachKind()
{
    // Throws the argument with its own type and asks for the text while the exception is being
    // handled, because std::current_exception gives null outside a handler. The generic parameter
    // lets one helper throw model errors, standard exceptions and a plain int.
    const auto textOf = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return failureText(std::current_exception());
        }
    };
    QCOMPARE(textOf(std::bad_alloc()), std::string("Out of memory"));
    QCOMPARE(textOf(RangeCheckError()), std::string("Range check error"));
    // An Error's text as shown, with typed text isolated.
    QCOMPARE(textOf(ConversionError("\u202Eab")),
             std::string("'\u2068\u202Eab\u2069' is not a valid floating point value"));
    QCOMPARE(textOf(std::runtime_error("disk on fire")), std::string("disk on fire"));
    // An int carries no text of its own, so the general wording is used.
    QCOMPARE(textOf(42), std::string("Unknown error"));
}

void TestModel::defaultTextsTakeTheSeparator()
{
    QCOMPARE(defaultBoxText(Box::L6, "."), std::string("0.2"));
    QCOMPARE(defaultBoxText(Box::C2, ","), std::string("0,5"));
    // The separator is two bytes long here, so the default text grows when the comma is replaced.
    QCOMPARE(defaultBoxText(Box::L7, "\u066B"), std::string("0\u066B05"));
    QCOMPARE(defaultBoxText(Box::E1, "."), std::string("30"));
    // Each reads back as the comma-written default does.
    for (int i = 1; i <= 10; ++i) {
        const auto box = static_cast<Box>(i);
        QCOMPARE(readNumber(defaultBoxText(box, "."), "."), readNumber(defaultBoxText(box), ","));
    }
}

void TestModel::unitFactorsAreNearestExtended()
{
    // Compared with == on purpose: 1e-8 held as a double and then widened differs from 1e-8L, and
    // the difference would reach each product formed with the factor.
    QVERIFY(unitFactor(Box::Step) == 1e-8L);
    QVERIFY(unitFactor(Box::AnalysisTime) == 0.001L);
    QVERIFY(unitFactor(Box::I8) == 0.001L);
    QVERIFY(unitFactor(Box::C2) == 1e-6L);
    QVERIFY(unitFactor(Box::R3) == 1000.0L);
    QVERIFY(unitFactor(Box::R4) == 1000.0L);
    for (Box box : {Box::E1, Box::L6, Box::L7, Box::R6})
        QVERIFY(unitFactor(box) == 1.0L);
    // The product is formed in extended precision before it is stored.
    BoxTexts boxes;
    boxes[Box::C2] = "0,5";
    QCOMPARE(readStoredValue(boxes, Box::C2), static_cast<double>(0.5L * 1e-6L));
}

void TestModel::stepTimeRule_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("analysisTime");
    QTest::addColumn<QString>("replacement"); // empty: no change

    // The rule compares the two numbers and returns the analysis time's text when it is greater
    // than the step; otherwise it returns nothing.
    QTest::newRow("longer analysis time") << "1"
                                          << "5"
                                          << "5";
    QTest::newRow("shorter analysis time") << "1"
                                           << "0,5"
                                           << "";
    QTest::newRow("shorter step") << "2"
                                  << "3"
                                  << "3";
    // The numbers are compared and not the texts, so 1 and 1,0 are equal and need no change.
    QTest::newRow("equal, written differently") << "1"
                                                << "1,0"
                                                << "";
    QTest::newRow("equal the other way") << "1,0"
                                         << "1"
                                         << "";
    // The value 10 exceeds 1, and the replacement is the typed text itself, spaces and exponent
    // included, not a reformatted number.
    QTest::newRow("text taken as typed") << "1"
                                         << " 1e1 "
                                         << " 1e1 ";
    // The comparison is signed: -5 is less than -1 although its magnitude is greater, so nothing
    // changes. The next row has the two swapped and does change.
    QTest::newRow("negative numbers") << "-1"
                                      << "-5"
                                      << "";
    QTest::newRow("negative step") << "-5"
                                   << "-1"
                                   << "-1";
}

void TestModel::stepTimeRule()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(QString, replacement);

    // The namespace must be written out, because inside this class the plain name finds the test
    // slot, which hides the model's function.
    const std::optional<std::string> result = zorvek::stepTimeRule(step.toStdString(), analysisTime.toStdString(), ",");
    QCOMPARE(result.has_value(), !replacement.isEmpty());
    if (result)
        QCOMPARE(QString::fromStdString(*result), replacement);
    // The replacement is itself a change; the rule then finds nothing to do.
    if (result)
        QVERIFY(!zorvek::stepTimeRule(*result, analysisTime.toStdString(), ","));
}

void TestModel::stepTimeRuleRefusesNonNumbers()
{
    const auto messageOf = [](const char *step, const char *analysisTime) -> std::string {
        try {
            zorvek::stepTimeRule(step, analysisTime, ",");
        } catch (const ConversionError &error) {
            return error.what();
        }
        return {};
    };
    QCOMPARE(messageOf("", "1"), std::string("'' is not a valid floating point value"));
    QCOMPARE(messageOf("1", "x"), std::string("'x' is not a valid floating point value"));
    // With both texts bad, the message names the step, which shows that it is read first.
    QCOMPARE(messageOf("a", "b"), std::string("'a' is not a valid floating point value"));
}

void TestModel::defaultRun()
{
    SimulationState state;
    RunTransient(state, BoxTexts());

    // The sample count is ten times the analysis time over the step: 10 * 0.001 / 1e-8 =
    // 1,000,000. LastIndex is one less.
    QCOMPARE(state.LastIndex, 999'999);
    QCOMPARE(state.IL6.size(), std::size_t{1'000'000});
    QCOMPARE(state.IL7.size(), std::size_t{1'000'000});
    QCOMPARE(state.UC2.size(), std::size_t{1'000'000});
    QCOMPARE(state.IntegrationStep, static_cast<double>(1e-8L));
    QCOMPARE(state.AnalysisTime, static_cast<double>(0.001L));
    QVERIFY(state.TraceReady);

    // An expected 0 leaves no slack even in Qt's fuzzy comparison of doubles, so the run must
    // start from exact zeros.
    QCOMPARE(state.IL6[0], 0.0);
    QCOMPARE(state.IL7[0], 0.0);
    QCOMPARE(state.UC2[0], 0.0);
    // Each step uses only the samples before it. All of those are zero here, so IL6 stays 0, IL7
    // becomes 1e-8 / 0.05 * 30 = 6e-6, and UC2 becomes 1e-8 / 5e-7 * (0 - 0.01) = -2e-4.
    QCOMPARE(state.IL6[1], 0.0);
    QVERIFY(closeTo(state.IL7[1], 6e-6, 1e-14));
    QVERIFY(closeTo(state.UC2[1], -2e-4, 1e-14));
    // The first nonzero IL6 follows from UC2[1]: 1e-8 / 0.2 * -2e-4 = -1e-11. If IL6 used the UC2
    // of its own step, it would already have moved at sample 1.
    QVERIFY(closeTo(state.IL6[2], -1e-11, 1e-14));
    QVERIFY(closeTo(state.IL7[2], 1.199968e-5, 1e-14));
    QVERIFY(closeTo(state.UC2[2], -3.9988e-4, 1e-14));

    // By the end the run has settled, so each line's increment is about zero: u = 1000p, 30 - u =
    // 300q and q - p = 0.01. Together they give 1300p = 27, so p = 0.0207692, q = 0.0307692 and u
    // = 20.76923.
    QVERIFY(closeTo(state.IL6.back(), 0.0207692, 1e-5));
    QVERIFY(closeTo(state.IL7.back(), 0.0307692, 1e-5));
    QVERIFY(closeTo(state.UC2.back(), 20.76923, 1e-6));

    // Each sample is the line evaluated in extended precision and rounded
    // once, from the samples before it.
    const long double h = state.IntegrationStep;
    // All three previous samples are taken before any new one is computed, and long double
    // operands keep the whole expression in extended precision until the cast.
    const long double p = state.IL6[500], q = state.IL7[500], u = state.UC2[500];
    QCOMPARE(state.IL6[501], static_cast<double>((h / 0.2) * (u - p * 1000.0) + p));
    QCOMPARE(state.IL7[501], static_cast<double>((h / 0.05) * ((30.0 - u) - q * 300.0) + q));
    // The divisor is rounded to double first, as readStoredValue does, and only then enters the
    // extended expression.
    QCOMPARE(state.UC2[501], static_cast<double>((h / static_cast<double>(0.5L * 1e-6L)) * ((q - p) - 0.01) + u));
}

void TestModel::sampleCounts_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("analysisTime");
    QTest::addColumn<int>("samples");

    QTest::newRow("defaults") << "1"
                              << "1" << 1'000'000;
    QTest::newRow("step 2") << "2"
                            << "1" << 500'000;
    // Step 400000 is 0.004 s, so the count is 10 * 0.001 / 0.004 = 2.5, which goes to the even 2.
    // With time 3 it is 7.5 and goes to 8.
    QTest::newRow("half-way rounds down to even") << "400000"
                                                  << "1" << 2;
    QTest::newRow("half-way rounds up to even") << "400000"
                                                << "3" << 8;
    // The signs cancel in the quotient, so a negative step with a negative time gives a positive
    // count and the run is accepted.
    QTest::newRow("negative numbers in both") << "-1"
                                              << "-5" << 5'000'000;
    // The count comes out at 4294967301, which is 2^32 + 5. Only its low 32 bits are kept, leaving
    // 5 samples.
    QTest::newRow("low 32 bits of 2^32 + 5") << "1"
                                             << "4294,967301" << 5;
}

void TestModel::sampleCounts()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(int, samples);

    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    SimulationState state;
    RunTransient(state, boxes);
    QCOMPARE(state.LastIndex, samples - 1);
    QCOMPARE(state.IL6.size(), std::size_t(samples));
    QCOMPARE(state.UC2.size(), std::size_t(samples));
}

void TestModel::singleSampleRun()
{
    // Step 0.01 s against 0.001 s gives 10 * 0.1 = 1 sample, so the run consists of the zero start
    // alone.
    BoxTexts boxes;
    boxes[Box::Step] = "1000000";
    boxes[Box::AnalysisTime] = "1";
    boxes[Box::L6] = "0"; // never divided by: no step is computed
    // Starting from three nonzero samples shows that the arrays are shortened and sample 0 is
    // overwritten. TraceReady is cleared first so that only this run can set it.
    SimulationState state = earlierState();
    state.TraceReady = false;
    RunTransient(state, boxes);
    QCOMPARE(state.LastIndex, 0);
    QCOMPARE(state.IL6, std::vector<double>{0});
    QCOMPARE(state.IL7, std::vector<double>{0});
    QCOMPARE(state.UC2, std::vector<double>{0});
    QVERIFY(state.TraceReady);
}

void TestModel::droppedBoxChangesNothing()
{
    BoxTexts boxes;
    boxes[Box::Step] = "10";
    SimulationState first;
    RunTransient(first, boxes);
    // Scaled by 1000 this is 1E303, which still fits a double, so the run does not fail on storing
    // it. Equal arrays then show that the value does not enter the results.
    boxes[Box::R4] = "1E300";
    SimulationState second;
    RunTransient(second, boxes);
    QVERIFY(first.IL6 == second.IL6);
    QVERIFY(first.IL7 == second.IL7);
    QVERIFY(first.UC2 == second.UC2);

    // The value has no effect on the samples, but its text is still read, and a bad one stops the
    // run.
    boxes[Box::R4] = "kilo";
    SimulationState third;
    QCOMPARE(failureOf(third, boxes), std::string("'kilo' is not a valid floating point value"));
}

void TestModel::boxesAreReadInOrder()
{
    BoxTexts boxes;
    // Once all boxes are repaired the last run really executes; at this step it takes 10,000
    // samples and not a million.
    boxes[Box::Step] = "100"; // a short run
    for (int i = 1; i <= 10; ++i)
        boxes[static_cast<Box>(i)] += '?' + std::to_string(i);
    // The box numbers in the order the run reads them. Every text starts out spoiled by a question
    // mark and its own number, so each failure names the first box not yet repaired; repairing
    // that one exposes the next.
    const int order[] = {1, 2, 4, 5, 8, 3, 9, 6, 10, 7};
    SimulationState state;
    for (int box : order) {
        const std::string text = boxes[static_cast<Box>(box)];
        QCOMPARE(failureOf(state, boxes), "'" + text + "' is not a valid floating point value");
        // Cutting at the question mark restores the text that was there before.
        boxes[static_cast<Box>(box)] = text.substr(0, text.find('?'));
    }
    QCOMPARE(failureOf(state, boxes), std::string());
}

void TestModel::failuresLeaveStateAsReached_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("analysisTime");
    QTest::addColumn<QString>("sourceVoltage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("integrationStep"); // -1: unchanged
    QTest::addColumn<double>("analysisSeconds"); // -1: unchanged
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<int>("arrayLength");

    // Works as a marker because no row ends with -1 in either field; the test then expects the
    // earlier 42 or 43. In the last two columns 2 and 3 are likewise the values earlierState
    // gives.
    const double keep = -1;
    QTest::newRow("step not a number") << "x"
                                       << "1"
                                       << "30"
                                       << "'x' is not a valid floating point value" << keep << keep << 2 << 3;
    // 1e400 is a valid extended number, and even after scaling by 1e-8 it is 1e392, too large for
    // a double. The failure comes on storing, before IntegrationStep is written.
    QTest::newRow("step overflows") << "1e400"
                                    << "1"
                                    << "30"
                                    << "Floating point overflow" << keep << keep << 2 << 3;
    // 1E312 milliseconds is 1E309 seconds, just past double's maximum. The step was stored before
    // this, so it already holds its new value.
    QTest::newRow("time overflows") << "1"
                                    << "1E312"
                                    << "30"
                                    << "Floating point overflow" << 1e-8 << keep << 2 << 3;
    QTest::newRow("zero step") << "0"
                               << "1"
                               << "30"
                               << "Floating point division by zero" << 0.0 << 0.001 << 2 << 3;
    // Zero over zero is an invalid operation, while 0.001 over zero in the row above is a division
    // by zero; the two must be reported differently.
    QTest::newRow("zero step and time") << "0"
                                        << "0"
                                        << "30"
                                        << "Invalid floating point operation" << 0.0 << 0.0 << 2 << 3;
    // The step of 1e-308 is a denormal but not zero, so the division succeeds. The count of about
    // 1e306 then fails to fit an integer.
    QTest::newRow("quotient beyond 64 bits") << "1e-300"
                                             << "1"
                                             << "30"
                                             << "Invalid floating point operation" << 1e-308 << 0.001 << 2 << 3;
    // A count of zero is refused before LastIndex is written, so the earlier 2 stays.
    QTest::newRow("no samples") << "1"
                                << "0"
                                << "30"
                                << "Analysis time is too short for the integration step: no samples" << 1e-8 << 0.0 << 2
                                << 3;
    // LastIndex receives the count itself before the arrays are sized, so a refused count remains
    // visible there while the arrays keep their old length.
    QTest::newRow("negative count") << "-1"
                                    << "1"
                                    << "30"
                                    << "Range check error" << -1e-8 << 0.001 << -1'000'000 << 3;
    // 10 * 0.268435456 / 1e-8 = 268,435,456 = 2^28, at which each array of doubles would take 2^31
    // bytes.
    QTest::newRow("count of 2^28") << "1"
                                   << "268,435456"
                                   << "30"
                                   << "Range check error" << 1e-8 << 0.268435456 << 268'435'456 << 3;
    // The arrays are sized before the source voltage is read, so they already have 10,000
    // elements. LastIndex still holds the count; the successful row below ends at 9,999, one less.
    QTest::newRow("source overflows") << "100"
                                      << "1"
                                      << "1e400"
                                      << "Floating point overflow" << 1e-6 << 0.001 << 10'000 << 10'000;
    // The tiny voltage underflows to 0 when stored, which is not an error, so the run completes.
    QTest::newRow("tiny source becomes zero") << "100"
                                              << "1"
                                              << "1e-400"
                                              << "" << 1e-6 << 0.001 << 9'999 << 10'000;
}

void TestModel::failuresLeaveStateAsReached()
{
    QFETCH(QString, step);
    QFETCH(QString, analysisTime);
    QFETCH(QString, sourceVoltage);
    QFETCH(QString, message);
    QFETCH(double, integrationStep);
    QFETCH(double, analysisSeconds);
    QFETCH(int, lastIndex);
    QFETCH(int, arrayLength);

    BoxTexts boxes;
    boxes[Box::Step] = step.toStdString();
    boxes[Box::AnalysisTime] = analysisTime.toStdString();
    boxes[Box::E1] = sourceVoltage.toStdString();
    SimulationState state = earlierState();
    state.TraceReady = false;

    QCOMPARE(QString::fromStdString(failureOf(state, boxes)), message);
    const auto near = [](double actual, double expected) {
        return expected == 0 ? actual == 0 : closeTo(actual, expected, 1e-15);
    };
    // The marker -1 stands for the value from earlierState, here 42.
    QVERIFY2(near(state.IntegrationStep, integrationStep == -1 ? 42 : integrationStep),
             qPrintable(QString::number(state.IntegrationStep)));
    QVERIFY2(near(state.AnalysisTime, analysisSeconds == -1 ? 43 : analysisSeconds),
             qPrintable(QString::number(state.AnalysisTime)));
    QCOMPARE(state.LastIndex, lastIndex);
    QCOMPARE(state.IL6.size(), std::size_t(arrayLength));
    QCOMPARE(state.IL7.size(), std::size_t(arrayLength));
    QCOMPARE(state.UC2.size(), std::size_t(arrayLength));
    // It was false before the run, so it may be true only where the run ended without a message.
    QCOMPARE(state.TraceReady, message.isEmpty());
    // earlierState put 7 here, and resizing alone would have kept it. The 0 shows that sample 0 is
    // written before the source voltage is read.
    if (arrayLength == 10'000)
        QCOMPARE(state.UC2[0], 0.0);
}

void TestModel::zeroDivisorFailsAtItsLine()
{
    // IL6, IL7 and UC2 are computed in that order; a zero divisor stops the
    // step at its own line, after the lines before it were stored.
    struct Case {
        Box box;
        bool il6Stored, il7Stored;
    };
    for (const Case &c : {Case{Box::L6, false, false}, Case{Box::L7, true, false}, Case{Box::C2, true, true}}) {
        BoxTexts boxes;
        boxes[Box::Step] = "100";
        boxes[c.box] = "0";
        SimulationState state;
        // The arrays already have the length this run needs, 10 * 0.001 / 1e-6 = 10,000, so sizing
        // them leaves the -1 marks in place and shows which elements were written.
        state.IL6.assign(10'000, -1);
        state.IL7.assign(10'000, -1);
        state.UC2.assign(10'000, -1);
        QCOMPARE(failureOf(state, boxes), std::string("Floating point division by zero"));
        // Unlike a failure while the boxes are read, a failure during stepping finds LastIndex
        // already lowered to the last sample.
        QCOMPARE(state.LastIndex, 9'999);
        QCOMPARE(state.IL6[0], 0.0);
        QCOMPARE(state.IL6[1] != -1, c.il6Stored);
        QCOMPARE(state.IL7[1] != -1, c.il7Stored);
        // UC2 is the last line of a step, so in all three cases the failure comes before it is
        // stored.
        QCOMPARE(state.UC2[1], -1.0);
        QVERIFY(!state.TraceReady);
    }
}

void TestModel::divergingRunOverflows()
{
    BoxTexts boxes;
    boxes[Box::Step] = "100000"; // 1 ms, far beyond the circuit's time constants
    // The time is 100 s and the step 0.001 s, so the count is 10 * 100 / 0.001 = 1,000,000,
    // matching the arrays filled above. In the IL7 line alone the old value is multiplied by 1 -
    // 0.001 / 0.05 * 300 = -5 at each step, so the run grows quickly.
    boxes[Box::AnalysisTime] = "100000";
    SimulationState state;
    state.IL6.assign(1'000'000, -1);
    state.IL7.assign(1'000'000, -1);
    state.UC2.assign(1'000'000, -1);
    QCOMPARE(failureOf(state, boxes), std::string("Floating point overflow"));
    QCOMPARE(state.LastIndex, 999'999);
    QVERIFY(!state.TraceReady);
    // Every stored sample is finite, and those after the failure are untouched.
    std::size_t reached = 0;
    // Stops at the first sample where both marks remain. Testing IL6 as well counts a step that
    // stored IL6 and then failed before UC2.
    while (state.UC2[reached] != -1 || state.IL6[reached] != -1)
        ++reached;
    QVERIFY(reached > 10 && reached < 10'000);
    for (std::size_t k = 0; k < reached; ++k)
        QVERIFY(std::isfinite(state.IL6[k]) && std::isfinite(state.IL7[k]));
    QCOMPARE(state.UC2.back(), -1.0);
}

void TestModel::outOfMemoryKeepsArraysApart()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a huge range of address space for its shadow memory, so a limit
    // near the program's real use could not work.
    QSKIP("an address-space limit cannot be set under AddressSanitizer");
#endif
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_AS, &saved) == 0);
    // Room for one array of 800 MB, not for two.
    long pages = 0;
    {
        std::FILE *statm = std::fopen("/proc/self/statm", "r");
        QVERIFY(statm);
        // The first field of statm is the total virtual size in pages, the same quantity that
        // RLIMIT_AS limits.
        QVERIFY(std::fscanf(statm, "%ld", &pages) == 1);
        std::fclose(statm);
    }
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlimit limited = saved;
    // 1200 MiB is about 1258 MB on top of current use: one array of 800 MB fits, and a second
    // would need 1600 MB in all.
    limited.rlim_cur = used + (1200ul << 20);
    QVERIFY(setrlimit(RLIMIT_AS, &limited) == 0);

    BoxTexts boxes;
    boxes[Box::Step] = "1";
    boxes[Box::AnalysisTime] = "10";
    // The step becomes 1e-9 s and the time is 0.01 s, so the count is 10 * 0.01 / 1e-9 =
    // 100,000,000, or 800 MB for each array of doubles.
    boxes[Box::Step] = "0,1"; // 100,000,000 samples
    SimulationState state = earlierState();
    state.TraceReady = false;
    const std::string message = failureOf(state, boxes);
    // Restored before any check, because a failing QCOMPARE returns at once and would leave the
    // low limit in force for the tests that follow.
    setrlimit(RLIMIT_AS, &saved);

    QCOMPARE(message, std::string("Out of memory"));
    QCOMPARE(state.LastIndex, 100'000'000);
    // The arrays are sized one after another. IL6 succeeded and keeps its new length; IL7 failed,
    // so it and UC2 keep the three earlier samples. The lengths may therefore differ after a
    // failure, and LastIndex does not describe all of them.
    QCOMPARE(state.IL6.size(), std::size_t{100'000'000});
    QCOMPARE(state.IL7.size(), std::size_t{3});
    QCOMPARE(state.UC2.size(), std::size_t{3});
}

void TestModel::releaseEmptiesArrays()
{
    SimulationState state;
    RunTransient(state, BoxTexts());
    releaseSamples(state);
    // Capacity is checked and not size, since clearing a vector empties it but keeps its memory.
    QCOMPARE(state.IL6.capacity(), std::size_t{0});
    QCOMPARE(state.IL7.capacity(), std::size_t{0});
    QCOMPARE(state.UC2.capacity(), std::size_t{0});
}

void TestModel::smallerRunHandsMemoryBack()
{
    // Negative step and time with the reactive elements negated: 5,000,000
    // samples of a stable run.
    BoxTexts large;
    // The count is 10 * -0.005 / -1e-8 = 5,000,000. Each quotient of step and element has two
    // minus signs, for example -1e-8 / -0.2 = 5e-8, so the lines use the same coefficients as the
    // default run and settle as it does.
    large[Box::AnalysisTime] = "-5";
    large[Box::Step] = "-1";
    large[Box::L6] = "-0,2";
    large[Box::L7] = "-0,05";
    large[Box::C2] = "-0,5";
    SimulationState state;
    RunTransient(state, large);
    QCOMPARE(state.IL6.size(), std::size_t{5'000'000});

    const BoxTexts defaults;
    RunTransient(state, defaults);
    // A run in an unused state is the reference: nothing of the larger run may remain in the
    // samples.
    SimulationState fresh;
    RunTransient(fresh, defaults);
    for (const auto member : {&SimulationState::IL6, &SimulationState::IL7, &SimulationState::UC2}) {
        // A vector resized downwards keeps its capacity, so an exact million shows that the larger
        // block was really given up.
        QCOMPARE((state.*member).capacity(), std::size_t{1'000'000});
        QVERIFY((state.*member) == (fresh.*member));
    }

    // Runs of one size keep their arrays.
    const double *kept = state.IL6.data();
    RunTransient(state, defaults);
    // An unchanged address shows that a repeated run of equal size writes into the existing block
    // and does not allocate a new one.
    QCOMPARE(state.IL6.data(), kept);
}

// Supplies main without creating an application object, which suffices because nothing here needs
// an event loop or a window. The moc output is included after it because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_APPLESS_MAIN(TestModel)
#include "tst_model.moc"
