#pragma once

// Lets SIGTERM and SIGINT close the program's windows as a click on their close box would, so that a
// session ending or a service manager stopping the program still saves the settings. Call once, after
// the application object exists.
void CloseWindowsOnQuitSignals();
