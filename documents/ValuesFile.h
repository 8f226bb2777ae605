#pragma once

#include "documents/BoxValues.h"
#include "model/Boxes.h"

#include <QByteArray>
#include <QString>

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
namespace zorvek {

inline constexpr int kValuesFileVersion = 1;

// The longest text a values file holds for a box, in UTF-16 units as a box
// counts them. The boxes take any length; a file is for numbers as a student
// types them, and a longer text is refused both ways, so that whatever is
// written reads back.
inline constexpr qsizetype kMaxValueTextLength = 100'000;

// The file's bytes for the boxes' texts, their separator turned into '.'.
// Throws DocumentError, naming path, for a text beyond kMaxValueTextLength.
QByteArray valuesFileBytes(const ParameterSource &boxes, const QString &path);

// Writes the boxes' texts to path as every file of ours is written: through a
// temporary file, keeping an old file's mode, and the old file as it was when
// the write fails. Throws DocumentError or FileCreateError.
void saveValuesFile(const QString &path, const ParameterSource &boxes);

// All ten texts of the file at path, with '.' turned into decimalSeparator.
// A file that cannot be read, is not JSON, has another version, lacks a box
// or names an unknown one, or holds a text that is no string or is too long
// is refused whole: DocumentError naming the file and the fault.
BoxValues readValuesFile(const QString &path, std::string_view decimalSeparator);

} // namespace zorvek
