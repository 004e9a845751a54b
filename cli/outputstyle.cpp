/*
 * Settles once, from options and environment, how results look and how much the search must
 * collect.
 */
#include "outputstyle.h"

#include <string_view>

TOutputStyle OutputStyleFor(const TFindOptions& options, bool outputIsTerminal, const char* noColor, const char* term) {
    bool color = options.Color == TColorChoice::Always;
    // Only Auto looks at the terminal and the variables; an unset TERM still allows color.
    if (options.Color == TColorChoice::Auto)
        color = outputIsTerminal && (noColor == nullptr || *noColor == '\0') &&
                (term == nullptr || std::string_view(term) != "dumb");
    return {options.Form, options.Quiet, options.NullEnds, color, outputIsTerminal};
}

bool ListsMatches(const TOutputStyle& style) {
    // Quiet wins over the form, even Count.
    if (style.Quiet)
        return false;
    return style.Form == TOutputForm::Count || style.Form == TOutputForm::Lines || style.Form == TOutputForm::Json;
}
