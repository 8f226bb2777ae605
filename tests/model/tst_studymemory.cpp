// The step study keeps no run: a million samples a run by any method, and no
// block of memory larger than a few pieces of samples while it is made.

#include "model/Boxes.h"
#include "model/StepStudy.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace zorvek;

namespace {

std::atomic<std::size_t> g_largestBlock{0};

} // namespace

void *operator new(std::size_t size)
{
    for (std::size_t seen = g_largestBlock.load(); size > seen && !g_largestBlock.compare_exchange_weak(seen, size);) {
    }
    if (void *block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept { std::free(block); }

void operator delete(void *block, std::size_t) noexcept { std::free(block); }

Q_DECLARE_METATYPE(zorvek::Method)

class TestStudyMemory : public QObject {
    Q_OBJECT

private slots:
    void noRunIsKept_data();
    void noRunIsKept();
};

void TestStudyMemory::noRunIsKept_data()
{
    QTest::addColumn<Method>("method");
    for (const MethodInfo &info : kMethods)
        QTest::newRow(info.name.data()) << info.method;
}

void TestStudyMemory::noRunIsKept()
{
    QFETCH(Method, method);
    // The default circuit over 1 ms at 10 ns: 1,000,000 samples, 8 MB an array.
    const BoxTexts boxes;
    g_largestBlock = 0;
    const std::optional<StepStudy> study = studySteps(boxes, std::span(&method, 1));
    const std::size_t largest = g_largestBlock;
    QVERIFY(study);
    QCOMPARE(study->methods.front().runs.front().samples, 1'000'000);
    QVERIFY(study->methods.front().runs.front().maxError);
    QVERIFY2(largest < (std::size_t{1} << 20), qPrintable(QString::number(largest)));
}

QTEST_GUILESS_MAIN(TestStudyMemory)
#include "tst_studymemory.moc"
