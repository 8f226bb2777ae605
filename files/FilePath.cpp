/*
 * Stores names as bytes and marks standard output by a flag, so that "-" from fromBytes() or a
 * QString stays an ordinary name.
 */
#include "files/FilePath.h"

#include <QFile>

#include <utility>

namespace zorvek {

FilePath::FilePath(const QString &name) : m_bytes(QFile::encodeName(name).toStdString()) {}

FilePath::FilePath(std::string bytes, bool standardOutput) : m_bytes(std::move(bytes)), m_standardOutput(standardOutput)
{}

FilePath FilePath::fromBytes(std::string bytes) { return {std::move(bytes), false}; }

FilePath FilePath::standardOutput() { return {"-", true}; }

} // namespace zorvek
