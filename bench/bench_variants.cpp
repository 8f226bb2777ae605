// The table of variants read at 1,000,000 rows beside 100,000, as a teacher's
// spreadsheet would save them: a linear reader takes ten times as long.
// Usage: bench_variants [rounds]
#include "bench/BenchHarness.h"
#include "documents/VariantsTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zorvek;
using namespace zorvek::bench;

namespace {

// A table of rows variants, each with its own label and a value for E1.
bool writeTable(const QString &path, int rows)
{
    QByteArray bytes("Variant;E1\n");
    for (int i = 1; i <= rows; ++i)
        bytes += QByteArray::number(i) + ";30\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    struct Size {
        std::string name;
        int rows;
        QString path;
    };
    std::vector<Size> sizes{{"100k", 100'000, folder.filePath(QStringLiteral("100k.csv"))},
                            {"1M", 1'000'000, folder.filePath(QStringLiteral("1M.csv"))}};
    std::vector<Candidate> candidates;
    bool complete = true;
    for (const Size &size : sizes) {
        if (!writeTable(size.path, size.rows)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(size.path));
            return 1;
        }
        candidates.push_back({size.name, [&size, &complete] {
                                  const VariantsTable table = readVariantsTable(size.path, ",");
                                  complete = complete && table.variants.size() == static_cast<std::size_t>(size.rows) &&
                                             table.variants.back().usable();
                              }});
    }
    const std::vector<Timing> timings = runInterleaved(candidates, rounds);
    // The two compare only if each read every row as a variant to choose.
    if (!complete) {
        std::fprintf(stderr, "a table was not read whole\n");
        return 1;
    }

    std::printf("rounds: %d\n", rounds);
    printMedians(timings);
    printRatio(timings, "1M", "100k");
    return 0;
}
