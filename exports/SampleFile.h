#pragma once

#include "files/FilePath.h"
#include "model/SampleTable.h"

#include <cstddef>
#include <functional>
#include <string_view>

// The samples of a completed run as a CSV file.
namespace zorvek {

// Told on the caller's thread after each chunk is written: the rows written
// so far and all rows of the file. Returns false to cancel the save.
using CsvProgress = std::function<bool(std::size_t rowsDone, std::size_t rowsTotal)>;

// Writes the run's samples as CSV text (see SampleTable), with the user's
// decimal separator in UTF-8, to path. The text goes to a new file beside
// path, which takes path's place only once all of it is written (SaveFile): no
// partial file is ever left, and an old file at path stays as it was until
// then, and for good when the save fails or is cancelled. A device, a pipe or
// standard output is written directly.
//
// The text is made in chunks of about 1 MiB on worker threads while the
// caller's thread writes them; progress, when given, is called after every
// chunk (a few milliseconds apart), with rowsDone growing to rowsTotal at the
// last. Returns true when the file is written, false when progress cancelled
// it. Throws NoSamplesToSaveError for a run without samples, before any file
// is touched; FileCreateError with the system's reason when the file cannot
// be created or written.
//
// From a window: a QProgressDialog with a cancel button, range 0 to
// rowsTotal (at most kMaxSamples, so an int), application-modal so that no
// run resizes the samples while they are written; progress sets its value,
// calls QCoreApplication::processEvents() and returns !wasCanceled().
bool saveSamplesCsv(const FilePath &path, const Run &run, std::string_view decimalSeparator,
                    const CsvProgress &progress = {});

} // namespace zorvek
