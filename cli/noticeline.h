#pragma once

#include "searchevents.h"

#include <string>

// A notice as one line of the error output says it (TRunReport::Line), except that a folder that is
// not there is said to be not found: the search core gives it code 3, "Invalid filename", which it
// shares with a name that cannot be a folder, as the window words it.
std::string NoticeLine(const TSearchNotice& notice);
