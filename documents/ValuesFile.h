#pragma once

#include "documents/BoxValues.h"
#include "documents/DocumentError.h"
#include "files/FilePath.h"
#include "model/Boxes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

// The values file (.zorvek): the ten boxes' texts, so that a student takes up
// the work where it was left. UTF-8 JSON, a format version and one text per
// box under the command line's name of the box, each written with '.' as the
// decimal separator so that a file reads the same under any locale:
//
//   {
//       "version": 1,
//       "boxes": {
//           "E1": "30",
//           "L6": "0.2",
//           ...
//           "time": "1"
//       }
//   }
//
// A file saved reads back the texts as they were typed: a text that the
// file cannot hold so is refused when it is saved, not changed.
namespace zorvek {

inline constexpr int kValuesFileVersion = 1;

// The longest text a values file holds for a box, in UTF-16 units as a box
// counts them. The boxes take any length; a file is for numbers as a student
// types them, and a longer text is refused both ways, so that whatever is
// written reads back.
inline constexpr qsizetype kMaxValueTextLength = 100'000;

// The bytes of a values file that reads, for the boxes' texts: their
// separator turned into '.', a '.' of their own kept as it is, and a byte
// order mark escaped ("\ufeff"), as JSON readers keep it. Throws
// DocumentError, naming path, for a text beyond kMaxValueTextLength and one
// that is no UTF-8.
QByteArray valuesFileBytes(const ParameterSource &boxes, const FilePath &path);

// Writes the boxes' texts to path as every file of ours is written: through a
// temporary file, keeping an old file's mode, and the old file as it was when
// the write fails. What is saved opens as it was typed: besides
// valuesFileBytes's refusals, a text with a '.' of its own where the
// separator is another, which would come back with the separator, is refused
// before anything is written. Throws DocumentError or FileCreateError.
void saveValuesFile(const FilePath &path, const ParameterSource &boxes);

// All ten texts of the file at path, with '.' turned into decimalSeparator;
// pipes: whether a pipe is read (see readDocument). A file that cannot be
// read, is not strict JSON (a control character raw in a string included),
// repeats a field, has another version than the number 1, lacks a box or
// names an unknown one, or holds a text that is no string or is too long is
// refused whole: DocumentError naming the file and the fault. A text is
// measured as it is read, and no more of a long one is kept.
BoxValues readValuesFile(const FilePath &path, std::string_view decimalSeparator, Pipes pipes = Pipes::Refused);

// The file read at once, for a window that opens it later: a function that
// gives its texts, or throws what reading it threw. So a pipe named on the
// command line is read before any window shows, and none waits for it.
std::function<BoxValues()> valuesReadNow(const FilePath &path, std::string_view decimalSeparator, Pipes pipes);

} // namespace zorvek
