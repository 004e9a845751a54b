#pragma once

// Makes screen readers see the program's own top-level windows (the main window, the help window
// and the matches windows, which the toolkit knows as plain widgets) as windows, with their title,
// rather than as unnamed panes. Process-wide: called once by main.
void InstallWindowAccessibility();
