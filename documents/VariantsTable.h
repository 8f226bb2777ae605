#pragma once

#include "documents/BoxValues.h"
#include "documents/DocumentError.h"
#include "files/FilePath.h"
#include "model/Boxes.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The teacher's table of variants: a CSV file as a spreadsheet saves it in
// either locale, one row per variant. Its header names the variant column
// ("Вариант" or "Variant") and some of the boxes, by their names (E1, L6, …),
// their command-line names (step, time) or their captions ("L6, Гн"); case
// does not matter.
//
//   Вариант;E1;L6;C2
//   1;30;0,2;0,5
//   2;45;0,25;1
//
// Fields are separated by ';' with ',' or '.' decimals, or by ',' with '.'
// decimals; the file is UTF-8, with or without a byte order mark, or
// Windows-1251.
namespace zorvek {

// The texts a variant puts in the boxes its table names, in the user's
// separator. Only those take room: a table may hold a million rows.
class VariantValues {
public:
    // The box's text; nothing for a box the table does not name.
    std::optional<std::string> operator[](Box box) const;
    void set(Box box, std::string text);

    // The texts as a values file gives them.
    BoxValues boxValues() const;
    // Puts the texts into the boxes that have one, leaving the others.
    void applyTo(BoxTexts &boxes) const { boxValues().applyTo(boxes); }

private:
    std::vector<std::pair<Box, std::string>> m_texts;
};

struct Variant {
    QString label;        // as the variant column gives it: "3", "12а"
    int line = 0;         // the row's line in the file, the header's being 1
    VariantValues values; // the named boxes' texts
    QString refusal;      // why the row cannot be chosen, in Russian; empty when it can
    bool usable() const { return refusal.isEmpty(); }
};

struct VariantsTable {
    QString path;
    std::vector<Box> boxes;        // the named boxes, in the file's order
    std::vector<Variant> variants; // in the file's order

    // The variant labelled label, which must be usable. Throws DocumentError
    // naming the file: no such variant, or why it cannot be chosen.
    const Variant &usable(const QString &label) const;
};

// Reads the table at path, each value with its decimal separator turned into
// the user's. A row whose text a box refuses (the number reader's rule with
// the user's separator, and for an element the range of its stored value),
// that lacks a value or a label, holds more values than there are columns or
// repeats a label is kept with its refusal. Throws DocumentError naming the
// file and the fault when it cannot be read or its header is wrong: no
// variant column, an unknown, unnamed or repeated column, or no box's.
// pipes: whether a pipe is read (see readDocument).
VariantsTable readVariantsTable(const FilePath &path, std::string_view decimalSeparator, Pipes pipes = Pipes::Refused);

// What a read on another thread is asked and told as it goes: whether to
// stop, and now and then how far it is, done of total.
struct ReadFollower {
    std::function<bool()> cancelled;
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// As above, followed: nothing once it is cancelled.
std::optional<VariantsTable> readVariantsTable(const FilePath &path, std::string_view decimalSeparator,
                                               const ReadFollower &follower, Pipes pipes = Pipes::Refused);

} // namespace zorvek
