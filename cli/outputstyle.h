#pragma once

#include "findoptions.h"

// How the results of a run are written, settled from the options and where the output goes.
struct TOutputStyle {
    TOutputForm Form = TOutputForm::Archives;
    bool Quiet = false;
    bool NullEnds = false;
    bool Color = false;    // paths, members, line numbers and matches are marked with SGR sequences
    bool Terminal = false; // the output is a terminal: control characters in names are escaped
};

// The style of `options` on an output that is a terminal or not. `noColor` and `term` are the
// variables NO_COLOR and TERM, null when unset: with --color=auto, a NO_COLOR that is not empty and
// a TERM of "dumb" keep the marks off.
TOutputStyle OutputStyleFor(const TFindOptions& options, bool outputIsTerminal, const char* noColor, const char* term);

// Whether the run needs every matching line of each archive (TArchiveSearch::SetListMatches),
// rather than the first.
bool ListsMatches(const TOutputStyle& style);
