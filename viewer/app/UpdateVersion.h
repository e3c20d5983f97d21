// The update check's pure logic: the version text the update server answers,
// the comparison with the running version, and the updater's command line.
// Only version numbers parsed here ever leave the fetch: the server's text
// itself reaches neither the user interface nor a command line.
#pragma once

#include <array>
#include <string>

namespace pgapp {

// Four version numbers, -1 where a text gives fewer.
using VersionNumbers = std::array<int, 4>;

// The running program's version, also shown as "2.2.8195.82".
constexpr VersionNumbers kRunningVersion = {2, 2, 8195, 82};
extern const char kRunningVersionText[];

// The digits-and-dots group that ends just before the last "." of the text
// (a file name such as "name-2.2.8195.83.exe"). False when there is no such
// group, when the scan reaches the text's first character (a bare
// "2.2.8195.83" or "v2.2.8195.83.exe"), or when a piece does not fit an int.
bool parseVersionText(const std::string& text, VersionNumbers* out);

// True when the numbers are greater than the running version, compared
// number by number with a missing number counting as -1.
bool isNewerVersion(const VersionNumbers& v);
bool isNewerVersion(const std::string& text);

// "2.2.8195.83": the numbers up to the first missing one, made anew from the
// parsed values (never the server's own characters).
std::string formatVersion(const VersionNumbers& v);

// White space trimmed at both ends, as the fetched text is taken.
std::string trimVersionText(const std::string& text);

// One argument quoted for a Windows command line so that the program's
// argument parser gives back exactly `arg`: inside double quotes, backslashes
// before a quote or the closing quote are doubled and quotes escaped. A
// folder ending in "\" would otherwise swallow its closing quote.
std::string quoteArgument(const std::string& arg);

// The updater's command line: the updater path, then the version, the
// program folder and the viewer's restart command line ("M -dU"), each
// quoted. The version is formatted from the parsed numbers.
std::string buildUpdaterCommandLine(const std::string& updaterPath, const VersionNumbers& version,
                                    const std::string& programFolder, const std::string& modulePath);

}  // namespace pgapp
