#pragma once

#include <QCommandLineOption>

#include <exception>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The arguments as the command line reads them: as the bytes they are, so
// that a value reaches the number reader, and a name the system, exactly as
// typed (Qt's own decoding would turn bytes that are no UTF-8 into U+FFFD and
// drop a leading byte order mark).
namespace zorvek::cli {

// A failure that the user's arguments caused, shown with a hint at --help.
// The message is UTF-8, with the arguments' bytes as they were given.
class UsageError : public std::exception {
public:
    explicit UsageError(std::string message) : m_message(std::move(message)) {}
    const std::string &message() const { return m_message; }
    const char *what() const noexcept override { return "usage error"; }

private:
    std::string m_message;
};

// Our options as the arguments gave them.
class GivenOptions {
public:
    bool isSet(const QCommandLineOption &option) const;
    // The last value given, or the option's default when it was not given.
    std::string value(const QCommandLineOption &option) const;
    // The arguments that are no option, in their order.
    const std::vector<std::string> &positional() const { return m_positional; }

private:
    friend GivenOptions readOptions(std::span<char *const> arguments, const std::vector<QCommandLineOption> &options);

    std::map<std::string, std::string> m_values; // by an option's first name
    std::vector<std::string> m_positional;
};

// Reads the arguments after the program's name as QCommandLineParser reads
// them: "--name value", "--name=value", one-letter options after one dash,
// several at once ("-hv"), "--" before arguments that are no options; the
// first missing or unexpected value, or else every unknown option, is a
// UsageError in that parser's words. Besides: a value that is itself one of
// our options is missing ("--csv --analysis"), and Qt's own options go with
// the windows only. One-letter options take no value.
GivenOptions readOptions(std::span<char *const> arguments, const std::vector<QCommandLineOption> &options);

// What the arguments ask of the windows when every one of them is one of
// Qt's own options, with its value, which the windows hand on to Qt:
// -platform, -style, -display, -geometry and the rest that QGuiApplication
// and QApplication take, with one dash or two; or, once, a values file whose
// name ends in ".zorvek". No arguments at all are the windows' too.
struct WindowsArguments {
    bool choosePlatformOrDisplay = false;
    std::optional<std::string> valuesFile; // its name's bytes
};

// The windows' arguments, or nothing when any argument is neither one of
// Qt's options nor the one values file. Throws UsageError for such an option
// without its value, as readOptions does.
std::optional<WindowsArguments> windowsArguments(std::span<char *const> arguments,
                                                 const std::vector<QCommandLineOption> &options);

} // namespace zorvek::cli
