/*
 * Sorts the program's arguments, kept as raw bytes, in two separate readings. windowsArguments()
 * accepts a list made up of Qt's options and at most one values file, and gives nothing for other
 * lists; readOptions() reads a command's options and positional arguments and refuses Qt's. Both
 * recognise Qt's options through qtArgumentOf() and take a following value through nextValue(),
 * which moves the caller's index. Failures the user caused leave as UsageError.
 */
#include "cli/Options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace zorvek::cli {
namespace {

// One of Qt's options and how it takes its value: as the next argument,
// after "=", or not at all.
struct QtOption {
    // Without dashes, as qtArgumentOf() strips one or two before comparing.
    std::string_view name;
    bool valueNext;
    bool valueAttached;
};

// QGuiApplication's and QApplication's, as their documentation lists them.
constexpr std::array kQtOptions{
    QtOption{"platform", true, false},
    QtOption{"platformpluginpath", true, false},
    QtOption{"platformtheme", true, false},
    QtOption{"plugin", true, false},
    QtOption{"qwindowgeometry", true, false},
    QtOption{"qwindowicon", true, false},
    QtOption{"qwindowtitle", true, false},
    QtOption{"session", true, false},
    QtOption{"display", true, false},
    QtOption{"geometry", true, false},
    QtOption{"style", true, true},
    QtOption{"stylesheet", true, true},
    QtOption{"qmljsdebugger", false, true},
    QtOption{"reverse", false, false},
    QtOption{"widgetcount", false, false},
};

// Qt's option that the argument is, in the form given; Qt reads "--name" as
// "-name".
struct QtArgument {
    // Points into kQtOptions, which lasts as long as the program.
    const QtOption *option = nullptr;
    bool takesNext = false; // its value is the next argument
    std::string_view shown; // the option as typed, without an attached value
};

// A values file to open the windows with: a name ending in ".zorvek", in
// any case, that is no option.
bool isValuesFileName(std::string_view argument)
{
    constexpr std::string_view kSuffix = ".zorvek";
    // The size test comes first, so front() never sees an empty argument; "<=" also refuses a bare
    // ".zorvek", which has no name before the suffix.
    if (argument.size() <= kSuffix.size() || argument.front() == '-')
        return false;
    const std::string_view suffix = argument.substr(argument.size() - kSuffix.size());
    // Only ASCII capitals of the argument are folded, whatever the locale; kSuffix must therefore
    // stay lower case.
    return std::equal(suffix.begin(), suffix.end(), kSuffix.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// For "--style=fusion", dashes is 2 and equals is 7, so the name is the 5 characters "style" and
// shown is "--style". The views in the result point into the argument's own bytes.
std::optional<QtArgument> qtArgumentOf(std::string_view argument)
{
    if (!argument.starts_with('-'))
        return std::nullopt;
    const std::size_t dashes = argument.starts_with("--") ? 2 : 1;
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(dashes, equals == std::string_view::npos ? equals : equals - dashes);
    for (const QtOption &option : kQtOptions) {
        if (option.name != name)
            continue;
        // The form counts as well as the name: "-platform=xcb" is not taken for Qt's option,
        // because platform has its value only as the next argument.
        if (equals != std::string_view::npos)
            return option.valueAttached ? std::optional(QtArgument{&option, false, argument.substr(0, equals)})
                                        : std::nullopt;
        // An option with neither flag, such as reverse, stands alone. One that takes only an
        // attached value, such as qmljsdebugger, is no match without "=".
        if (option.valueNext || !option.valueAttached)
            return QtArgument{&option, option.valueNext, argument};
        return std::nullopt;
    }
    return std::nullopt;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The name in "--name" or "--name=value".
std::string_view longName(std::string_view argument)
{
    // The argument must start with "--". In "--csv=out" equals is 5, which leaves 3 characters,
    // "csv"; without "=", npos as the length takes the rest.
    const std::size_t equals = argument.find('=');
    return argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
}

// Any of an option's names finds it. The pointer goes into the caller's vector, which must stay
// unchanged while it is used.
const QCommandLineOption *optionNamed(const std::vector<QCommandLineOption> &options, std::string_view name)
{
    for (const QCommandLineOption &option : options) {
        for (const QString &each : option.names()) {
            if (each.toStdString() == name)
                return &option;
        }
    }
    return nullptr;
}

// Whether the argument would be read as one of our options: then it is no
// value of the option before it.
bool isOurOption(std::string_view argument, const std::vector<QCommandLineOption> &options)
{
    if (argument.starts_with("--"))
        return optionNamed(options, longName(argument)) != nullptr;
    if (!argument.starts_with('-') || argument.size() == 1)
        return false;
    // One letter that is not ours makes the whole argument a possible value, so a negative number
    // such as "-1.5" can follow an option as long as its characters are not all option names.
    for (const char letter : argument.substr(1)) {
        if (!optionNamed(options, std::string_view(&letter, 1)))
            return false;
    }
    return true;
}

// The value of the option at arguments[at], taken from the next argument.
std::string nextValue(std::span<char *const> arguments, std::size_t &at, const std::vector<QCommandLineOption> &options)
{
    // The bounds test comes first, as arguments[at + 1] may lie past the end.
    if (at + 1 >= arguments.size() || isOurOption(arguments[at + 1], options))
        throw UsageError("Missing value after " + quoted(arguments[at]) + ".");
    // Leaves the index on the value, so that the caller's loop steps past it and does not read it
    // as an argument of its own.
    return arguments[++at];
}

} // namespace

bool GivenOptions::isSet(const QCommandLineOption &option) const
{
    // readOptions() stores under the first name whichever alias was typed, so this one lookup
    // covers them all.
    return m_values.contains(option.names().first().toStdString());
}

std::string GivenOptions::value(const QCommandLineOption &option) const
{
    const auto given = m_values.find(option.names().first().toStdString());
    if (given != m_values.end())
        return given->second;
    // value(0) gives an empty string when the option has no default.
    return option.defaultValues().value(0).toStdString();
}

GivenOptions readOptions(std::span<char *const> arguments, const std::vector<QCommandLineOption> &options)
{
    GivenOptions given;
    std::vector<std::string> unknown;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // Tested before "--" below, so that a second "--" is positional. A lone "-" is positional
        // too.
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            given.m_positional.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Must come before our own options, or "-style" would be read as the five letters s, t, y,
        // l and e.
        if (const auto qt = qtArgumentOf(argument))
            throw UsageError(std::string(qt->shown) + " goes with the windows only.");
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            const std::string_view name = longName(argument);
            const QCommandLineOption *option = optionNamed(options, name);
            if (!option) {
                // Gathered rather than thrown, so that one message can name them all; a UsageError
                // from a later argument still comes first.
                unknown.emplace_back(name);
                continue;
            }
            std::string value;
            if (option->valueName().isEmpty()) {
                if (equals != std::string_view::npos)
                    throw UsageError("Unexpected value after " + quoted(argument.substr(0, equals)) + ".");
            } else {
                // Only the first "=" divides: "--name=a=b" gives "a=b", and "--name=" gives an
                // empty value without taking the next argument.
                value = equals != std::string_view::npos ? std::string(argument.substr(equals + 1))
                                                         : nextValue(arguments, at, options);
            }
            // Assignment replaces an earlier value, so the last one given counts.
            given.m_values[option->names().first().toStdString()] = value;
            continue;
        }
        // Each letter is looked up by itself. A known one gets an empty entry, enough for isSet(),
        // and try_emplace leaves an entry already there as it is.
        for (const char letter : argument.substr(1)) {
            const std::string_view name(&letter, 1);
            if (const QCommandLineOption *option = optionNamed(options, name))
                given.m_values.try_emplace(option->names().first().toStdString());
            else
                unknown.emplace_back(name);
        }
    }
    if (unknown.size() == 1)
        throw UsageError("Unknown option " + quoted(unknown.front()) + ".");
    if (!unknown.empty()) {
        std::string names;
        for (const std::string &name : unknown)
            names += (names.empty() ? "" : ", ") + name;
        throw UsageError("Unknown options: " + names + ".");
    }
    return given;
}

std::optional<WindowsArguments> windowsArguments(std::span<char *const> arguments,
                                                 const std::vector<QCommandLineOption> &options)
{
    WindowsArguments windows;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument(arguments[at]);
        const auto qt = qtArgumentOf(argument);
        if (!qt) {
            // A second values file, or an argument of any other kind, drops what was gathered so
            // far: the list as a whole is then not the windows'.
            if (windows.valuesFile || !isValuesFileName(argument))
                return std::nullopt;
            windows.valuesFile = std::string(argument);
            continue;
        }
        // Stays true once set, whatever options follow.
        windows.choosePlatformOrDisplay =
            windows.choosePlatformOrDisplay || qt->option->name == "platform" || qt->option->name == "display";
        // The value itself is dropped; the call checks that there is one and steps over it.
        // Otherwise the "xcb" of "-platform xcb" would be judged as a file name and end the
        // reading.
        if (qt->takesNext)
            nextValue(arguments, at, options);
    }
    return windows;
}

} // namespace zorvek::cli
