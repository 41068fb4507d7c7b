#pragma once

// Text that gnuplot must take as data and never as a command: file names,
// titles, labels and key entries, above all those that come from outside the
// program (a command-line argument, the name of a recording folder). All of
// them reach gnuplot through literal().
//
// literal() writes gnuplot's single-quoted string, whose content gnuplot takes
// verbatim: no backslash escapes, no `backquote` command substitution and no
// @macro expansion happen inside it, and ';' and '#' inside it neither end the
// command nor start a comment (checked with gnuplot 5.4: print '`echo hi` @x'
// prints exactly that, while the double-quoted "`echo hi`" prints "hi").
//
// Only the quote itself is special, and doubling it is not enough: gnuplot
// reads a doubled quote as one quote only right after another character of
// the string; at the start of the string, or right after a doubled quote, a
// quote ends the string and the rest of the text is read as further tokens
// (print '''a' prints an empty string and then fails on 'a'). A lone quote
// inside the text is doubled (it's -> 'it''s'); a quote at the start of the
// text and every run of two or more quotes are written as a double-quoted
// piece of quotes only, joined to the rest by gnuplot's string concatenation
// ('s -> "'".'s'). Such a piece holds no backquote, so nothing is substituted
// in it, and every string argument takes the concatenation (set output,
// titles, labels, key entries).
//
// What no gnuplot string can hold safely is a line break: gnuplot reads one
// command per line, so the text after a line feed (or a carriage return)
// would run as a command of its own, and a NUL would cut the line short.
// Control characters are therefore refused with a message that names the
// text and the place.

#include "Orvel/Exception.h"

#include <string>
#include <string_view>

namespace Orvel {

class GnuplotString {
public:
    /// `text` as a gnuplot string literal, quotes included. Throws an
    /// Orvel::Exception naming `what` (e.g. "the --plot file name") and the
    /// position of the first control character when `text` has one.
    static std::string literal(const std::string_view text, const std::string_view what);

    /// A caption (title, label, key entry) as a literal, with every control
    /// character shown as '?', the way ls shows such names on a terminal. A
    /// folder name may legally hold a line feed; refusing the whole picture for
    /// its caption would be harsh, and the caption is only read by a person.
    static std::string title(const std::string_view text);

    /// A file name for "set output" and the like, as a literal. gnuplot treats a
    /// name that begins with '|' as a shell command to pipe into (and '<' for
    /// input) and expands a leading '~' to the home folder; a relative name is
    /// therefore given as "./name", which names the same file and begins with
    /// neither. An empty name is refused, as gnuplot would write to its
    /// standard output instead.
    static std::string fileName(const std::string_view path, const std::string_view what);

    /// Throws like literal() when `text` cannot stand on one gnuplot command
    /// line; for text that is put into a command unquoted (a style), which must
    /// not end that command either.
    static void requireOneLine(const std::string_view text, const std::string_view what);

private:
    static bool isControl(char c);

    static std::string hex(char c);

    // The text for a message, with control characters written as escapes so
    // that the message itself stays on one line.
    static std::string shown(const std::string_view text);
};

} // namespace Orvel
