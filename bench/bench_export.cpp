// The CSV file of a default run against writing the same bytes from memory,
// both through SaveFile into one temporary folder, for a default run and one
// of 30,000,000 samples. Usage: bench_export [rounds]
#include "bench/BenchHarness.h"
#include "exports/SampleFile.h"
#include "files/SaveFile.h"
#include "model/CircuitParams.h"
#include "model/SampleTable.h"
#include "model/Transient.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

using namespace zorvek;
using namespace zorvek::bench;

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString csvPath = folder.filePath(QStringLiteral("samples.csv"));
    const QString plainPath = folder.filePath(QStringLiteral("plain.csv"));

    // The default boxes, comma separator: 1,000,000 samples; then thirty
    // times the analysis time, 30,000,000, as no window would let a run be.
    for (const auto &[name, analysisTime, caseRounds] :
         {std::tuple{"default run", "1", rounds}, std::tuple{"30,000,000 samples", "30", std::max(1, rounds / 5)}}) {
        BoxTexts boxes;
        boxes[Box::AnalysisTime] = analysisTime;
        SimulationState run;
        RunTransient(run, boxes);
        const SampleTable table(run, boxes.separator);
        std::string bytes;
        table.appendHeader(bytes);
        table.appendRows(bytes, 0, table.rowCount());

        bool saved = true;
        const std::vector<Candidate> candidates{
            {"csv", [&] { saved = saveSamplesCsv(csvPath, run, boxes.separator) && saved; }},
            // The plain write: what saveSamplesCsv does once the text is made.
            {"plain write",
             [&] { saveFile(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), plainPath); }},
        };
        const std::vector<Timing> timings = runInterleaved(candidates, caseRounds);

        // The two compare only if they wrote the same bytes.
        QFile written(csvPath);
        if (!saved || !written.open(QIODevice::ReadOnly) ||
            written.readAll() != QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))) {
            std::fprintf(stderr, "the CSV file differs from the text it was compared with\n");
            return 1;
        }

        std::printf("%s: samples: %zu, file: %.1f MB, rounds: %d\n", name, table.rowCount(),
                    static_cast<double>(bytes.size()) / 1e6, caseRounds);
        printMedians(timings);
        std::printf("%s: ", name);
        printRatio(timings, "csv", "plain write");
    }
    return 0;
}
