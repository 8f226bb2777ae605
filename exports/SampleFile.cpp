#include "exports/SampleFile.h"

#include "files/SaveFile.h"

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zorvek {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Making the text takes longer than writing it: a chunk is made on every
// core the machine has while the earliest of them is written.
std::size_t chunksInFlight() { return std::max(std::thread::hardware_concurrency(), 2U); }

} // namespace

bool saveSamplesCsv(const FilePath &path, const Run &run, std::string_view decimalSeparator,
                    const CsvProgress &progress)
{
    const SampleTable table(run, decimalSeparator);
    const std::size_t rows = table.rowCount();
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, kChunkBytes / table.maxRowBytes());
    const std::size_t chunks = (rows + rowsPerChunk - 1) / rowsPerChunk;
    const std::size_t inFlight = std::min(chunks, chunksInFlight());

    SaveFile file(path);

    // Chunk i is made in texts[i % inFlight]; the next chunk for a text is
    // started once the text is written. Declared after the texts, the futures
    // wait for their threads before the texts go, whatever ends the save.
    std::vector<std::string> texts(inFlight);
    std::vector<std::future<void>> made(inFlight);
    const auto startChunk = [&](std::size_t chunk) {
        std::string &text = texts[chunk % inFlight];
        made[chunk % inFlight] = std::async(std::launch::async, [&table, &text, chunk, rowsPerChunk, rows] {
            text.clear();
            if (chunk == 0)
                table.appendHeader(text);
            const std::size_t first = chunk * rowsPerChunk;
            table.appendRows(text, first, std::min(rows, first + rowsPerChunk));
        });
    };
    for (std::size_t chunk = 0; chunk < inFlight; ++chunk)
        startChunk(chunk);
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        made[chunk % inFlight].get();
        const std::string &text = texts[chunk % inFlight];
        file.write(text.data(), text.size());
        if (chunk + inFlight < chunks)
            startChunk(chunk + inFlight);
        if (progress && !progress(std::min(rows, (chunk + 1) * rowsPerChunk), rows)) {
            file.cancel();
            return false;
        }
    }
    file.commit();
    return true;
}

} // namespace zorvek
